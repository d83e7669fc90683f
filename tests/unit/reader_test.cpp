// Showing a message (header templates, the built-in header, the pause per
// screenful), the readers' command bars, and reading, deleting, editing and
// newscan in the current area, on the capture console with keys typed into
// it.
#include <gtest/gtest.h>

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
#include "msgbase/area_list.h"
#include "msgbase/areas.h"
#include "msgbase/display.h"
#include "msgbase/reader.h"
#include "msgbase/storage.h"
#include "platform/console.h"
#include "platform/keys.h"
#include "term/lightbar.h"
#include "term/output.h"
#include "tests/unit/capture_session.h"
#include "tests/unit/file_helpers.h"
#include "tests/unit/temp_dir.h"
#include "users/services.h"
#include "users/users.h"

using namespace std::string_literals;
namespace fs = std::filesystem;

namespace {

class Reader : public ::testing::Test {
protected:
    SessionRecords records_;

    void SetUp() override
    {
        start_capture_session();
        setup_config_in(dir_.path());
        for (const auto* d : {&CNF->MSGDIR, &CNF->DATADIR, &CNF->MENUDIR, &CNF->SYSLOGDIR})
            fs::create_directories(d->str());
        old_cwd_ = fs::current_path();
        fs::current_path(dir_.path());  // the node table lies here
        MYSTR->INVALIDMSGAREA = "No such area.";
        MYSTR->POSTPROMPT = "Post one?";
        MYSTR->NEWSCANHDRMSG = "Scanning every area";
        MYSTR->MSGDELPROMPT = "Delete it?";
        MYSTR->ANONYMOUSSTR = "Nobody";
        MYSTR->TOALLSTR = "All";
        MYSTR->TITLEPROMPT = "Title: ";
        MYSTR->POSTTOPROMPT = "To: ";
        MYSTR->ANONPROMPT = "Anonymous?";
        CURUFILE = "users";
        INITUSERLIST("users");
        for (const char* h : {"Ann Reed", "Bob Stone"}) {
            USERREC u{};
            u.USERVERSION = 65;
            u.HANDLE = h;
            ASSERT_GT(add_new_user("users", u), 0);
        }
        LOADSTATS();
        be("Ann Reed", 10);
        CURCONF = 1;
        CURMSGAREA = 0;
        CURMSGAREANAME = "";
        RecordFile<BOARDREC> f(area_list_path(), OpenMode::Create);
        ASSERT_TRUE(f.append(area("GEN", "General", false)));
        ASSERT_TRUE(f.append(area("PRIV", "Private", true)));
        ASSERT_TRUE(f.append(area("TECH", "Tech Talk", false)));
    }
    void TearDown() override
    {
        console_close();
        fs::current_path(old_cwd_);
        UNUM = -1;
    }

    static BOARDREC area(const char* cmd, const char* name, bool priv)
    {
        BOARDREC a = new_area_defaults("SysOp");
        a.AREACMD = cmd;
        a.AREANAME = name;
        a.FLAGS = "";
        a.POSTFLAGS = "";
        a.PRIV = priv;
        return a;
    }
    static void be(const char* handle, int level)
    {
        *UREC = USERREC{};
        UREC->HANDLE = handle;
        UREC->LVL = static_cast<std::int16_t>(level);
        UREC->SCRNLENGTH = 24;
        set_new_user_colours(*UREC);
        UNUM = 2;
    }
    static MsgBase base(const char* name = "General") { return MsgBase::area(name, 1); }
    static void post(const char* title, const char* from = "Bob Stone", const char* to = "All",
                     const MsgBase& b = base(), int lines = 1)
    {
        MSGHDR h{};
        h.FROM = from;
        h.SENDTO = to;
        h.TITLE = title;
        auto t = std::make_unique<MSGTXT>();
        for (int i = 0; i < lines; ++i)
            t->TEXT[i] = "<" + std::string(title) + "> line " + std::to_string(i + 1);
        t->NUMLINES = static_cast<std::int16_t>(lines);
        ASSERT_GE(APPENDMSG(b, h, *t), 0);
    }
    static MSGHDR at(long k, const MsgBase& b = base()) { return read_headers(b, k, 1).at(0); }
    static std::string screen()
    {
        std::string all;
        for (int r = 1; r <= 24; ++r)
            all += row(r) + "\n";
        return all;
    }
    static std::string row(int r)
    {
        std::string s = con_row_text(r);
        return s.erase(s.find_last_not_of(' ') + 1);
    }
    // Titles of the messages shown since the last call, in order: each
    // message's first line is "<title> line 1".
    static std::vector<std::string> shown()
    {
        const std::string out = console_take_captured();
        std::vector<std::string> titles;
        for (std::size_t at = out.find("> line 1\r"); at != std::string::npos; at = out.find("> line 1\r", at + 1)) {
            const std::size_t start = out.rfind('<', at) + 1;
            titles.push_back(out.substr(start, at - start));
        }
        return titles;
    }

    static std::string file_bytes(const std::string& path) { return slurp(path); }
    // The node logs written so far.
    static std::string logs() { return all_files_in(CNF->SYSLOGDIR.str()); }

    TempDir dir_;
    fs::path old_cwd_;
};

}  // namespace

// ---- the display ----

TEST_F(Reader, BuiltInHeaderForCallerAndSysOp)
{
    MSGHDR h{};
    h.FROM = "Bob Stone";
    h.SENDTO = "Ann Reed";
    h.TITLE = "Kites";
    h.NUMREAD = 3;
    h.NUMREPLY = 1;
    h.ID = 77;
    h.WHEN = 0;
    auto t = std::make_unique<MSGTXT>();
    t->TEXT[0] = "first line";
    t->NUMLINES = 1;
    struct Case {
        const char* who;
        int level;
        bool anon, deleted;
        const char *from_row, *title_row;
    };
    const Case cases[] = {
        {"Ann Reed", 10, false, false, "   From: Bob Stone                Read: 3  Replies: 1", "  Title: Kites"},
        {"Ann Reed", 10, true, false, "   From: Nobody                   Read: 3  Replies: 1", "  Title: Kites"},
        {"SysOp", 500, true, true, "   From: *Bob Stone*              Read: 3  Replies: 1",
         "  Title: Kites (Deleted) [Msg ID: 77]"},
        {"SysOp", 500, false, false, "   From: Bob Stone                Read: 3  Replies: 1", "  Title: Kites [Msg ID: 77]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.who) + (c.anon ? " anon" : "") + (c.deleted ? " deleted" : ""));
        be(c.who, c.level);
        h.ANON = c.anon;
        h.DELETED = c.deleted;
        CONCLEAR();
        EXPECT_TRUE(show_message(h, *t, "General Chatter", 4, 10));
        EXPECT_EQ(row(1), std::string(78 - 15, ' ') + "General Chatter");
        EXPECT_EQ(row(2).substr(0, 16), "    Msg: 4 of 10");
        EXPECT_NE(row(2).find("Date: "), std::string::npos);
        EXPECT_EQ(row(3), c.from_row);
        EXPECT_EQ(row(4), "     To: Ann Reed");
        EXPECT_EQ(row(5), c.title_row);
        EXPECT_EQ(row(6), "[" + std::string(76, '\xc4') + "]");
        EXPECT_EQ(row(7), "first line");
    }
}

// header.N in the menu directory, for the caller's MSGHEADER: the message's
// codes and nothing else. Without the file, 0 is the built-in header and any
// other number no header at all.
TEST_F(Reader, HeaderTemplatesAndNoHeader)
{
    std::ofstream(CNF->MENUDIR.str() + "header.2")
        << "\x1b[1;33m|MC of |MN|08 |TI by |FR to |TO in |CB|ZZ|HA" << "\r\n";
    MSGHDR h{};
    h.FROM = "Bob Stone";
    h.SENDTO = "All";
    h.TITLE = "Kites";
    h.ANON = true;
    h.DELETED = true;
    auto t = std::make_unique<MSGTXT>();
    t->TEXT[0] = "the text";
    t->NUMLINES = 1;
    be("SysOp", 500);  // even the SysOp sees the board's word in a template
    UREC->MSGHEADER = 2;
    CONCLEAR();
    show_message(h, *t, "General", 4, 10);
    EXPECT_EQ(row(1), "4 of 10 Kites (Deleted) by Nobody to All in General");
    EXPECT_EQ(con_attr_at(1, 1), 14) << "the template's own ANSI colour";
    EXPECT_EQ(con_attr_at(15, 1), 12) << "the deleted mark in light red";
    EXPECT_EQ(row(2), "the text");

    UREC->MSGHEADER = 3;
    CONCLEAR();
    MOVETO(1, 5);
    show_message(h, *t, "General", 4, 10);
    EXPECT_EQ(row(5), "the text");
    EXPECT_EQ(screen().find("Kites"), std::string::npos);
}

// Titles, names and lines are the callers' own: their colours show, the
// codes that reach past the text do nothing.
TEST_F(Reader, CallerTextKeepsColoursAndLosesTheCodesThatReachPast)
{
    std::ofstream(CNF->MENUDIR.str() + "secret.txt") << "SECRET\r\n";
    MSGHDR h{};
    h.FROM = "B|ECob";
    h.SENDTO = "All|%%secret.txt";
    h.TITLE = "|04Red|~9";
    auto t = std::make_unique<MSGTXT>();
    t->TEXT[0] = "|12x|ECy|%%secret.txt";
    t->TEXT[1] = "|##secret.txt";
    t->NUMLINES = 2;
    CONCLEAR();
    console_take_captured();
    show_message(h, *t, "General", 1, 1);
    const std::string out = console_take_captured();
    EXPECT_EQ(screen().find("SECRET"), std::string::npos) << screen();
    EXPECT_EQ(screen().find("include file"), std::string::npos) << screen();
    EXPECT_EQ(row(7), "xy");
    EXPECT_EQ(con_attr_at(1, 7), 12);
    EXPECT_NE(row(5).find("Title: Red"), std::string::npos) << row(5);
    EXPECT_EQ(con_attr_at(10, 5), 4);
    EXPECT_NE(row(3).find("From: Bob"), std::string::npos) << row(3);
    // The only ESC bytes are the board's own sequences: none right before
    // the caller's "y".
    EXPECT_EQ(out.find("x\x1by"), std::string::npos);
}

// One pause per screenful (the screen length less two lines, 22 for a
// length outside 15..50), counted from the rows the header took; the
// question erases itself, and No stops the text there.
TEST_F(Reader, PausesOncePerScreenful)
{
    struct Case {
        int length, lines, pauses;
    };
    const Case cases[] = {
        {24, 16, 0}, {24, 17, 1}, {24, 40, 2}, {30, 40, 1}, {0, 40, 2}, {99, 40, 2}, {15, 40, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("length " + std::to_string(c.length) + ", " + std::to_string(c.lines) + " lines");
        UREC->SCRNLENGTH = static_cast<std::uint8_t>(c.length);
        MSGHDR h{};
        auto t = std::make_unique<MSGTXT>();
        for (int i = 0; i < c.lines; ++i)
            t->TEXT[i] = "line " + std::to_string(i + 1);
        t->NUMLINES = static_cast<std::int16_t>(c.lines);
        CONCLEAR();
        console_take_captured();
        console_push_keys(std::string(static_cast<std::size_t>(c.pauses), '\r'));
        EXPECT_TRUE(show_message(h, *t, "General", 1, 1));
        EXPECT_EQ(count_of(console_take_captured(), "More"), std::size_t(c.pauses));
        EXPECT_EQ(screen().find("More"), std::string::npos) << screen();
        EXPECT_NE(screen().find("line " + std::to_string(c.lines) + "\n"), std::string::npos);
        EXPECT_FALSE(CONKEYWAITING()) << "every pause took its key";
    }

    // 40 lines after the built-in header: the question comes on row 23,
    // after 16 rows of text; No leaves them on rows 7-22 (line 4 takes two)
    // and row 23 empty.
    UREC->SCRNLENGTH = 24;
    MSGHDR h{};
    auto t = std::make_unique<MSGTXT>();
    for (int i = 0; i < 40; ++i)
        t->TEXT[i] = "line " + std::to_string(i + 1);
    t->TEXT[3] = std::string(80, 'w');  // a full line takes two rows
    t->NUMLINES = 40;
    CONCLEAR();
    console_push_keys("n");
    EXPECT_FALSE(show_message(h, *t, "General", 1, 1));
    EXPECT_EQ(row(7), "line 1");
    EXPECT_EQ(row(10), std::string(80, 'w'));
    EXPECT_EQ(row(11), "");
    EXPECT_EQ(row(22), "line 15");
    EXPECT_EQ(row(23), "");
    EXPECT_EQ(screen().find("line 16"), std::string::npos);
}

// ---- the bars ----

TEST_F(Reader, CommandBars)
{
    const MENUBARREC sysop = reader_bar("Read Messages", true);
    EXPECT_EQ(sysop.MENUNAME.view(), "Read Messages - (?/Help)");
    EXPECT_EQ(sysop.KEYCMDS.view(), "NRABSGPETOQ?");
    EXPECT_EQ(+sysop.NUMCHOICES, 11);
    EXPECT_EQ(sysop.CHOICE[9].view(), " Other ");
    const MENUBARREC caller = reader_bar("Newscan Messages", false);
    EXPECT_EQ(caller.MENUNAME.view(), "Newscan Messages - (?/Help)");
    EXPECT_EQ(caller.KEYCMDS.view(), "NRABSGPETQ?");
    EXPECT_EQ(+caller.NUMCHOICES, 10);
    EXPECT_EQ(caller.CHOICE[9].view(), " Quit ");
    const MENUBARREC other = other_bar();
    EXPECT_EQ(other.MENUNAME.view(), "+Read Messages - (?/Help)");
    EXPECT_EQ(other.KEYCMDS.view(), "ERFDGMQ?");
    for (const MENUBARREC* b : {&sysop, &caller, &other}) {
        EXPECT_EQ(+b->DEFCHOICE, 1);
        for (int i = 0; i < b->NUMCHOICES; ++i)
            EXPECT_EQ(+b->HIGHCHR[i], 1);
    }
}

// The bar and the range question on any row, the last one included: the
// bar scrolls the screen there, and erases its own two rows afterwards,
// never the row above them.
TEST_F(Reader, BarAndRangeOnTheLastRow)
{
    for (int start : {10, 23, 24}) {
        SCOPED_TRACE(start);
        CONCLEAR();
        for (int r = 1; r < start; ++r)
            OUTAT(1, r, "text " + std::to_string(r));
        MOVETO(1, start);
        MENUBARREC bar = reader_bar("Read Messages", false);
        console_push_keys(std::string("\0M\r", 3));  // right (next), Enter: Reply
        EXPECT_EQ(LIGHTBAR(bar), 'R') << screen();
        const int scrolled = start == 24 ? 1 : 0;
        EXPECT_EQ(row(start - 1 - scrolled), "text " + std::to_string(start - 1)) << screen();
        EXPECT_EQ(row(start - scrolled), "") << screen();
        EXPECT_EQ(row(std::min(start + 1 - scrolled, 24)), "") << screen();
        EXPECT_EQ(CONROW(), start - scrolled);

        MOVETO(1, 24);
        std::int16_t first = 1, last = 50;
        console_push_keys("10-20\r");
        RANGEPROMPT(first, last);
        EXPECT_EQ(first, 10);
        EXPECT_EQ(last, 20);
    }
}

// ---- reading ----

TEST_F(Reader, ReadingForwardCountsEachMessageRead)
{
    for (const char* t : {"T1", "T2", "T3", "T4"})
        post(t);
    CHANGEAREA(1, false);
    console_take_captured();
    console_push_keys("2-\r" "NNN");
    read_messages();
    EXPECT_EQ(shown(), (std::vector<std::string>{"T2", "T3", "T4"}));
    EXPECT_EQ(+at(0).NUMREAD, 0);
    for (long k = 1; k < 4; ++k)
        EXPECT_EQ(+at(k).NUMREAD, 1);
    EXPECT_EQ(last_read(base()), -1) << "reading does not move the newscan pointer";

    // A for Again, B for Back (on the first message: the same one), Q.
    console_push_keys("\r" "ABQ");
    read_messages();
    EXPECT_EQ(shown(), (std::vector<std::string>{"T1", "T1", "T1"}));

    // Nothing to read: no question at all.
    CHANGEAREA(3, false);
    console_take_captured();
    read_messages();
    EXPECT_NE(console_take_captured().find("No Messages!"), std::string::npos);
}

// A private area shows a caller only the messages addressed to him, in
// Back and Goto too; the SysOp sees them all, deleted ones with their mark.
TEST_F(Reader, PrivateAreasAndDeletedMessages)
{
    const MsgBase priv = base("Private");
    post("ToAnn1", "Bob Stone", "Ann Reed", priv);
    post("ToBob", "Ann Reed", "Bob Stone", priv);
    post("ToAnn2", "Bob Stone", "ann reed", priv);
    post("ToBob2", "Ann Reed", "Bob Stone", priv);
    CHANGEAREA(2, false);
    console_take_captured();
    // Forward: both of hers. Back from the second skips Bob's. Goto 2 (Bob's)
    // lands on the next one she may see.
    console_push_keys("\r" "N" "B" "G2\r" "Q");
    read_messages();
    EXPECT_EQ(shown(), (std::vector<std::string>{"ToAnn1", "ToAnn2", "ToAnn1", "ToAnn2"}));

    MSGHDR gone = at(0, priv);
    gone.DELETED = true;
    ASSERT_EQ(rewrite_header(priv, gone, 0), MsgWrite::Ok);
    console_push_keys("\r" "Q");
    read_messages();
    EXPECT_EQ(shown(), (std::vector<std::string>{"ToAnn2"}));

    be("SysOp", 500);
    console_push_keys("\r" "NNNN");
    read_messages();
    EXPECT_EQ(shown(), (std::vector<std::string>{"ToAnn1", "ToBob", "ToAnn2", "ToBob2"}));
    console_push_keys("1\r" "Q");
    read_messages();
    EXPECT_NE(screen().find("Title: ToAnn1 (Deleted)"), std::string::npos) << screen();
}

// The SysOp's second bar opens for the SysOp alone, also when a caller
// without an emulation types its letter; through it the SysOp removes the
// message on the screen.
TEST_F(Reader, OtherBarIsTheSysOpsAlone)
{
    post("T1");
    post("T2");
    CHANGEAREA(1, false);
    EMULATION = Emulation::None;
    console_take_captured();
    console_push_keys("\r" "O\r" "Q\r");
    read_messages();
    std::string out = console_take_captured();
    EXPECT_EQ(out.find("+Read Messages"), std::string::npos);
    EXPECT_EQ(count_of(out, "<T1> line 1"), 2u) << "O showed the message again";

    be("SysOp", 500);
    EMULATION = Emulation::Ansi;
    // O, R (remove), not read first, Yes; then Q out of the second bar, Q.
    console_push_keys("\r" "O" "R" "N" "Y" "Q" "Q");
    read_messages();
    out = console_take_captured();
    EXPECT_NE(out.find("+Read Messages"), std::string::npos);
    EXPECT_NE(out.find("Message Deleted"), std::string::npos);
    EXPECT_TRUE(at(0).DELETED);
    EXPECT_FALSE(at(1).DELETED);
}

// MKILL and MEDIT: a caller changes only his own messages, and only ones
// that exist; the SysOp any.
TEST_F(Reader, DeletingAndEditingOthersMessagesIsRefused)
{
    post("Bobs", "Bob Stone");
    post("Anns", "Ann Reed");
    CHANGEAREA(1, false);
    console_take_captured();
    console_push_keys("1-2\r" "N" "Y");  // Bob's refused; her own: not read first, Yes
    delete_messages(0);
    std::string out = console_take_captured();
    EXPECT_EQ(count_of(out, "Message doesn't belong to you..."), 1u);
    EXPECT_FALSE(at(0).DELETED);
    EXPECT_TRUE(at(1).DELETED);
    EXPECT_NE(logs().find("Deleted Message: Anns"), std::string::npos);

    const std::string before = file_bytes(base().files().hdr);
    console_push_keys("1\r");
    edit_message(0);
    EXPECT_NE(console_take_captured().find("Message doesn't belong to you..."), std::string::npos);
    console_push_keys("9\r");
    edit_message(0);
    EXPECT_NE(console_take_captured().find("Message 8 of "), std::string::npos) << "the not-found line";
    EXPECT_EQ(file_bytes(base().files().hdr), before);
    EXPECT_EQ(COUNTMSGS(base(), true), 2);
}

// With no area chosen there is nothing to read and nowhere to post: no
// base without a name is made.
TEST_F(Reader, NoAreaChosen)
{
    console_take_captured();
    post_message();
    read_messages();
    newscan(false);
    delete_messages(0);
    edit_message(0);
    EXPECT_EQ(count_of(console_take_captured(), "No such area."), 5u);
    EXPECT_FALSE(fs::exists(CNF->MSGDIR.str() + ".HDR"));
    EXPECT_FALSE(fs::exists(CNF->MSGDIR.str() + ".001"));
}

// NEWPOSTS counts the board's posts until the SysOp reads an area; another
// caller's reading leaves it alone.
TEST_F(Reader, NewPostsClearedWhenTheSysOpReads)
{
    post("T1");
    CHANGEAREA(1, false);
    update_stats([](STATUSREC& s) { s.NEWPOSTS = 2; });
    CNF->SYSOPNAME = "Bob Stone";
    console_push_keys("1\r" "N");
    read_messages();
    reload_stats();
    EXPECT_EQ(+SYSSTATS.NEWPOSTS, 2);
    CNF->SYSOPNAME = "ann reed";
    console_push_keys("1\r" "N");
    read_messages();
    reload_stats();
    EXPECT_EQ(+SYSSTATS.NEWPOSTS, 0);
    console_take_captured();
}

// ---- newscan ----

TEST_F(Reader, NewscanShowsWhatIsNewAndTheIndexFollows)
{
    for (const char* t : {"T1", "T2", "T3", "T4"})
        post(t);
    MAKEINDEX(base());
    CHANGEAREA(1, false);
    MSGHDR h = at(1);
    ASSERT_EQ(MARKREAD(base(), h, 1, true, false), MsgWrite::Ok);  // read through T2
    console_take_captured();
    console_push_keys("NN" "n");  // both new ones, then no post
    newscan(false);
    std::string out = console_take_captured();
    EXPECT_NE(out.find("Post one?"), std::string::npos);
    EXPECT_EQ(count_of(out, "<T3> line 1"), 1u);
    EXPECT_EQ(count_of(out, "<T4> line 1"), 1u);
    EXPECT_EQ(out.find("<T1> line 1"), std::string::npos);
    EXPECT_EQ(last_read(base()), +at(3).ID);

    // Nothing new: nothing shown and no question.
    newscan(false);
    out = console_take_captured();
    EXPECT_EQ(out.find(" line 1"), std::string::npos);
    EXPECT_EQ(out.find("Post one?"), std::string::npos);
    EXPECT_NE(logs().find("New Scanning area: General"), std::string::npos);
}

// Every area the caller may enter, in order; S leaves one area, Q the whole
// scan; the caller ends in area 1.
TEST_F(Reader, NewscanOfAllAreas)
{
    post("G1");
    post("G2");
    post("P1", "Bob Stone", "Ann Reed", base("Private"));
    post("X1", "Bob Stone", "All", base("Tech Talk"));
    CHANGEAREA(3, false);
    console_take_captured();
    console_push_keys("S" "N" "n" "N" "n");
    newscan(true);
    EXPECT_EQ(shown(), (std::vector<std::string>{"G1", "P1", "X1"}));
    EXPECT_EQ(CURMSGAREA, 1);
    UREC->HANDLE = "Ann Reed";
    EXPECT_EQ(last_read(base()), +at(0).ID) << "S left G2 new";

    post("X2", "Bob Stone", "All", base("Tech Talk"));
    console_push_keys("Q");
    newscan(true);
    EXPECT_EQ(shown(), (std::vector<std::string>{"G2"}));
    EXPECT_EQ(last_read(base("Tech Talk")), +at(0, base("Tech Talk")).ID) << "Q ended the scan before Tech Talk";
}
