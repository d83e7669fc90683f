// Internet mail leaves the board through scripts/mail-pickup: a real SMTP
// server on the loopback address (aiosmtpd, writing a maildir) receives what
// a sendmail-compatible client (msmtp) hands it, and whatever is no plain
// address never reaches the client at all.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/caller.h"
#include "tests/e2e/daemons.h"
#include "tests/e2e/harness.h"
#include "tests/unit/run_process.h"

using namespace e2e;
namespace fs = std::filesystem;

namespace {

// The script is run from the source tree named by CORV_SOURCE_DIR at compile time, so no installed
// copy is needed.
std::string pickup() { return std::string(CORV_SOURCE_DIR) + "/scripts/mail-pickup"; }

void write_executable(const std::string& path, const std::string& text)
{
    // The temporary stream is flushed and closed at the end of this statement, so the script is
    // complete on disk before it is made executable and run.
    std::ofstream(path) << text;
    chmod(path.c_str(), 0755);
}

std::vector<std::string> files_in(const std::string& dir)
{
    std::vector<std::string> v;
    // With the error code, a directory that can't be opened gives an empty list instead of an
    // exception, so a missing maildir shows up as a failed count. The order of the entries is
    // unspecified.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec))
        v.push_back(e.path().string());
    return v;
}

// Finds files set aside under names such as MAIL.TXT.refused.<suffix>; the closing dot in the
// pattern means a bare MAIL.TXT.refused does not count.
std::vector<std::string> leftovers(const std::string& dir, const std::string& kind)
{
    std::vector<std::string> v;
    for (const std::string& f : files_in(dir))
        if (f.find("/MAIL.TXT." + kind + ".") != std::string::npos)
            v.push_back(f);
    return v;
}

using MailPickup = BoardTest;

TEST_F(MailPickup, DeliversEachNodesMailToARealSmtpServer)
{
    const std::string python = installed({"/usr/bin/python3"}), msmtp = installed({"/usr/bin/msmtp"});
    // Python may be there without the module, so an import is tried as well.
    if (msmtp.empty() || python.empty() || std::system("/usr/bin/python3 -c 'import aiosmtpd' 2>/dev/null") != 0)
        GTEST_SKIP() << "needs msmtp and python3-aiosmtpd (scripts/test installs them)";
    ScratchDir maildir, tools;
    const int port = free_port();
    Daemon smtp(python,
                {"-m", "aiosmtpd", "-n", "-l", "127.0.0.1:" + std::to_string(port), "-c", "aiosmtpd.handlers.Mailbox",
                 maildir.path() + "/box"});
    // The pickup must not start before the server accepts connections, or the delivery could fail
    // for reasons of timing.
    ASSERT_TRUE(smtp.wait_until_listening(port)) << smtp.log();
    const std::string sendmail = tools.path() + "/sendmail";
    // The wrapper adds the port, known only at run time, and passes the pickup's own arguments on
    // unchanged through "$@". Because of exec, the exit status the pickup sees is msmtp's own.
    write_executable(sendmail, "#!/bin/sh\nexec " + msmtp + " --host=127.0.0.1 --port=" + std::to_string(port) +
                                   " --from=board@localhost --auth=off --tls=off \"$@\"\n");

    // An ofstream creates no directories, so the node's must exist before its mail is written.
    fs::create_directories(board().file("nodes/2"));
    std::ofstream(board().file("MAIL.TXT"), std::ios::binary)
        << "To: wren@example.org\nSubject: Caf\x82 at dusk\nSee you |15there\n\r\r\r---[Corvantis Internet-Mail]---\n";
    std::ofstream(board().file("nodes/2/MAIL.TXT"), std::ios::binary)
        << "To: rook@example.net\nSubject: From node 2\nHello\n\r\r\r---[Corvantis Internet-Mail]---\n";
    // A single run has to collect both the board's own MAIL.TXT and the one under nodes/2.
    ProcessResult r = run_path(pickup(), {"-d", board().dir()}, ".", {"CORVANTIS_SENDMAIL=" + sendmail});
    ASSERT_EQ(r.code, 0) << r.out << smtp.log();
    EXPECT_FALSE(fs::exists(board().file("MAIL.TXT")));
    EXPECT_FALSE(fs::exists(board().file("nodes/2/MAIL.TXT")));

    // A maildir keeps each newly delivered message as a file of its own in new/, so two mails make
    // two files.
    std::vector<std::string> mails = files_in(maildir.path() + "/box/new");
    ASSERT_EQ(mails.size(), 2u) << r.out << smtp.log();
    // The two are joined because the listing may return them in either order.
    std::string all = read_file(mails[0]) + read_file(mails[1]);
    EXPECT_NE(all.find("To: wren@example.org"), std::string::npos) << all;
    EXPECT_NE(all.find("Subject: Caf\xc3\xa9 at dusk"), std::string::npos) << all;  // code page 437 to UTF-8
    EXPECT_NE(all.find("See you |15there"), std::string::npos) << all;
    EXPECT_NE(all.find("---[Corvantis Internet-Mail]---"), std::string::npos) << all;
    EXPECT_NE(all.find("To: rook@example.net"), std::string::npos) << all;
    EXPECT_EQ(all.find('\r'), std::string::npos) << "the carriage returns of the closing line go";
}

// What is no plain address is never handed to sendmail: the file is kept
// aside for the SysOp and the script says so. A sendmail that fails keeps the
// mail too.
TEST_F(MailPickup, RefusesWhatIsNoPlainAddressAndKeepsWhatFailed)
{
    ScratchDir tools;
    const std::string called = tools.path() + "/called", pwned = tools.path() + "/pwned";
    const std::string stub = tools.path() + "/sendmail";
    // The stub leaves a trace of any call in the called file, and reads its input to the end so
    // that the writer does not hit a closed pipe.
    write_executable(stub, "#!/bin/sh\necho \"$@\" >> " + called + "\ncat > /dev/null\n");
    // Among these are a leading hyphen that could pass for an option, two addresses in one line,
    // shell syntax that would create the pwned file if evaluated, a second header after a carriage
    // return, a wrong header and an empty line.
    const std::vector<std::string> refused = {
        "To: -oQ/tmp@example.org",
        "To: a@b.org c@d.org",
        "To: x@y.org;touch " + pwned,
        "To: x@y.org`touch " + pwned + "`",
        "To: $(touch " + pwned + ")@y.org",
        "To: x@-y.org",
        "To: x@y.org\r\nBcc: z@w.org",
        "From: x@y.org",
        "",
    };
    for (const std::string& first : refused) {
        std::ofstream(board().file("MAIL.TXT"), std::ios::binary) << first << "\nSubject: s\ntext\n";
        ProcessResult r = run_path(pickup(), {"-d", board().dir()}, ".", {"CORVANTIS_SENDMAIL=" + stub});
        EXPECT_EQ(r.code, 1) << first;
        EXPECT_NE(r.out.find("refused"), std::string::npos) << r.out;
        EXPECT_FALSE(fs::exists(board().file("MAIL.TXT"))) << first;
    }
    // Nine refusals must leave nine files, so a later one may not overwrite an earlier one of the
    // same board.
    EXPECT_EQ(leftovers(board().dir(), "refused").size(), refused.size());
    EXPECT_FALSE(fs::exists(called)) << read_file(called);
    EXPECT_FALSE(fs::exists(pwned));

    std::ofstream(board().file("MAIL.TXT"), std::ios::binary) << "To: wren@example.org\nSubject: s\ntext\n";
    // /bin/false exits with 1 and reads nothing, standing for a client that fails on a good
    // address.
    ProcessResult r = run_path(pickup(), {"-d", board().dir()}, ".", {"CORVANTIS_SENDMAIL=/bin/false"});
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_EQ(leftovers(board().dir(), "failed").size(), 1u) << r.out;

    // The files set aside are still in the directory, yet the run ends with 0: they are not taken
    // up and refused again.
    r = run_path(pickup(), {"-d", board().dir()}, ".", {"CORVANTIS_SENDMAIL=" + stub});
    EXPECT_EQ(r.code, 0) << "nothing left to send: " << r.out;
}

}  // namespace
