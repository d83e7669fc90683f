// The board tool through the real program.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>

#include "core/cnfgrec.h"
#include "core/records.h"
#include "tests/unit/board_fixture.h"
#include "tests/unit/file_helpers.h"

using Corvcfg = BoardTest;

// The test runs no command before its first checks, so they see the board just as the fixture set
// it up. It ends by running init on that same directory, which has to be refused.
TEST_F(Corvcfg, InitMakesACompleteBoard)
{
    for (const char* d : {"data", "logs", "menus", "menudata", "messages", "uploads", "doors", "work", "includes",
                          "swap", "filemail"})
        EXPECT_TRUE(std::filesystem::is_directory(file(d))) << d;
    RecordFile<CONFIGREC> cf(file("config.dat"), OpenMode::Read);
    CONFIGREC c{};
    ASSERT_TRUE(cf.read(c));
    EXPECT_EQ(cf.count(), 1);
    // Both paths are built from the directory the board was made in and end in a slash, the same
    // rule config set enforces when it refuses a MSGDIR without one.
    EXPECT_EQ(c.SYSDIR.str(), board() + "/");
    EXPECT_EQ(c.DATADIR.str(), board() + "/data/");

    RecordFile<STRINGREC> sf(file("data/strings.dat"), OpenMode::Read);
    STRINGREC s{};
    ASSERT_TRUE(sf.read(s));
    // field() counts from 0 while the message counts from 1, so a failure at i = 0 is reported as
    // string 1.
    for (std::size_t i = 0; i < NAMED_STRINGS; ++i)
        EXPECT_FALSE(s.field(i).empty()) << "string " << i + 1 << " is empty";

    // A second init never overwrites the board.
    ProcessResult again = run_program("corvcfg", {"init", board()});
    EXPECT_NE(again.code, 0);
    EXPECT_TRUE(has(again.out, "already exists"));
}

TEST_F(Corvcfg, InitRefusesAPathTooLongForTheRecord)
{
    // The path is 5 + 40 = 45 characters before anything is added, and the stored ones are longer
    // still: DATADIR, for one, appends "/data/" and would need 51.
    ProcessResult r = run_program("corvcfg", {"init", "/tmp/" + std::string(40, 'x')});
    EXPECT_NE(r.code, 0);
    EXPECT_TRUE(has(r.out, "too long"));
}

TEST_F(Corvcfg, ConfigSetAndShow)
{
    ProcessResult r = run_program("corvcfg", {"-d", board(), "config", "set", "FULLSYSNAME", "The Rusty Anchor"});
    ASSERT_EQ(r.code, 0) << r.out;
    // The field name is matched in any case and its index counts from 1, so usertime[5] is element
    // 4 of the record's array, as the read of config.dat below confirms.
    r = run_program("corvcfg", {"-d", board(), "config", "set", "usertime[5]", "90"});
    ASSERT_EQ(r.code, 0) << r.out;
    r = run_program("corvcfg", {"-d", board(), "config", "set", "MSGDIR", board() + "/msgs/"});
    ASSERT_EQ(r.code, 0) << r.out;

    r = run_program("corvcfg", {"-d", board(), "config", "show"});
    ASSERT_EQ(r.code, 0);
    EXPECT_TRUE(has(r.out, "FULLSYSNAME          = \"The Rusty Anchor\"\n"));
    EXPECT_TRUE(has(r.out, "USERTIME[5]          = 90\n"));
    // The neighbouring element still has its old value, so setting one entry of a list leaves the
    // next alone.
    EXPECT_TRUE(has(r.out, "USERTIME[6]          = 60\n"));
    EXPECT_TRUE(has(r.out, "NODENUMBER           = 1\n"));
    EXPECT_TRUE(has(r.out, "USETHEWALL           = true\n"));
    EXPECT_FALSE(has(r.out, "Quill"));  // passwords are not shown unless asked for
    EXPECT_FALSE(has(r.out, "PAD"));
    r = run_program("corvcfg", {"-d", board(), "config", "show", "--reveal"});
    EXPECT_TRUE(has(r.out, "SYSOPPW              = \"Quill\"\n"));

    // Reading the record itself proves the values were stored in their fields, independently of
    // how show formats them.
    RecordFile<CONFIGREC> cf(file("config.dat"), OpenMode::Read);
    CONFIGREC c{};
    ASSERT_TRUE(cf.read(c));
    EXPECT_EQ(c.FULLSYSNAME.view(), "The Rusty Anchor");
    EXPECT_EQ(+c.USERTIME[4], 90);
    EXPECT_EQ(c.MSGDIR.str(), board() + "/msgs/");
}

TEST_F(Corvcfg, ConfigSetRefusesBadInputAndChangesNothing)
{
    // The whole file is kept as bytes and compared once after the last case, so a write by any
    // refused command would show up, even in a field the table doesn't name.
    std::string before;
    ASSERT_TRUE(read_whole_file(file("config.dat"), before));
    // args is what follows "config set" on the command line, and says is a part of the message
    // that must explain the refusal.
    struct Case {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"NOSUCHFIELD", "1"}, "no configuration field"},
        // Values the node cannot run with are refused with the range it can.
        {{"NODENUMBER", "256"}, "1 to 5"},
        {{"NODENUMBER", "-1"}, "1 to 5"},
        {{"NODENUMBER", "two"}, "1 to 5"},
        {{"NODENUMBER", "0"}, "1 to 5"},
        {{"NODENUMBER", "6"}, "1 to 5"},
        {{"STARTUPMENU", ""}, "names the menu every call starts in"},
        {{"STARTUPMENU", "../x"}, "names the menu every call starts in"},
        {{"CONFIGVERSIONCODE", "256"}, "0 to 255"},
        {{"SYSOPLVL", "40000"}, "-32768 to 32767"},
        {{"DEFBAUDRATE", "70000"}, "0 to 65535"},
        {{"USETHEWALL", "maybe"}, "true or false"},
        {{"STARTUPMENU", "waytoolongname"}, "at most 8"},
        {{"MSGDIR", "/bbs/messages"}, "must end with \"/\""},
        {{"FULLSYSNAME", "snow \xe2\x98\x83 man"}, "code page 437"},
        {{"USERTIME", "5"}, "list of 100"},
        {{"USERTIME[101]", "5"}, "list of 100"},
        {{"NODENUMBER[1]", "5"}, "not a list"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"-d", board(), "config", "set"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ProcessResult r = run_program("corvcfg", args);
        EXPECT_EQ(r.code, 1) << c.args[0];
        EXPECT_TRUE(has(r.out, c.says)) << c.args[0] << ": " << r.out;
    }
    std::string after;
    ASSERT_TRUE(read_whole_file(file("config.dat"), after));
    EXPECT_EQ(before, after);

    ProcessResult none = run_program("corvcfg", {"-d", tmp_path(), "config", "show"});
    EXPECT_EQ(none.code, 1);
    EXPECT_TRUE(has(none.out, "no board here"));
}

TEST_F(Corvcfg, StringsRoundTrip)
{
    std::string original;
    ASSERT_TRUE(read_whole_file(file("data/strings.dat"), original));
    ProcessResult dump = run_program("corvcfg", {"-d", board(), "strings", "dump"});
    ASSERT_EQ(dump.code, 0);
    std::string src = file("work/lang.toml");
    // Put some awkward bytes into the source: an escape, quotes, line drawing.
    std::string text = dump.out;
    auto pos = text.find("MSGSYS = ");
    ASSERT_NE(pos, std::string::npos);
    text.replace(pos, text.find('\n', pos) - pos, "MSGSYS = \"\\u001B[1m \\\"q\\\" \xe2\x95\x94\xe2\x95\x90\"");
    text += "RESERVED200 = \"kept\"\n";
    ASSERT_TRUE(write_file_replacing(src, text.data(), text.size()));
    ASSERT_EQ(run_program("corvcfg", {"-d", board(), "strings", "compile", src}).code, 0);

    RecordFile<STRINGREC> sf(file("data/strings.dat"), OpenMode::Read);
    STRINGREC s{};
    ASSERT_TRUE(sf.read(s));
    // The source held U+2554 and U+2550 as three UTF-8 bytes each; the record holds one code page
    // 437 byte for each, C9 and CD.
    EXPECT_EQ(s.MSGSYS.view(), "\x1b[1m \"q\" \xc9\xcd");
    EXPECT_EQ(s.field(199).view(), "kept");
    // The record file is closed before the next compile writes to the same path.
    sf.close();

    // Dump and compile again: the same bytes.
    std::string first;
    ASSERT_TRUE(read_whole_file(file("data/strings.dat"), first));
    ProcessResult again = run_program("corvcfg", {"-d", board(), "strings", "dump", "1"});
    ASSERT_TRUE(write_file_replacing(src, again.out.data(), again.out.size()));
    ASSERT_EQ(run_program("corvcfg", {"-d", board(), "strings", "compile", src}).code, 0);
    std::string second;
    ASSERT_TRUE(read_whole_file(file("data/strings.dat"), second));
    // The first file came from the edited source and the second from a dump of the first, so equal
    // bytes mean that a dump keeps the escape, the quotes and the line drawing.
    EXPECT_EQ(first, second);
    EXPECT_EQ(second.size(), 23328u);
}

TEST_F(Corvcfg, StringsCompileRefusesBadSources)
{
    std::string before;
    ASSERT_TRUE(read_whole_file(file("data/strings.dat"), before));
    ProcessResult dump = run_program("corvcfg", {"-d", board(), "strings", "dump"});
    // Each case replaces the first edit_from in a good dump with edit_to, so the source has a
    // single fault.
    struct Case {
        std::string edit_from, edit_to;
        const char* says;
    } cases[] = {
        {"MSGSYS = ", "NOTASTRING = \"x\"\nMSGSYS = ", "unknown string name 'NOTASTRING'"},
        {"MSGSYS = ", "MSGSYSX = ", "missing string MSGSYS"},
        {"MSGSYS = \"", "MSGSYS = \"" + std::string(81, 'y'), "at most 80"},
        {"MSGSYS = ", "MSGSYS = 5\n#", "must be a quoted text"},
        {"MSGSYS = \"", "MSGSYS = \"\xe2\x98\x83", "code page 437"},
        {"MSGSYS = ", "MSGSYS = = ", "lang.toml:"},
        {"MSGSYS = ", "\xc3\xa9 = \"x\"\nMSGSYS = ", "a line begins with a character that is not plain ASCII"},
    };
    for (const auto& c : cases) {
        std::string text = dump.out;
        auto pos = text.find(c.edit_from);
        ASSERT_NE(pos, std::string::npos);
        // Some edits lean on what follows them. "MSGSYS = 5\n#" turns the old value into a
        // comment, leaving a well-formed number where a text is due, and the 81 letters go in
        // front of the old text, which puts it over the limit of 80 whatever it was.
        text.replace(pos, c.edit_from.size(), c.edit_to);
        std::string src = file("work/lang.toml");
        ASSERT_TRUE(write_file_replacing(src, text.data(), text.size()));
        ProcessResult r = run_program("corvcfg", {"-d", board(), "strings", "compile", src});
        EXPECT_EQ(r.code, 1) << c.says;
        EXPECT_TRUE(has(r.out, c.says)) << r.out;
        EXPECT_TRUE(has(r.out, "lang.toml")) << r.out;
    }
    std::string after;
    ASSERT_TRUE(read_whole_file(file("data/strings.dat"), after));
    EXPECT_EQ(before, after);
}

// corvcfg log prints a day's node log: its colour codes become the
// terminal's colours (dropped when the output is not a terminal), and every
// other code a caller may have typed is shown as it stands.
TEST_F(Corvcfg, LogPrintsADaysNodeLog)
{
    ASSERT_EQ(run_program("corvants", {}, board(), {"CORVANTIS_CHARSET=cp437"}).code, 0);  // writes today's log
    std::time_t now = std::time(nullptr);
    // localtime returns a pointer to storage that later calls may overwrite, so the result is
    // copied.
    std::tm t = *std::localtime(&now);
    char name[64], iso[40];
    // The month is padded to two digits but the day is not: 5 March 2024 gives 2024035.LOG, while
    // the date typed on the command line is 2024-03-05.
    std::snprintf(name, sizeof name, "logs/%04d%02d%d.LOG", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
    std::snprintf(iso, sizeof iso, "%04d-%02d-%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
    {
        // Appending keeps the lines the node wrote, which the check for "Run:Halted(0)" below
        // relies on.
        std::ofstream log(file(name), std::ios::app | std::ios::binary);
        // Of this line the codes |08, |09, |15 and |07 must vanish, |EC, |CL and |% must stay as
        // typed, and the raw ESC must come out as a question mark.
        log << "|08[|09x|08] |15*** Bad|ECguy|CL|%%../users.lst \x1b[2J Logged in. ***|07\n";
    }
    // Today's log is asked for in three ways: by default, by date and by node. The loop takes each
    // list by value because it then inserts the board option in front.
    for (std::vector<std::string> args : {std::vector<std::string>{"log"}, {"log", iso}, {"log", "--node", "1"}}) {
        args.insert(args.begin(), {"-d", board()});
        ProcessResult r = run_program("corvcfg", args);
        ASSERT_EQ(r.code, 0) << r.out;
        EXPECT_TRUE(has(r.out, "Run:Halted(0)")) << r.out;
        EXPECT_TRUE(has(r.out, "[x] *** Bad|ECguy|CL|%%../users.lst ?[2J Logged in. ***")) << r.out;
        EXPECT_FALSE(has(r.out, "|08")) << r.out;
        EXPECT_FALSE(has(r.out, "\x1b")) << r.out;
    }
    ProcessResult none = run_program("corvcfg", {"-d", board(), "log", "1999-01-01"});
    EXPECT_EQ(none.code, 1);
    EXPECT_TRUE(has(none.out, "no log for 1/1/99")) << none.out;
    // The second has the right shape but names a thirteenth month, so the numbers are checked as
    // well as the form.
    for (const char* bad : {"yesterday", "2024-13-01"}) {
        ProcessResult r = run_program("corvcfg", {"-d", board(), "log", bad});
        EXPECT_EQ(r.code, 1) << bad;
        EXPECT_TRUE(has(r.out, "is no date")) << r.out;
    }
}

// A screen saved as UTF-8 would show callers garbage where its frames are:
// show and board install say so; CP437 art (whose bytes are seldom valid
// UTF-8) and plain text are left alone.
TEST_F(Corvcfg, UTF8ScreensAreNamed)
{
    struct Case {
        const char* name;
        std::string bytes;
        bool warned;
    };
    // The CP437 sample fails as UTF-8 at its first byte: C9 must be followed by a byte from 80 to
    // BF, and CD is not one.
    const Case cases[] = {
        {"utf8.ans", "\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97 hello", true},
        {"cp437.ans", "\xc9\xcd\xbb hello \xb3\xc4\xc4\xdb", false},
        {"plain.ans", "hello |SY", false},
        {"accent.ans", "caf\xc3\xa9", false},  // UTF-8, but no frames to spoil
    };
    for (const Case& c : cases) {
        put(file("work/" + std::string(c.name)), c.bytes);
        ProcessResult r = run_program("corvcfg", {"-d", board(), "show", file("work/" + std::string(c.name))});
        EXPECT_EQ(r.code, 0) << c.name;
        // Comparing the two truth values catches a notice that is missing as well as one that is
        // not wanted.
        EXPECT_EQ(has(r.out, "looks like UTF-8, but screens are code page 437"), c.warned) << c.name << ": " << r.out;
    }
}
