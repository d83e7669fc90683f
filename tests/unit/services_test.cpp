// Session services on the capture console: the password question and the
// password change, the SysOp page, the range question and outside programs.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>

#include "core/cnfgrec.h"
#include "core/gensubs.h"
#include "core/recfile.h"
#include "core/stats.h"
#include "core/vars.h"
#include "platform/console.h"
#include "platform/keys.h"
#include "term/input.h"
#include "term/output.h"
#include "tests/unit/temp_dir.h"
#include "users/commands.h"
#include "users/login.h"
#include "users/services.h"
#include "users/users.h"
#include "tests/unit/capture_session.h"

namespace {

// Gives each test a capture console, a configuration inside its own temporary directory, known
// prompts and a fixed clock. Tests push keys first, call the service, then read the screen rows,
// the captured bytes or the log. Much of the state is global (UNUM, INPUT, DOTS, the clock, the
// environment), so SetUp sets it and TearDown puts back what would reach later tests.
class Services : public ::testing::Test {
protected:
    // The session records (UREC and MYSTR blank; CNF from the set-up below).
    SessionRecords records_;

    void SetUp() override
    {
        start_capture_session();
        // Has to come before the directories are made, since DATADIR and SYSLOGDIR are read from
        // CNF.
        setup_config_in(dir_.path());
        std::filesystem::create_directories(CNF->DATADIR.str());
        std::filesystem::create_directories(CNF->SYSLOGDIR.str());
        CNF->SYSOPNAME = "Ann Reed";
        MYSTR->GETPASSWORD = "Password: ";
        MYSTR->WRONGPW = "|12Wrong password!";
        MYSTR->REENTERPWPRMPT = "Again: ";
        MYSTR->PWDONTMATCHSTR = "|12They differ.";
        UREC->REGULARCOLOR = 7;
        UREC->INPUTCOLOR = 3;
        UNUM = -1;
        DOTS = false;
        TIMELEFT = 60;
        INPUT.clear();
        // 5 March 2024, 14:00 local time: years count from 1900 and months from 0, and tm_isdst of
        // -1 lets mktime work out daylight saving. With the clock pinned, log_text() looks for the
        // same file name that the service logged to, even around midnight.
        tm day{};
        day.tm_year = 124;
        day.tm_mon = 2;
        day.tm_mday = 5;
        day.tm_hour = 14;
        day.tm_isdst = -1;
        pin_clock(mktime(&day));
        // RUNEXTERNAL acts on COMSPEC, so a value from the developer's environment would change
        // which interpreter runs. It is saved for TearDown and removed here; a test that wants one
        // sets its own.
        if (const char* c = std::getenv("COMSPEC"))
            saved_comspec_ = c;
        unsetenv("COMSPEC");
    }
    void TearDown() override
    {
        console_close();
        pin_clock(0);
        UNUM = -1;
        if (saved_comspec_)
            setenv("COMSPEC", saved_comspec_->c_str(), 1);
        else
            unsetenv("COMSPEC");
    }

    static std::string line(int r)
    {
        std::string s = con_row_text(r);
        // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole row is
        // erased and the result is empty.
        s.erase(s.find_last_not_of(' ') + 1);
        return s;
    }
    static std::string screen()
    {
        std::string s;
        for (int r = 1; r <= CON_ROWS; ++r)
            s += line(r) + "\n";
        return s;
    }
    // The result of the read is ignored on purpose of the callers: a log that does not exist has
    // to come back as an empty text, which is how "nothing logged" is tested.
    std::string log_text() const
    {
        std::string text;
        read_whole_file(CNF->SYSLOGDIR.str() + log_file_name(NOW()), text);
        return text;
    }

    TempDir dir_;
    std::optional<std::string> saved_comspec_;
};

TEST_F(Services, RangePromptAnswers)
{
    // An answer and the range it must leave behind, given limits of 1 to 50. Quitting is reported
    // as -1 in both numbers.
    struct Case {
        const char* answer;
        int first, last;
    };
    const Case cases[] = {
        {"10-20", 10, 20}, {"10-", 10, 50}, {"0-0", 1, 50}, {"70", 50, 50}, {"7", 7, 7},
        {"", 1, 50},       {"q", -1, -1},   {"Quit", -1, -1}, {"abc", 1, 1}, {"--5", 1, 5},
        // Never past the maximum, never below 1, never backwards.
        {"-99", 50, 50},   {"1-999", 1, 50}, {"5-3", 3, 5}, {"60-", 50, 50}, {"0-70", 1, 50},
        {"45-999", 45, 50}, {"99-1", 1, 50}, {"-0", 1, 1},
        {"-7", 7, 7},      {"5-0", 5, 50},  {"0", 1, 1},
    };
    for (const Case& c : cases) {
        // RANGEPROMPT takes the limits in these variables and overwrites them with the answer, so
        // they are set afresh for each case. For "5-3" they go in as 1 and 50 and come out as 3
        // and 5.
        std::int16_t first = 1, last = 50;
        CONCLEAR();
        console_push_keys(std::string(c.answer) + "\r");
        RANGEPROMPT(first, last);
        EXPECT_EQ(first, c.first) << '"' << c.answer << '"';
        EXPECT_EQ(last, c.last) << '"' << c.answer << '"';
        EXPECT_FALSE(KEYWAITING()) << "the answer was read whole";
    }
    // Each case clears the screen, so row 1 holds the last case alone: the prompt followed by its
    // echoed "0".
    EXPECT_EQ(line(1), "Range [1..50] (CR/All): 0");
}

TEST_F(Services, AskPasswordMasksAndIgnoresCase)
{
    // Drops what was written so far, so that the next capture shows only what ASKPASSWORD wrote.
    console_take_captured();
    EXPECT_TRUE(ASKPASSWORD(""));
    EXPECT_EQ(console_take_captured(), "") << "no prompt for an empty password";

    console_push_keys("qUILL\r");
    EXPECT_TRUE(ASKPASSWORD("Quill"));
    // One letter short here and one too many below: a comparison that stopped at the shorter text
    // would accept either.
    console_push_keys("Quil\r");
    EXPECT_FALSE(ASKPASSWORD("Quill"));
    console_push_keys("Quilly\r");
    EXPECT_FALSE(ASKPASSWORD("Quill"));

    // The five keys of the first answer show as five characters of a mask, not as what was typed.
    EXPECT_EQ(line(1), "Password: Corva");
    EXPECT_EQ(screen().find("Quil"), std::string::npos);
    EXPECT_TRUE(INPUT.empty()) << "the typed password stays nowhere";
    EXPECT_FALSE(DOTS);
}

TEST_F(Services, ChangePassword)
{
    CURUFILE = "users";
    INITUSERLIST("users");
    // Reads user 1 back from the list on disk, not from UREC, so a change made only in memory does
    // not count as stored.
    auto stored = [] {
        USERREC u{};
        OPENUSERS("users");
        SEEKUSER(1);
        READUSER(u);
        CLOSEUSERS();
        return u.PASSWORD[0].str();
    };
    ASSERT_EQ(stored(), "Quill");

    struct Case {
        const char* keys;
        const char* shown;
        const char* kept;
    };
    // The keys are the old password, the new one and its confirmation, and a case that is refused
    // early supplies fewer. Order matters: the successful change comes last, because every case
    // before it expects "Quill" to be the stored password.
    const Case cases[] = {
        {"Wrong\r", "Wrong password!", "Quill"},
        {"quill\rabc\r", "No change.", "Quill"},
        {"Quill\rSecret\rSecrex\r", "They differ.", "Quill"},
        // The confirmation is kept to 10 characters, so this never matches.
        {"Quill\rLongerThanTen\rLongerThanTen\r", "They differ.", "Quill"},
        {"QUILL\rNewPass\rnewpass\r", "Password changed.", "NewPass"},
    };
    for (const Case& c : cases) {
        // Loads the session's record from the list again for each case, so nothing a refused
        // attempt left in UREC carries over. READUSER returns the user's number, which becomes
        // UNUM.
        OPENUSERS("users");
        SEEKUSER(1);
        UNUM = READUSER(*UREC);
        CLOSEUSERS();
        set_logged_in("users");
        CONCLEAR();
        console_push_keys(c.keys);
        CHANGEPASSWORD();
        std::string s = screen();
        EXPECT_NE(s.find(c.shown), std::string::npos) << c.keys << "\n" << s;
        EXPECT_EQ(stored(), c.kept) << c.keys;
        for (const char* pw : {"Secret", "Longer", "NewPass", "Quill", "QUILL"})
            EXPECT_EQ(s.find(pw), std::string::npos) << "password echoed: " << pw;
        EXPECT_FALSE(KEYWAITING()) << c.keys;
    }
    std::string log = log_text();
    EXPECT_NE(log.find("Changed password."), std::string::npos);
    EXPECT_EQ(log.find("NewPass"), std::string::npos);
    // The second search begins one character past the first match. It relies on the check above
    // having found one: from npos the start would wrap to 0.
    EXPECT_EQ(log.find("Changed password.", log.find("Changed password.") + 1), std::string::npos)
        << "logged once, for the one change";
}

TEST_F(Services, PageSysopRoundsEndOnAKey)
{
    // Each round adds one dot to the paging line, so the dots in line2 match rounds. A waiting key
    // stops the page after the first round; without one it runs for 15.
    struct Case {
        const char* keys;
        const char* line2;
        int rounds;
    };
    const Case cases[] = {
        {"need help\rx", "Paging Ann Reed.", 1},
        {"need help\r", "Paging Ann Reed...............", 15},
    };
    for (const Case& c : cases) {
        CONCLEAR();
        // Emptied so that the reason checked below must come from this page, not from the case
        // before.
        SYSSTATS.LASTCHATREASON.clear();
        console_push_keys(c.keys);
        PAGESYSOP();
        EXPECT_EQ(SYSSTATS.LASTCHATREASON.str(), "need help");
        EXPECT_EQ(line(1), "Reason: need help");
        EXPECT_EQ(line(2), c.line2);
        if (c.rounds < 15) {
            EXPECT_EQ(WAITKEY(), 'x') << "the key that ended the page is left waiting";
        }
        EXPECT_FALSE(KEYWAITING());
    }
}

// The reason shown to the SysOp is caller text, wherever it was stored
// from: its colours show; raw ESC and form-feed bytes, |EC and includes do not
// reach the SysOp's terminal.
TEST_F(Services, PageReasonShownAsCallerText)
{
    update_stats([](STATUSREC& s) { s.LASTCHATREASON = "|12red\x1b[2J\x0c|EC[H|%%config.dat"; });
    CONCLEAR();
    // A marker on row 1: if any part of the stored reason cleared the screen, this text would be
    // gone. The reason itself is shown from row 2.
    OUTAT(1, 1, "kept");
    MOVETO(1, 2);
    console_take_captured();
    const CommandTable table = users_commands();
    // CHATR is run through its entry in the command table. The table is kept in a local variable
    // because the iterator points into it.
    auto chatr = std::find_if(table.begin(), table.end(), [](const CommandEntry& e) { return e.code == "CHATR"; });
    ASSERT_NE(chatr, table.end());
    chatr->run(Command{});
    const std::string bytes = console_take_captured();
    EXPECT_EQ(line(1), "kept") << "the screen was cleared";
    EXPECT_NE(line(2).find("red"), std::string::npos) << line(2);
    // The first sequence would come from the raw ESC in the reason, the second from |EC being
    // turned into an ESC in front of "[H".
    EXPECT_EQ(bytes.find("\x1b[2J"), std::string::npos) << testing::PrintToString(bytes);
    EXPECT_EQ(bytes.find("\x1b[H"), std::string::npos);
}

TEST_F(Services, ExternalCommandTemplate)
{
    NODE = 2;
    BAUDRATE = 2400;
    CNF->MODEMPORT = 2;
    CNF->WORKDIR = "/bbs/work/";
    // %1 becomes the modem port, %2 the speed and %3 a list file in WORKDIR with the node number
    // as its extension. In "%%1" the first two characters go together as one code, which leaves
    // "1".
    const std::pair<const char*, const char*> cases[] = {
        {"dsz port %1 speed %2 sz %3", "dsz port 2 speed 2400 sz @/bbs/work/download.2"},
        {"a%xb%9c", "abc"},       // an unknown code goes with its character
        {"100%", "100"},          // a lone "%" at the end names nothing
        {"%%1", "1"},             // "%%" is one unknown code
        {"plain text", "plain text"},
    };
    for (const auto& [tmpl, want] : cases)
        EXPECT_EQ(expand_external(tmpl), want) << tmpl;
}

TEST_F(Services, RunExternalThroughTheShell)
{
    BAUDRATE = 2400;
    struct Case {
        const char* command;
        bool ok;
        const char* logged;  // nullptr: nothing logged
    };
    // Exit code 0 is success and any other code tried here is a failure. Codes 1 to 3 are also
    // logged with a number and a message, while 7 fails without a log entry.
    const Case cases[] = {
        {"exit 0", true, nullptr},
        {"test %2 = 2400", true, nullptr},  // the expanded line is what runs
        {"exit 1", false, "(1) Ctrl-C"},
        {"exit 2", false, "(2) Device error"},
        {"exit 3", false, "(3) Keep procedure"},
        {"exit 7", false, nullptr},
    };
    for (const Case& c : cases) {
        // Starts each case without a log; otherwise the message of an earlier case would still be
        // found, and the cases that expect an empty log would fail.
        std::filesystem::remove(CNF->SYSLOGDIR.str() + log_file_name(NOW()));
        CONCLEAR();
        EXPECT_EQ(RUNEXTERNAL(c.command), c.ok) << c.command;
        std::string log = log_text();
        if (c.logged) {
            EXPECT_NE(log.find(c.logged), std::string::npos) << c.command;
        } else {
            EXPECT_EQ(log, "") << c.command;
        }
        EXPECT_EQ(line(1), expand_external(c.command)) << "the command is shown first";
        // The command is on row 1 and row 2 is empty, so the cursor waits on row 3.
        EXPECT_EQ(CONROW(), 3) << "an empty line follows";
    }
}

TEST_F(Services, RunExternalThroughComspec)
{
    std::string args_file = dir_.path() + "/args.txt";
    std::string interp = dir_.path() + "/interp";
    std::ofstream(interp) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << args_file << "'\n";
    chmod(interp.c_str(), 0755);
    setenv("COMSPEC", interp.c_str(), 1);
    BAUDRATE = 9600;
    EXPECT_TRUE(RUNEXTERNAL("rz -b %2"));
    std::string args;
    ASSERT_TRUE(read_whole_file(args_file, args));
    // Two lines mean two arguments: "/C", then the whole expanded command as a single argument,
    // not split at its spaces.
    EXPECT_EQ(args, "/C\nrz -b 9600\n");

    setenv("COMSPEC", (dir_.path() + "/missing").c_str(), 1);
    EXPECT_FALSE(RUNEXTERNAL("rz"));
    EXPECT_NE(log_text().find("(2) File not found"), std::string::npos);

    // The file exists but is created without execute permission, so starting it fails differently
    // from the missing one above.
    std::ofstream(dir_.path() + "/plain") << "not a program\n";
    setenv("COMSPEC", (dir_.path() + "/plain").c_str(), 1);
    EXPECT_FALSE(RUNEXTERNAL("rz"));
    EXPECT_NE(log_text().find("(5) Access denied"), std::string::npos);
}

}  // namespace

// The emulation probes reach the terminal byte for byte: a terminal that
// knows them recognises them only whole.
TEST_F(Services, EmulationProbesGoOutExactly)
{
    struct Case {
        const char* name;
        void (*probe)();
        std::vector<std::string> sent;  // in this order, each whole
        const char* answer;
        Emulation found;
    };
    const Case cases[] = {
        {"RIP", PROBERIP, {"\x1b[!\b\b\b"}, "RIPSCRIP015400", Emulation::Rip},
        {"Tessera", PROBETESSERA, {"\x1b\x15", "\x15v\b\b"}, "TESS", Emulation::Tess},
    };
    for (const Case& c : cases) {
        // Each probe starts from Ansi, so the emulation found must come from the answer and not
        // from the case before.
        EMULATION = Emulation::Ansi;
        console_take_captured();
        // The terminal's answer is queued before the probe runs, as nothing can reply while it
        // waits.
        console_push_keys(c.answer);
        c.probe();
        std::string out = console_take_captured();
        std::size_t at = 0;
        for (const std::string& bytes : c.sent) {
            // Searching from the previous match checks the order. After a miss at is npos, so the
            // strings that follow fail as well.
            at = out.find(bytes, at);
            EXPECT_NE(at, std::string::npos) << c.name << ": " << testing::PrintToString(out);
        }
        EXPECT_EQ(EMULATION, c.found) << c.name;
    }
    EMULATION = Emulation::Ansi;
}
