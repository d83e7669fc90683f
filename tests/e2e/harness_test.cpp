// The harness itself, on small programs whose output is known: colours and
// glyphs read back from the screen, keys, exit codes, the line's mode and
// clean-up. A fault here would hide faults in every session test.
#include <signal.h>

#include <chrono>
#include <fstream>
#include <thread>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"

using namespace e2e;

namespace {

// Shows a file through cat and waits until it has ended.
void show_file(Terminal& t)
{
    ASSERT_TRUE(t.started());
    ASSERT_EQ(t.wait_for_exit(), 0) << t.describe();
}

std::string write_file(const ScratchDir& dir, const std::string& bytes)
{
    std::string path = dir.path() + "/screen.ans";
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// A process that still runs: neither gone nor a zombie waiting for its parent.
bool alive(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return false;
    std::size_t paren = line.rfind(')');
    return paren != std::string::npos && paren + 2 < line.size() && line[paren + 2] != 'Z';
}

}  // namespace

TEST(HarnessScreen, ColoursAreReadAsPcColourNumbers)
{
    struct Case {
        const char* sgr;
        int fg, bg;
        bool blink;
    };
    const std::vector<Case> cases = {
        {"0", 7, 0, false},               // the terminal's defaults
        {"31", 4, 0, false},              // ANSI red is PC 4
        {"1;31", 12, 0, false},           // bold makes it bright
        {"32;44", 2, 1, false},           // ANSI blue is PC 1
        {"1;33;46", 14, 3, false},        // yellow, cyan
        {"0;35;5;47", 5, 7, true},        // blink
        {"94;101", 9, 12, false},         // the bright palette half
        {"1;96", 11, 0, false},           // bold on a bright colour stays bright
        {"38;5;196;48;5;21", -1, -1, false},  // outside the 16 colours
        {"38;2;0;0;0", 0, 0, false},      // an RGB colour that is in the palette
        {"38;2;1;2;3", -1, 0, false},     // one that is not
    };
    ScratchDir dir;
    std::string bytes;
    for (const Case& c : cases)
        bytes += std::string("\x1b[") + c.sgr + "mX\x1b[0m\n";
    Terminal t("/bin/cat", {write_file(dir, bytes)}, dir.path());
    show_file(t);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        int row = static_cast<int>(i) + 1;
        SCOPED_TRACE(std::string("SGR ") + cases[i].sgr);
        EXPECT_EQ(t.cell_text(1, row), "X");
        EXPECT_EQ(t.fg(1, row), cases[i].fg);
        EXPECT_EQ(t.bg(1, row), cases[i].bg);
        EXPECT_EQ(t.blink(1, row), cases[i].blink);
    }
    // Past the text: the defaults the reset left.
    EXPECT_EQ(t.fg(2, 2), 7);
    EXPECT_EQ(t.bg(2, 2), 0);
    EXPECT_TRUE(t.pen_is_default());
    EXPECT_EQ(t.fg(81, 1), -1);  // off the screen
}

TEST(HarnessScreen, TextCursorAndGlyphsOfBothCharsets)
{
    ScratchDir dir;
    // Blocks, line drawing, a glyph of the control range and an accented letter.
    const std::string cp437 = "\xfe \xb0\xb1\xb2\xdb \xc9\xcd\xbb \x01 \x80\x82";
    const std::string shown = "■ ░▒▓█ ╔═╗ ☺ Çé";
    struct Case {
        Charset charset;
        std::string bytes;
    };
    for (const Case& c : {Case{Charset::Cp437, cp437}, Case{Charset::Utf8, shown}}) {
        SCOPED_TRACE(c.charset == Charset::Cp437 ? "cp437" : "utf8");
        TermOptions opts;
        opts.charset = c.charset;
        Terminal t("/bin/cat", {write_file(dir, "\x1b[3;5H" + c.bytes + "\x1b[5;10H")}, dir.path(), opts);
        show_file(t);
        EXPECT_EQ(t.row_text(3), "    " + shown) << t.describe();
        EXPECT_EQ(t.cell_text(5, 3), "■");
        EXPECT_EQ(t.cell_text(4, 3), " ");
        EXPECT_EQ(t.cursor(), std::make_pair(10, 5));
        EXPECT_EQ(t.output(), "\x1b[3;5H" + c.bytes + "\x1b[5;10H");  // the bytes as they came
        EXPECT_TRUE(t.wait_for_text("╔═╗", 0ms));
    }
}

TEST(HarnessScreen, WiderAndTallerTerminal)
{
    ScratchDir dir;
    TermOptions opts;
    opts.cols = 100;
    opts.rows = 30;
    Terminal t("/bin/sh", {"-c", "stty size; printf '\\033[30;91HZ'"}, dir.path(), opts);
    show_file(t);
    EXPECT_EQ(t.row_text(1), "30 100");  // what the program is told
    EXPECT_EQ(t.cell_text(91, 30), "Z");
    EXPECT_EQ(t.row_text(30), std::string(90, ' ') + "Z");
}

TEST(HarnessProcess, ExitCodesAndSignals)
{
    ScratchDir dir;
    struct Case {
        const char* script;
        int code;
    };
    for (const Case& c : {Case{"exit 0", 0}, Case{"exit 7", 7}, Case{"exit 255", 255}, Case{"kill -TERM $$", 128 + SIGTERM},
                          Case{"kill -KILL $$", 128 + SIGKILL}}) {
        Terminal t("/bin/sh", {"-c", c.script}, dir.path());
        EXPECT_EQ(t.wait_for_exit(), c.code) << c.script;
        EXPECT_FALSE(t.running());
    }
    Terminal missing("/nonexistent/program", {}, dir.path());
    EXPECT_EQ(missing.wait_for_exit(), 127);
}

TEST(HarnessProcess, KeysReachTheProgramAndItsAnswersTheScreen)
{
    ScratchDir dir;
    Terminal t("/bin/sh", {"-c", "stty -echo; read a; read b; echo \"got <$a> <$b>\"; read c"}, dir.path());
    t.send("first\r");
    t.send("second\r");
    ASSERT_TRUE(t.wait_for_text("got <first> <second>")) << t.describe();
    EXPECT_TRUE(t.running());
    // Text that never comes: false at the timeout, and false at once when the
    // program ends without it.
    EXPECT_FALSE(t.wait_for_text("never shown", 100ms));
    t.send("\r");
    EXPECT_FALSE(t.wait_for_text("never shown"));
    EXPECT_EQ(t.wait_for_exit(), 0);
}

TEST(HarnessProcess, LineModeLeftChangedIsReported)
{
    ScratchDir dir;
    Terminal kept("/bin/sh", {"-c", "saved=$(stty -g); stty raw -echo; stty \"$saved\""}, dir.path());
    ASSERT_EQ(kept.wait_for_exit(), 0);
    EXPECT_EQ(kept.terminal_mode_changes(), "");

    Terminal left("/bin/sh", {"-c", "stty raw -echo"}, dir.path());
    ASSERT_EQ(left.wait_for_exit(), 0);
    EXPECT_NE(left.terminal_mode_changes(), "");
}

TEST(HarnessProcess, NothingOutlivesTheTerminal)
{
    ScratchDir dir;
    std::string pids;
    {
        // The shell and a program it started in the background that a hang-up
        // alone would not end.
        Terminal t("/bin/sh", {"-c", "trap '' HUP; sleep 60 & echo \"pids $$ $!\"; wait"}, dir.path());
        ASSERT_TRUE(t.wait_for_text("pids ")) << t.describe();
        pids = t.row_text(1).substr(5);
    }
    std::size_t space = pids.find(' ');
    ASSERT_NE(space, std::string::npos) << pids;
    for (const std::string& p : {pids.substr(0, space), pids.substr(space + 1)}) {
        pid_t pid = std::stoi(p);
        // Killing is not instant; a few seconds is failure detection.
        for (int i = 0; i < 100 && alive(pid); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(alive(pid)) << "process " << pid << " is still running";
    }
}

// A program on the caller's side gets the line both ways while it runs: what
// it writes reaches the program on the pty as input, and what that program
// answers reaches it; afterwards the screen follows the line again.
TEST(HarnessHandOver, CallerSideProgramTalksToTheProgramOnThePty)
{
    ScratchDir dir;
    ASSERT_FALSE(dir.path().empty());
    Terminal t("/bin/sh", {"-c", "stty -echo; printf 'ready\\n'; read x; printf 'got:%s\\n' \"$x\"; read y; "
                                 "printf 'after:%s\\n' \"$y\""},
               dir.path());
    ASSERT_TRUE(t.wait_for_bytes("ready")) << t.describe();
    const std::size_t mark = t.output().size();
    int code = t.hand_over({"/bin/sh", "-c", "printf 'hello\\n'; read answer; printf '%s' \"$answer\" > answer"},
                           dir.path());
    EXPECT_EQ(code, 0);
    std::ifstream in(dir.path() + "/answer");
    std::string answer;
    std::getline(in, answer);
    EXPECT_EQ(answer, "got:hello\r") << "the pty's answer, line end and all";
    EXPECT_FALSE(t.wait_for_bytes("got:", mark, std::chrono::milliseconds(200))) << "read by the program, not the screen";
    t.send("again\r");
    EXPECT_TRUE(t.wait_for_text("after:again")) << t.describe();
    EXPECT_EQ(t.wait_for_exit(), 0);

    // A program that does not end in time is stopped.
    Terminal idle("/bin/sh", {"-c", "sleep 30"}, dir.path());
    EXPECT_EQ(idle.hand_over({"/bin/sh", "-c", "sleep 30"}, dir.path(), std::chrono::milliseconds(300)), -1);
    EXPECT_EQ(idle.hand_over({"/no/such/program"}, dir.path()), 127);
}
