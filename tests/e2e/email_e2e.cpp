// E-mail and feedback on the sample board, through the pty: mail between
// callers on two nodes, the new-mail notice at login and on the e-mail
// menu, deleting and the notice for the next mail, a reply to anonymous
// mail, internet mail delivered by scripts/mail-pickup to an SMTP server,
// and feedback left by a caller that the SysOp reads, answers and deletes.
// What the node wrote is checked in messages/EMAIL.HDR and FEEDBACK.HDR.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/records.h"
#include "tests/e2e/caller.h"
#include "tests/e2e/daemons.h"
#include "tests/e2e/harness.h"
#include "tests/unit/run_process.h"

using namespace e2e;
namespace fs = std::filesystem;

namespace {

constexpr std::string_view email_prompt = "E-mail >";
constexpr std::string_view new_mail = "You have new mail.";
constexpr std::string_view feedback_bar = "Read Feedback - (?/Help)";

class EmailTest : public BoardTest {
protected:
    Caller start()
    {
        return at_start_menu(start_node({"-ANSI"}));
    }
    // The editor until /S, then what follows the save.
    static bool write_text(Caller& c, const std::vector<std::string>& lines, std::string_view after)
    {
        if (!c.term().wait_for_text("Insert"))
            return false;
        for (const std::string& l : lines)
            c.term().send(l + "\r");
        return c.answer("/", save_prompt) && c.answer("S\r", after);
    }
    // S on the e-mail menu to a caller: no copy unless one is given.
    static bool send_mail(Caller& c, const std::string& to, const std::string& title, bool anon,
                          const std::vector<std::string>& lines, const std::string& copy = "")
    {
        return c.answer("S\r", "Send e-mail to") && c.answer(to + "\r", "Subject:") &&
               c.answer(title + "\r", "anonymous?") && c.answer(anon ? "Y" : "N", "certified mail?") &&
               c.answer("N", "carbon copy") && c.answer(copy + "\r", "Insert") &&
               write_text(c, lines, "E-Mail Sent!") && c.answer("x", email_prompt);
    }
    // From the e-mail menu: back to the main menu, G and yes.
    static bool log_off(Caller& c)
    {
        if (!c.answer("Q\r", main_prompt) || !c.answer("G\r", "Are you sure you want to log off"))
            return false;
        c.term().send("Y");
        return c.term().wait_for_exit() == 0;
    }
    std::vector<MSGHDR> headers(const std::string& base) const
    {
        return read_records<MSGHDR>(board().file("messages/" + base + ".HDR"));
    }
};

}  // namespace

// Wren on node 2 mails the SysOp on node 1, who is told on the e-mail menu,
// reads it and answers; Wren hears of the answer at her next login, reads
// it, deletes it, and is told again when the next mail comes.
TEST_F(EmailTest, MailBetweenTwoNodesNoticeDeleteAndRescan)
{
    ProcessResult r = run_program("corvcfg", {"-d", board().dir(), "node", "add", "2"});
    ASSERT_EQ(r.code, 0) << r.out;

    Caller one = start();
    Terminal& t1 = one.term();
    ASSERT_TRUE(log_in(one, "SysOp", "Quill")) << t1.describe();

    auto two_t = std::make_unique<Terminal>(program_path("corvants"), std::vector<std::string>{"-ANSI"},
                                            board().file("nodes/2"));
    auto two = std::make_unique<Caller>(*two_t);
    ASSERT_TRUE(two->wait_for_count(start_prompt, 1)) << two_t->describe();
    ASSERT_TRUE(apply_as_new_caller(*two, "Wren", "feather")) << two_t->describe();
    ASSERT_TRUE(two->answer("I\r", email_prompt)) << two_t->describe();
    EXPECT_EQ(two->count(new_mail), 0u);
    ASSERT_TRUE(send_mail(*two, "SysOp", "Perches", false, {"Room on the roost?"})) << two_t->describe();

    // Node 1: the e-mail menu tells of it until it is read.
    ASSERT_TRUE(one.answer("I\r", email_prompt)) << t1.describe();
    EXPECT_EQ(one.count(new_mail), 1u) << t1.describe();
    ASSERT_TRUE(one.answer("R\r", "Range")) << t1.describe();
    ASSERT_TRUE(one.answer("\r", read_bar)) << t1.describe();
    EXPECT_NE(t1.screen_text().find("Perches"), std::string::npos) << t1.describe();
    EXPECT_NE(t1.screen_text().find("From   Wren"), std::string::npos) << t1.describe();
    EXPECT_NE(t1.screen_text().find("Room on the roost?"), std::string::npos) << t1.describe();
    ASSERT_TRUE(one.answer("R", "Reply As")) << t1.describe();
    EXPECT_NE(t1.screen_text().find("To: Wren"), std::string::npos) << t1.describe();
    EXPECT_NE(t1.screen_text().find("Subject: Re: Perches"), std::string::npos) << t1.describe();
    ASSERT_TRUE(one.answer("\r", "Insert")) << t1.describe();
    ASSERT_TRUE(write_text(one, {"Plenty of room."}, read_bar)) << t1.describe();
    ASSERT_TRUE(one.answer("Q", pause_prompt)) << t1.describe();
    ASSERT_TRUE(one.answer("x", email_prompt)) << t1.describe();
    EXPECT_EQ(one.count(new_mail), 1u) << "read: no more notice";

    std::vector<MSGHDR> h = headers("EMAIL");
    ASSERT_EQ(h.size(), 2u);
    EXPECT_EQ(h[0].FROM.str(), "Wren");
    EXPECT_EQ(h[0].SENDTO.str(), "SysOp");
    EXPECT_EQ(+h[0].NUMREPLY, 1);
    EXPECT_EQ(h[1].FROM.str(), "SysOp");
    EXPECT_EQ(h[1].SENDTO.str(), "Wren");
    EXPECT_EQ(h[1].TITLE.str(), "Re: Perches");
    EXPECT_EQ(+h[1].BACK, +h[0].ID);

    // Wren calls again: the notice comes with the login.
    ASSERT_TRUE(log_off(*two)) << two_t->describe();
    two.reset();
    two_t = std::make_unique<Terminal>(program_path("corvants"), std::vector<std::string>{"-ANSI"},
                                       board().file("nodes/2"));
    two = std::make_unique<Caller>(*two_t);
    ASSERT_TRUE(two->wait_for_count(start_prompt, 1)) << two_t->describe();
    ASSERT_TRUE(two->answer("L\r", "Handle or user number:")) << two_t->describe();
    ASSERT_TRUE(two->answer("Wren\r", "Password:")) << two_t->describe();
    ASSERT_TRUE(two->answer("feather\r", scan_question)) << two_t->describe();
    EXPECT_EQ(two->count(new_mail), 1u) << two_t->describe();
    ASSERT_TRUE(two->answer("N\r", main_prompt)) << two_t->describe();

    ASSERT_TRUE(two->answer("I\r", email_prompt)) << two_t->describe();
    ASSERT_TRUE(two->answer("R\r", "Range")) << two_t->describe();
    ASSERT_TRUE(two->answer("\r", read_bar)) << two_t->describe();
    EXPECT_NE(two_t->screen_text().find("Plenty of room."), std::string::npos) << two_t->describe();
    ASSERT_TRUE(two->answer("Q", pause_prompt)) << two_t->describe();
    ASSERT_TRUE(two->answer("x", email_prompt)) << two_t->describe();
    const std::size_t notices = two->count(new_mail);

    // K: the range runs over the base; the SysOp's mail is passed over.
    ASSERT_TRUE(two->answer("K\r", "Range [1..2]")) << two_t->describe();
    ASSERT_TRUE(two->answer("\r", "Delete this Message:")) << two_t->describe();
    EXPECT_NE(two_t->screen_text().find("Re: Perches"), std::string::npos) << two_t->describe();
    ASSERT_TRUE(two->answer("Y", "Message Deleted")) << two_t->describe();
    ASSERT_TRUE(two->answer("x", email_prompt)) << two_t->describe();
    EXPECT_TRUE(headers("EMAIL")[1].DELETED);
    EXPECT_FALSE(headers("EMAIL")[0].DELETED);

    // The SysOp writes again: Wren's menu tells of it.
    ASSERT_TRUE(send_mail(one, "wren", "Another", false, {"And one more."})) << t1.describe();
    ASSERT_TRUE(two->answer("\r", email_prompt)) << two_t->describe();
    EXPECT_GT(two->count(new_mail), notices) << two_t->describe();
}

// Anonymous mail: the SysOp's reply reaches its author, but the reply's
// screen names nobody; a caller reading the reply sees it as usual.
TEST_F(EmailTest, ReplyToAnonymousMail)
{
    {
        Caller c = start();
        ASSERT_TRUE(apply_as_new_caller(c, "Wren", "feather")) << c.term().describe();
        ASSERT_TRUE(c.answer("I\r", email_prompt)) << c.term().describe();
        ASSERT_TRUE(c.answer("S\r", "Send e-mail to") && c.answer("Bob\r", "User Not found!")) << c.term().describe();
        ASSERT_TRUE(c.answer("x", email_prompt)) << c.term().describe();
        ASSERT_TRUE(send_mail(c, "SysOp", "Guess who", true, {"A secret admirer."})) << c.term().describe();
        ASSERT_TRUE(log_off(c)) << c.term().describe();
    }
    const std::vector<MSGHDR> sent = headers("EMAIL");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(sent[0].ANON);
    EXPECT_EQ(sent[0].FROM.str(), "Wren");

    Caller c = start();
    Terminal& t = c.term();
    ASSERT_TRUE(log_in(c, "SysOp", "Quill")) << t.describe();
    ASSERT_TRUE(c.answer("I\r", email_prompt)) << t.describe();
    ASSERT_TRUE(c.answer("R\r", "Range")) << t.describe();
    ASSERT_TRUE(c.answer("\r", read_bar)) << t.describe();
    // The SysOp's template header shows the board's word, as for anyone.
    EXPECT_NE(t.screen_text().find("From   Anonymous"), std::string::npos) << t.describe();
    const std::size_t mark = c.mark();
    ASSERT_TRUE(c.answer("R", "Reply As")) << t.describe();
    EXPECT_NE(c.since(mark).find("To: Anonymous"), std::string::npos) << c.since(mark);
    EXPECT_EQ(c.since(mark).find("Wren"), std::string::npos) << c.since(mark);
    ASSERT_TRUE(c.answer("\r", "Insert")) << t.describe();
    ASSERT_TRUE(write_text(c, {"Thank you, whoever you are."}, read_bar)) << t.describe();
    ASSERT_TRUE(c.answer("Q", pause_prompt)) << t.describe();

    const std::vector<MSGHDR> h = headers("EMAIL");
    ASSERT_EQ(h.size(), 2u);
    EXPECT_EQ(h[1].SENDTO.str(), "Wren");
    EXPECT_EQ(h[1].TITLE.str(), "Re: Guess who");
    EXPECT_FALSE(h[1].ANON);
}

// A caller mails an internet address: MAIL.TXT as the pickup reads it, and
// scripts/mail-pickup hands it to a real SMTP server (aiosmtpd through msmtp).
TEST_F(EmailTest, InternetMailReachesTheSmtpServer)
{
    const std::string python = installed({"/usr/bin/python3"}), msmtp = installed({"/usr/bin/msmtp"});
    if (msmtp.empty() || python.empty() || std::system("/usr/bin/python3 -c 'import aiosmtpd' 2>/dev/null") != 0)
        GTEST_SKIP() << "needs msmtp and python3-aiosmtpd (scripts/test installs them)";
    ScratchDir maildir, tools;
    const int port = free_port();
    Daemon smtp(python, {"-m", "aiosmtpd", "-n", "-l", "127.0.0.1:" + std::to_string(port), "-c",
                         "aiosmtpd.handlers.Mailbox", maildir.path() + "/box"});
    ASSERT_TRUE(smtp.wait_until_listening(port)) << smtp.log();
    const std::string sendmail = tools.path() + "/sendmail";
    std::ofstream(sendmail) << "#!/bin/sh\nexec " + msmtp + " --host=127.0.0.1 --port=" + std::to_string(port) +
                                   " --from=board@localhost --auth=off --tls=off \"$@\"\n";
    chmod(sendmail.c_str(), 0755);

    Caller c = start();
    Terminal& t = c.term();
    ASSERT_TRUE(apply_as_new_caller(c, "Wren", "feather")) << t.describe();
    ASSERT_TRUE(c.answer("I\r", email_prompt)) << t.describe();
    ASSERT_TRUE(c.answer("S\r", "Send e-mail to")) << t.describe();
    ASSERT_TRUE(c.answer("rook@example.net\r", "Subject:")) << t.describe();
    // No anonymous, certified or copy question: straight to the editor.
    ASSERT_TRUE(c.answer("Over the hedge\r", "Insert")) << t.describe();
    EXPECT_EQ(c.count("anonymous?"), 0u);
    ASSERT_TRUE(write_text(c, {"Meet me at |15dusk."}, "E-Mail Sent!")) << t.describe();
    ASSERT_TRUE(c.answer("x", email_prompt)) << t.describe();
    EXPECT_FALSE(fs::exists(board().file("messages/EMAIL.HDR")));
    EXPECT_EQ(read_file(board().file("MAIL.TXT")),
              "To: rook@example.net\nSubject: Over the hedge\nMeet me at |15dusk.\n\n"
              "\r\r\r---[Corvantis Internet-Mail]---\n");

    ProcessResult r = run_path(std::string(CORV_SOURCE_DIR) + "/scripts/mail-pickup", {"-d", board().dir()}, ".",
                               {"CORVANTIS_SENDMAIL=" + sendmail});
    ASSERT_EQ(r.code, 0) << r.out << smtp.log();
    EXPECT_FALSE(fs::exists(board().file("MAIL.TXT")));
    std::vector<std::string> mails;
    for (const auto& e : fs::directory_iterator(maildir.path() + "/box/new"))
        mails.push_back(read_file(e.path().string()));
    ASSERT_EQ(mails.size(), 1u) << r.out << smtp.log();
    EXPECT_NE(mails[0].find("To: rook@example.net"), std::string::npos) << mails[0];
    EXPECT_NE(mails[0].find("Subject: Over the hedge"), std::string::npos) << mails[0];
    EXPECT_NE(mails[0].find("Meet me at |15dusk."), std::string::npos) << mails[0];
}

// Feedback: a caller leaves it from the e-mail menu; the SysOp reads it on
// the SysOp menu, opens the user editor on its author, answers by e-mail
// and deletes it.
TEST_F(EmailTest, FeedbackLeftReadAnsweredAndDeleted)
{
    {
        Caller c = start();
        ASSERT_TRUE(apply_as_new_caller(c, "Wren", "feather")) << c.term().describe();
        ASSERT_TRUE(c.answer("I\r", email_prompt)) << c.term().describe();
        ASSERT_TRUE(c.answer("F\r", "Subject:")) << c.term().describe();
        ASSERT_TRUE(c.answer("Thanks\r", "Insert")) << c.term().describe();
        ASSERT_TRUE(write_text(c, {"A fine roost."}, "Message Saved!")) << c.term().describe();
        ASSERT_TRUE(c.answer("x", email_prompt)) << c.term().describe();
        ASSERT_TRUE(log_off(c)) << c.term().describe();
    }
    std::vector<MSGHDR> fb = headers("FEEDBACK");
    ASSERT_EQ(fb.size(), 1u);
    EXPECT_EQ(fb[0].FROM.str(), "Wren");
    EXPECT_EQ(fb[0].SENDTO.str(), "SysOp");
    EXPECT_EQ(+fb[0].MSGTYPE, 3);

    Caller c = start();
    Terminal& t = c.term();
    ASSERT_TRUE(log_in(c, "SysOp", "Quill")) << t.describe();
    ASSERT_TRUE(c.answer("S\r", "SysOp >")) << t.describe();
    ASSERT_TRUE(c.answer("I\r", "Range")) << t.describe();
    ASSERT_TRUE(c.answer("\r", feedback_bar)) << t.describe();
    EXPECT_NE(t.screen_text().find("Thanks"), std::string::npos) << t.describe();
    EXPECT_NE(t.screen_text().find("A fine roost."), std::string::npos) << t.describe();

    ASSERT_TRUE(c.answer("O", "+Read Feedback")) << t.describe();
    ASSERT_TRUE(c.answer("E", "User Editor")) << t.describe();
    EXPECT_NE(t.screen_text().find("Wren"), std::string::npos) << t.describe();
    ASSERT_TRUE(c.answer("Q", "+Read Feedback")) << t.describe();
    ASSERT_TRUE(c.answer("Q", feedback_bar)) << t.describe();

    ASSERT_TRUE(c.answer("R", "Reply As")) << t.describe();
    ASSERT_TRUE(c.answer("\r", "Insert")) << t.describe();
    ASSERT_TRUE(write_text(c, {"Glad you like it."}, feedback_bar)) << t.describe();
    ASSERT_TRUE(c.answer("D", "Delete this message?")) << t.describe();
    ASSERT_TRUE(c.answer("Y", "Message Deleted")) << t.describe();
    ASSERT_TRUE(c.answer("Q", pause_prompt)) << t.describe();
    ASSERT_TRUE(c.answer("x", "SysOp >")) << t.describe();

    fb = headers("FEEDBACK");
    ASSERT_EQ(fb.size(), 1u);
    EXPECT_TRUE(fb[0].DELETED);
    EXPECT_EQ(+fb[0].NUMREPLY, 1);
    const std::vector<MSGHDR> mail = headers("EMAIL");
    ASSERT_EQ(mail.size(), 1u);
    EXPECT_EQ(mail[0].SENDTO.str(), "Wren");
    EXPECT_EQ(mail[0].TITLE.str(), "Re: Thanks");
    EXPECT_NE(node_logs(board()).find("Reading Feedback..."), std::string::npos);
}
