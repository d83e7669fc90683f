// E-mail and the feedback reader on the capture console with keys typed into
// it: the catalogue, MAIL.TXT, the new-mail mark, deleting, the newscan of
// mail since the last call, replies (to anonymous mail too), and the
// feedback reader's ranges, deletion and bars.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/cnfgrec.h"
#include "core/gensubs.h"
#include "core/recfile.h"
#include "core/stats.h"
#include "core/vars.h"
#include "msgbase/email.h"
#include "msgbase/feedback.h"
#include "msgbase/storage.h"
#include "platform/console.h"
#include "platform/keys.h"
#include "term/output.h"
#include "tests/unit/capture_session.h"
#include "tests/unit/file_helpers.h"
#include "tests/unit/temp_dir.h"
#include "users/users.h"

namespace fs = std::filesystem;

namespace {

class Email : public ::testing::Test {
protected:
    SessionRecords records_;

    void SetUp() override
    {
        start_capture_session();
        setup_config_in(dir_.path());
        for (const auto* d : {&CNF->MSGDIR, &CNF->DATADIR, &CNF->MENUDIR, &CNF->SYSLOGDIR})
            fs::create_directories(d->str());
        old_cwd_ = fs::current_path();
        fs::current_path(dir_.path());  // the node table and MAIL.TXT lie here
        CNF->SYSOPNAME = "SysOp";
        MYSTR->EMAIL_TO = "Mail to: ";
        MYSTR->TITLEPROMPT = "Title: ";
        MYSTR->POSTTOPROMPT = "To: ";
        MYSTR->ANONPROMPT = "Anonymous?";
        MYSTR->CERTIFIED = "Certified?";
        MYSTR->CARBONCOPY = "Copy to: ";
        MYSTR->ANONYMOUSSTR = "Nobody";
        MYSTR->MSGDELPROMPT = "Delete it?";
        CURUFILE = "users";
        INITUSERLIST("users");  // the SysOp is user 1
        for (const char* h : {"Ann Reed", "Bob Stone"}) {
            USERREC u{};
            u.USERVERSION = 65;
            u.HANDLE = h;
            ASSERT_GT(bob_ = add_new_user("users", u), 0);
        }
        LOADSTATS();
        be("Ann Reed");
    }
    void TearDown() override
    {
        console_close();
        fs::current_path(old_cwd_);
        UNUM = -1;
    }

    static void be(const char* handle, int level = 10)
    {
        *UREC = USERREC{};
        UREC->HANDLE = handle;
        UREC->LVL = static_cast<std::int16_t>(level);
        UREC->SCRNLENGTH = 24;
        set_new_user_colours(*UREC);
        UNUM = 1;
    }
    static MsgBase mail() { return MsgBase::email(); }
    // A mail whose first line is "<title> line 1".
    static void send(const char* title, const char* to = "Ann Reed", const char* from = "Bob Stone",
                     bool anon = false, const MsgBase& b = mail())
    {
        MSGHDR h{};
        h.MSGTYPE = b.kind == MsgBaseKind::Email ? 1 : 3;
        h.FROM = from;
        h.SENDTO = to;
        h.TITLE = title;
        h.ANON = anon;
        auto t = std::make_unique<MSGTXT>();
        t->TEXT[0] = "<" + std::string(title) + "> line 1";
        t->NUMLINES = 1;
        ASSERT_GE(APPENDMSG(b, h, *t), 0);
    }
    static MSGHDR at(long k, const MsgBase& b = mail()) { return read_headers(b, k, 1).at(0); }
    static void change(long k, void (*fn)(MSGHDR&), const MsgBase& b = mail())
    {
        RecordFile<MSGHDR> f(b.files().hdr, OpenMode::ReadWrite);
        MSGHDR h{};
        ASSERT_TRUE(f.read_at(k, h));
        fn(h);
        ASSERT_TRUE(f.write_at(k, h));
    }
    // Titles of the mails shown since the last call, in order.
    static std::vector<std::string> shown(const std::string& out)
    {
        std::vector<std::string> titles;
        for (std::size_t at = out.find("> line 1\r"); at != std::string::npos; at = out.find("> line 1\r", at + 1)) {
            const std::size_t start = out.rfind('<', at) + 1;
            titles.push_back(out.substr(start, at - start));
        }
        return titles;
    }
    // The captured output without its escape sequences.
    static std::string plain(const std::string& out)
    {
        std::string s;
        for (std::size_t i = 0; i < out.size(); ++i) {
            if (out[i] != '\x1b') {
                s += out[i];
                continue;
            }
            if (i + 1 < out.size() && out[i + 1] == '[')
                for (i += 2; i < out.size() && !(out[i] >= 0x40 && out[i] <= 0x7e); ++i) {
                }
            else
                ++i;
        }
        return s;
    }
    static std::string file_bytes(const std::string& path) { return slurp(path); }

    // The node logs written so far.
    static std::string logs() { return all_files_in(CNF->SYSLOGDIR.str()); }

    TempDir dir_;
    fs::path old_cwd_;
    int bob_ = -1;
};

// ---- the pure rules ----

TEST(EmailRules, PackedDatesCompareAsUnsignedValues)
{
    auto at = [](int year) { return PACKTIME(DATETIME{static_cast<std::uint16_t>(year), 6, 1, 12, 0, 0}); };
    struct Case {
        int when, last_call;
        bool arrived;
    };
    // From 2044 on the year sets the sign bit of the packed value.
    const Case cases[] = {
        {2026, 2026, true}, {2027, 2026, true}, {2025, 2026, false},
        {2045, 2026, true}, {2026, 2045, false}, {2050, 2045, true}, {2044, 2050, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.when) + " since " + std::to_string(c.last_call));
        EXPECT_EQ(arrived_since(at(c.when), at(c.last_call)), c.arrived);
    }
    ASSERT_LT(at(2045), 0) << "the case the rule is for";
}

TEST(EmailRules, LastEmailIsLoweredToWhatIsLeft)
{
    struct Case {
        std::uint16_t last;
        long remaining;
        std::uint16_t lowered;
    };
    const Case cases[] = {{5, 3, 3}, {2, 3, 2}, {3, 3, 3}, {0, 4, 0}, {4, 0, 0}, {7, -1, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(lowered_last_email(c.last, c.remaining), c.lowered) << c.last << " " << c.remaining;
}

TEST(EmailRules, InternetAddresses)
{
    EXPECT_TRUE(is_internet_address("wren@example.org"));
    EXPECT_TRUE(is_internet_address("@"));
    EXPECT_FALSE(is_internet_address("Ann Reed"));
    EXPECT_FALSE(is_internet_address(""));
}

// ---- MAIL.TXT ----

TEST_F(Email, MailTxtByteForByteAndRenamedIntoPlace)
{
    MSGHDR h{};
    h.SENDTO = "wren@example.org";
    h.TITLE = "Caf\x82 at |15dusk";
    auto t = std::make_unique<MSGTXT>();
    t->TEXT[0] = "See you |12there";
    t->TEXT[1] = "";
    t->TEXT[2] = "Ann";
    t->TEXT[3] = "not a line of the text";
    t->NUMLINES = 3;
    const std::string want =
        "To: wren@example.org\nSubject: Caf\x82 at |15dusk\nSee you |12there\n\nAnn\n"
        "\r\r\r---[Corvantis Internet-Mail]---\n";
    EXPECT_EQ(internet_mail_text(h, *t), want);

    // An earlier file is replaced whole, and nothing is left beside it.
    std::ofstream("MAIL.TXT") << "an older and much longer mail that was never picked up\n";
    ASSERT_TRUE(write_internet_mail("MAIL.TXT", h, *t));
    EXPECT_EQ(file_bytes("MAIL.TXT"), want);
    for (const auto& e : fs::directory_iterator("."))
        EXPECT_EQ(e.path().filename().string().find("MAIL.TXT."), std::string::npos) << e.path();

    // A directory that cannot be written: false, nothing half-written.
    EXPECT_FALSE(write_internet_mail("no-such-dir/MAIL.TXT", h, *t));
}

// ---- the catalogue and reading ----

// Undeleted mail to the caller only, in record order, and no limit of 51.
TEST_F(Email, CatalogueHoldsEveryUndeletedMailOfTheCaller)
{
    send("A1");
    send("B1", "Bob Stone");
    send("A2", "ann reed");
    send("A3");
    change(2, [](MSGHDR& h) { h.DELETED = true; });
    EXPECT_EQ(mail_catalogue("Ann Reed"), (std::vector<long>{0, 3}));
    EXPECT_EQ(mail_catalogue("Bob Stone"), (std::vector<long>{1}));
    EXPECT_TRUE(mail_catalogue("Nobody Here").empty());

    for (int i = 0; i < 60; ++i)
        send(("M" + std::to_string(i)).c_str());
    EXPECT_EQ(mail_catalogue("Ann Reed").size(), 62u);

    // The last of them reads as 62 of 62.
    console_take_captured();
    console_push_keys("62\r" "Q");
    read_email();
    const std::string out = plain(console_take_captured());
    EXPECT_EQ(shown(out), (std::vector<std::string>{"M59"}));
    EXPECT_NE(out.find("Msg: 62 of 62"), std::string::npos);
    EXPECT_EQ(UREC->LASTEMAIL, 62);
}

// A range 2..3 of three shows the second and third, numbered so; Back on
// the first of the range goes before it only when there is mail there;
// reading as the SysOp clears NEWMAIL.
TEST_F(Email, ReadingARangeBackAndTheSysOpsCounter)
{
    for (const char* t : {"A1", "A2", "A3"})
        send(t);
    console_take_captured();
    console_push_keys("2-3\r" "NN");
    read_email();
    std::string out = plain(console_take_captured());
    EXPECT_EQ(shown(out), (std::vector<std::string>{"A2", "A3"}));
    EXPECT_NE(out.find("Msg: 2 of 3"), std::string::npos);
    EXPECT_NE(out.find("Msg: 3 of 3"), std::string::npos);
    EXPECT_NE(out.find("Read Messages - (?/Help)"), std::string::npos);

    console_push_keys("1\r" "BBQ");
    read_email();
    EXPECT_EQ(shown(console_take_captured()), (std::vector<std::string>{"A1", "A1", "A1"}));

    update_stats([](STATUSREC& s) { s.NEWMAIL = 4; });
    be("SysOp", 500);
    send("To the SysOp", "SysOp");
    console_push_keys("\r" "Q");
    read_email();
    reload_stats();
    EXPECT_EQ(SYSSTATS.NEWMAIL, 0);
}

// ---- the new-mail mark ----

// ESCAN tells of new mail until EREAD; a deletion lowers LASTEMAIL to the
// mail left, so the next mail to come is new again.
TEST_F(Email, NewMailNoticeSurvivesADeletion)
{
    for (const char* t : {"A1", "A2", "A3"})
        send(t);
    console_take_captured();
    scan_email();
    EXPECT_NE(console_take_captured().find("You have new mail."), std::string::npos);
    EXPECT_EQ(UREC->LASTEMAIL, 0) << "ESCAN changes nothing";

    console_push_keys("Q\r");  // quits at the range: the catalogue was read
    read_email();
    EXPECT_EQ(UREC->LASTEMAIL, 3);
    console_take_captured();
    scan_email();
    EXPECT_EQ(console_take_captured().find("You have new mail."), std::string::npos);

    console_push_keys("1\r" "Y");
    delete_email();
    EXPECT_TRUE(at(0).DELETED);
    EXPECT_EQ(UREC->LASTEMAIL, 2);
    send("A4");
    console_take_captured();
    scan_email();
    EXPECT_NE(console_take_captured().find("You have new mail."), std::string::npos);
}

// The SysOp deleting another caller's mail lowers that caller's mark in the
// users list.
TEST_F(Email, SysOpsDeletionLowersTheAddresseesMark)
{
    send("B1", "Bob Stone");
    send("B2", "Bob Stone");
    {
        OpenUsers users("users");
        ASSERT_EQ(update_user_at(bob_, [](USERREC& u) {
                      u.LASTEMAIL = 2;
                      return true;
                  }),
                  UserWrite::Written);
    }
    be("SysOp", 500);
    console_push_keys("2\r" "Y");
    delete_email();
    OpenUsers users("users");
    USERREC bob{};
    SEEKUSER(bob_);
    ASSERT_EQ(READUSER(bob), bob_);
    EXPECT_EQ(bob.LASTEMAIL, 1);
}

// EKILL's range counts deleted records too: with one mail deleted, the
// newest is still in reach. Other callers' mail is passed over unseen.
TEST_F(Email, DeletingReachesTheNewestAfterADeletion)
{
    send("A1");
    send("B1", "Bob Stone");
    send("A2");
    send("A3");
    change(1, [](MSGHDR& h) { h.DELETED = true; });
    console_take_captured();
    console_push_keys("4\r" "Y");
    delete_email();
    std::string out = plain(console_take_captured());
    EXPECT_NE(out.find("[1..4]"), std::string::npos) << out;
    EXPECT_TRUE(at(3).DELETED);
    EXPECT_NE(out.find("Message Deleted"), std::string::npos);
    EXPECT_NE(out.find("Msg: 4 of 4"), std::string::npos);

    // The caller's own mail, deleted or not, is offered; Bob's is not shown.
    console_push_keys("1-4\r" "NNN");
    delete_email();
    out = plain(console_take_captured());
    EXPECT_EQ(shown(out), (std::vector<std::string>{"A1", "A2", "A3"}));
    EXPECT_EQ(out.find("B1"), std::string::npos);
}

// ---- the newscan of mail ----

// Mail since the last call only, compared unsigned (a LASTCALL of 2026 and
// mail of 2045); Back returns to the previous mail that passes.
TEST_F(Email, NewscanShowsMailSinceTheLastCall)
{
    for (const char* t : {"Old", "New1", "Other", "New2"})
        send(t, std::string(t) == "Other" ? "Bob Stone" : "Ann Reed");
    change(0, [](MSGHDR& h) { h.WHEN = PACKTIME(DATETIME{2020, 1, 1, 0, 0, 0}); });
    change(1, [](MSGHDR& h) { h.WHEN = PACKTIME(DATETIME{2045, 1, 1, 0, 0, 0}); });
    change(3, [](MSGHDR& h) { h.WHEN = PACKTIME(DATETIME{2045, 1, 2, 0, 0, 0}); });
    UREC->LASTCALL = PACKTIME(DATETIME{2026, 6, 1, 0, 0, 0});
    console_take_captured();
    console_push_keys("N" "B" "N" "N");
    email_newscan();
    const std::string out = plain(console_take_captured());
    EXPECT_EQ(shown(out), (std::vector<std::string>{"New1", "New2", "New1", "New2"}));
    EXPECT_NE(out.find("Newscan Messages - (?/Help)"), std::string::npos);
    EXPECT_NE(out.find("Msg: 4 of 4"), std::string::npos);
    EXPECT_EQ(UREC->LASTEMAIL, 3);
}

// ---- sending ----

TEST_F(Email, SendingToUsersCopiesAndAddresses)
{
    struct Case {
        const char* keys;
        const char* said;
        std::size_t stored;
    };
    // Address, title, anonymous, certified, copy, the text, /S.
    const Case cases[] = {
        {"\r", "User Not found!", 0},
        {"Nobody Here\r", "User Not found!", 0},
        {"Bob Stone\rKites\rNN\r" "hi\r/S\r", "E-Mail Sent!", 1},
        {"Bob Stone\r\rYYSysOp\r" "hi\r/S\r", "E-Mail Sent!", 3},
        {"Bob Stone\rKites\rNNNo One\r", "User Not found!", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        console_take_captured();
        console_push_keys(c.keys);
        send_email();
        EXPECT_NE(console_take_captured().find(c.said), std::string::npos);
        EXPECT_EQ(read_headers(mail()).size(), c.stored);
    }
    const MSGHDR plain = at(0), original = at(1), copy = at(2);
    EXPECT_EQ(plain.SENDTO.str(), "Bob Stone");
    EXPECT_EQ(plain.FROM.str(), "Ann Reed");
    EXPECT_EQ(+plain.MSGTYPE, 1);
    EXPECT_FALSE(plain.ANON);
    EXPECT_EQ(original.TITLE.str(), "[ Untitled ]");
    EXPECT_TRUE(original.ANON);
    EXPECT_TRUE(original.CERTIFIED);
    EXPECT_EQ(copy.SENDTO.str(), "SysOp");
    EXPECT_EQ(copy.TITLE.str(), "[ Untitled ]");
    reload_stats();
    EXPECT_EQ(SYSSTATS.NEWMAIL, 1) << "the copy to the SysOp counts";
    EXPECT_FALSE(fs::exists("MAIL.TXT"));
}

// An address with "@": no anonymous, certified or copy question, MAIL.TXT
// written, the e-mail base untouched.
TEST_F(Email, InternetMailGoesToMailTxt)
{
    console_take_captured();
    console_push_keys("wren@example.org\rHello\r" "Line one\r/S\r");
    send_email();
    const std::string out = plain(console_take_captured());
    EXPECT_NE(out.find("E-Mail Sent!"), std::string::npos);
    EXPECT_EQ(out.find("Anonymous?"), std::string::npos);
    EXPECT_EQ(out.find("Certified?"), std::string::npos);
    EXPECT_EQ(out.find("Copy to:"), std::string::npos);
    EXPECT_EQ(file_bytes("MAIL.TXT"),
              "To: wren@example.org\nSubject: Hello\nLine one\n\n\r\r\r---[Corvantis Internet-Mail]---\n");
    EXPECT_TRUE(read_headers(mail()).empty());
    EXPECT_FALSE(fs::exists(mail().files().hdr));
}

// A reply to anonymous mail reaches its author, but the screen shows the
// board's word for nobody; the answered mail counts the reply.
TEST_F(Email, ReplyToAnonymousMailReachesTheAuthorUnnamed)
{
    send("Secret", "Ann Reed", "Bob Stone", true);
    console_take_captured();
    console_push_keys("\r" "R" "thanks\r/S\r" "Q");
    read_email();
    const std::string out = plain(console_take_captured());
    const std::size_t reply = out.find("Reply To E-Mail");
    ASSERT_NE(reply, std::string::npos);
    EXPECT_NE(out.find("To: Nobody", reply), std::string::npos);
    EXPECT_EQ(out.find("Bob Stone", reply), std::string::npos) << "the author stays unnamed";
    EXPECT_NE(out.find("Title: Re: Secret", reply), std::string::npos);
    ASSERT_EQ(read_headers(mail()).size(), 2u);
    const MSGHDR r = at(1);
    EXPECT_EQ(r.SENDTO.str(), "Bob Stone");
    EXPECT_EQ(r.FROM.str(), "Ann Reed");
    EXPECT_EQ(r.TITLE.str(), "Re: Secret");
    EXPECT_FALSE(r.ANON);
    EXPECT_EQ(+r.BACK, +at(0).ID);
    EXPECT_EQ(+at(0).NUMREPLY, 1);
}

// ---- feedback ----

TEST_F(Email, FeedbackBarsHaveALetterForEveryChoice)
{
    const MENUBARREC bars[] = {feedback_bar(), feedback_other_bar(), email_bar("Read Messages")};
    const char* keys[] = {"NRABDGOQ?", "EFDQ?", "NRABSQ?"};
    for (int b = 0; b < 3; ++b) {
        const MENUBARREC& bar = bars[b];
        EXPECT_EQ(bar.KEYCMDS.str(), keys[b]);
        ASSERT_EQ(bar.KEYCMDS.size(), bar.NUMCHOICES + 1u);
        for (int i = 0; i < bar.NUMCHOICES; ++i)
            EXPECT_EQ(bar.CHOICE[i].str().find_first_not_of(' '), bar.CHOICE[i].str().find(bar.KEYCMDS.view()[i]))
                << bar.CHOICE[i].str();
    }
    EXPECT_EQ(feedback_bar().MENUNAME.str(), "Read Feedback - (?/Help)");
    EXPECT_EQ(feedback_other_bar().MENUNAME.str(), "+Read Feedback - (?/Help)");
}

// The range and Goto run over every record, deleted ones included; Delete
// marks the message; the reader is the SysOp's alone.
TEST_F(Email, FeedbackReaderRangeGotoDeleteAndReply)
{
    const MsgBase fb = MsgBase::feedback();
    for (const char* t : {"F1", "F2", "F3"})
        send(t, "SysOp", "Ann Reed", false, fb);
    change(0, [](MSGHDR& h) { h.DELETED = true; }, fb);
    update_stats([](STATUSREC& s) { s.NEWFEEDBACK = 2; });

    console_take_captured();
    READFEEDBACK();
    EXPECT_EQ(console_take_captured(), "") << "not for a caller";

    be("SysOp", 500);
    console_push_keys("3\r" "D" "Y" "G" "2\r" "R" "\r" "Noted\r/S\r" "Q");
    READFEEDBACK();
    const std::string out = plain(console_take_captured());
    EXPECT_NE(out.find("[1..3]"), std::string::npos);
    EXPECT_EQ(shown(out), (std::vector<std::string>{"F3", "F2"}));
    EXPECT_NE(out.find("Msg: 3 of 3"), std::string::npos);
    EXPECT_NE(out.find("Message Deleted"), std::string::npos);
    EXPECT_TRUE(at(2, fb).DELETED);
    EXPECT_FALSE(at(1, fb).DELETED);
    EXPECT_EQ(+at(1, fb).NUMREPLY, 1);
    reload_stats();
    EXPECT_EQ(SYSSTATS.NEWFEEDBACK, 0);

    ASSERT_EQ(read_headers(mail()).size(), 1u);
    const MSGHDR answer = at(0);
    EXPECT_EQ(answer.SENDTO.str(), "Ann Reed");
    EXPECT_EQ(answer.TITLE.str(), "Re: F2");
    EXPECT_EQ(+answer.MSGTYPE, 1);
    EXPECT_NE(logs().find("Reading Feedback..."), std::string::npos);

    // Goto past the end of the range asked still shows the message.
    console_push_keys("2\r" "G" "3\r" "Q");
    READFEEDBACK();
    EXPECT_EQ(shown(plain(console_take_captured())), (std::vector<std::string>{"F2", "F3"}));
}

}  // namespace
