// The keys of real terminals at the node's prompts, fields, yes/no bars and
// lightbars, and the session services built on them (changing the password,
// paging the SysOp), on the sample board.
//
// The prompt-line lightbar (the command bars of the message and file
// readers) and the range question have no command of the sample board that
// reaches them yet, so they are not driven from here.
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/caller.h"
#include "tests/e2e/harness.h"
#include "tests/unit/run_process.h"

using namespace e2e;

namespace {

// Waits until ok() holds: for changes that bring no new text (a cursor, a
// colour, text going away).
bool settle(const std::function<bool()>& ok, std::chrono::milliseconds timeout = default_timeout)
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!ok()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// The lowest row with something on it.
int last_row(Terminal& t)
{
    for (int r = t.rows(); r > 1; --r)
        if (!t.row_text(r).empty())
            return r;
    return 1;
}

// The row holding text, 0 when none does.
int row_of(Terminal& t, std::string_view text)
{
    for (int r = 1; r <= t.rows(); ++r)
        if (t.row_text(r).find(text) != std::string::npos)
            return r;
    return 0;
}

// A menu waiting for its command: a freshly drawn screen whose last line is
// the menu's prompt (a prompt followed by older lines is not the menu's).
bool at_menu(Terminal& t, std::string_view prompt)
{
    return settle([&] {
        std::string last = t.row_text(last_row(t));
        return last.size() >= prompt.size() && last.compare(last.size() - prompt.size(), prompt.size(), prompt) == 0;
    });
}

// Text that is on the screen and stays there until the node has moved on.
bool gone(Terminal& t, std::string_view text)
{
    return settle([&] { return t.screen_text().find(text) == std::string::npos; });
}

void log_in(Terminal& t, const std::string& password = "Quill")
{
    ASSERT_TRUE(at_menu(t, "Start >")) << t.describe();
    t.send("L\r");
    ASSERT_TRUE(t.wait_for_text("Handle or user number:")) << t.describe();
    t.send("SysOp\r");
    ASSERT_TRUE(t.wait_for_text("Password:")) << t.describe();
    t.send(password + "\r");
    ASSERT_TRUE(t.wait_for_text("Scan every message area")) << t.describe();
    t.send("N\r");
    ASSERT_TRUE(at_menu(t, "Main >")) << t.describe();
}

// Dismisses a "Press a key" pause and waits for the menu to come back.
void press_a_key(Terminal& t, std::string_view prompt = "Main >")
{
    ASSERT_TRUE(t.wait_for_text("Press a key")) << t.describe();
    t.send(" ");
    ASSERT_TRUE(gone(t, "Press a key")) << t.describe();
    ASSERT_TRUE(at_menu(t, prompt)) << t.describe();
}

}  // namespace

// Prompts read whole lines: a terminal's special keys there add nothing to
// the line, neither a letter nor the rest of their escape sequence; Left and
// Delete erase like Backspace (127 from Linux terminals); a password echoes
// the board's mask characters only.
using InputLine = BoardTest;

TEST_F(InputLine, SpecialKeysLeaveNoDebrisAndPasswordsEchoTheMask)
{
    Terminal& t = start_node({"-ANSI"});
    ASSERT_TRUE(at_menu(t, "Start >")) << t.describe();
    t.send("L\r");
    ASSERT_TRUE(t.wait_for_text("Handle or user number:")) << t.describe();
    const int row = row_of(t, "Handle or user number:");
    const std::string prompt = "Handle or user number: ";
    t.send("Sys");
    ASSERT_TRUE(t.wait_for_text(prompt + "Sys")) << t.describe();

    struct KeyCase {
        const char* name;
        std::string bytes;
        bool erases;  // like Backspace; otherwise the key adds nothing
    };
    const std::vector<KeyCase> cases = {
        {"xterm Up", "\x1b[A", false},
        {"xterm Home", "\x1b[H", false},
        {"xterm End", "\x1b[F", false},
        {"xterm F1", "\x1bOP", false},
        {"xterm Ctrl-Right", "\x1b[1;5C", false},
        {"VT220 / Linux console Home", "\x1b[1~", false},
        {"VT220 / Linux console End", "\x1b[4~", false},
        {"Linux console F1", "\x1b[[A", false},
        {"PuTTY F1", "\x1b[11~", false},
        {"xterm Left", "\x1b[D", true},
        {"PuTTY Left, application cursor keys", "\x1bOD", true},
        {"xterm Delete", "\x1b[3~", true},
    };
    for (const KeyCase& k : cases) {
        SCOPED_TRACE(k.name);
        t.send(k.bytes);
        if (k.erases) {
            ASSERT_TRUE(settle([&] { return t.row_text(row) == prompt + "Sy"; })) << t.describe();
            t.send("s");
        } else {
            // The x typed after the key stands right after "Sys".
            t.send("x");
            ASSERT_TRUE(settle([&] { return t.row_text(row) == prompt + "Sysx"; })) << t.describe();
            t.send(keys::backspace);
        }
        ASSERT_TRUE(settle([&] { return t.row_text(row) == prompt + "Sys"; })) << t.describe();
    }
    // The node got "SysOp" and nothing else: it asks for that account's password.
    t.send("Op\r");
    ASSERT_TRUE(t.wait_for_text("Password:")) << t.describe();

    const int pw_row = row_of(t, "Password:");
    t.send("Quilx");
    EXPECT_TRUE(settle([&] { return t.row_text(pw_row) == "Password: Corva"; })) << t.describe();
    t.send(keys::backspace);
    EXPECT_TRUE(settle([&] { return t.row_text(pw_row) == "Password: Corv"; })) << t.describe();
    t.send("l");
    EXPECT_TRUE(settle([&] { return t.row_text(pw_row) == "Password: Corva"; })) << t.describe();
    t.send("\r");
    ASSERT_TRUE(t.wait_for_text("Scan every message area")) << t.describe();
    t.send("N\r");
    ASSERT_TRUE(at_menu(t, "Main >")) << t.describe();
    EXPECT_EQ(t.output().find("Qui"), std::string::npos);
}

// A special key where the node waits for a key or reads a menu command is
// no command: not at a pause (its scan code once reached the next prompt as
// a letter), not at the menu prompt (Down then Enter was P, the page to the
// SysOp; Left then Enter was K).
using InputSpecialKeys = BoardTest;

TEST_F(InputSpecialKeys, AnArrowAtAPauseOrAtTheMenuPromptRunsNoCommand)
{
    Terminal& t = start_node({"-ANSI"});
    log_in(t);
    Caller c(t);
    ASSERT_TRUE(c.answer("W\r", "Press a key")) << t.describe();
    ASSERT_TRUE(c.answer(keys::up, main_prompt)) << t.describe();
    // Nothing of Up waits at the prompt: W alone lists the callers again.
    ASSERT_TRUE(c.answer("W\r", "Press a key")) << t.describe();
    ASSERT_TRUE(c.answer(keys::down, main_prompt)) << t.describe();

    ASSERT_TRUE(c.answer(std::string(keys::down) + "\r", main_prompt)) << t.describe();
    ASSERT_TRUE(c.answer(std::string(keys::left) + "\r", main_prompt)) << t.describe();
    ASSERT_TRUE(c.answer(std::string(keys::right) + std::string(keys::pgdn) + "\r", main_prompt)) << t.describe();
    EXPECT_EQ(c.count("Reason"), 0u) << "no page was started";
    // Left takes back the Q typed before it.
    ASSERT_TRUE(c.answer("Q" + std::string(keys::left) + "W\r", "Press a key")) << t.describe();
}

// The SysOp menu's board name, edited in its field on the screen with the
// editing keys of xterm, the Linux console and PuTTY. The test board pauses
// after the field so that the finished text can be seen before the menu
// draws its screen again.
class InputField : public BoardTest {
protected:
    void SetUp() override
    {
        BoardTest::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_EQ(corvcfg({"config", "set", "FULLSYSNAME", "bcd"}).code, 0);
        ProcessResult menu = corvcfg({"menu", "dump", "sysop"});
        ASSERT_EQ(menu.code, 0) << menu.out;
        std::string source = board().file("sysop.toml");
        std::ofstream(source) << menu.out
                              << "\n[[command]]\nkey = \"N\"\ncode = \"PAUSE\"\nparam1 = \"|CR|08[done]\"\n"
                              // F: the same field at the end of the bottom row.
                              << "\n[[command]]\nkey = \"F\"\ncode = \"MOVXY\"\nparam1 = \"41\"\nparam2 = \"24\"\n"
                              << "\n[[command]]\nkey = \"F\"\ncode = \"|SYSN\"\n"
                              << "\n[[command]]\nkey = \"F\"\ncode = \"PAUSE\"\nparam1 = \"|CR|08[done]\"\n";
        ProcessResult compiled = corvcfg({"menu", "compile", source});
        ASSERT_EQ(compiled.code, 0) << compiled.out;
    }

    ProcessResult corvcfg(std::vector<std::string> args)
    {
        args.insert(args.begin(), {"-d", board().dir()});
        return run_program("corvcfg", args);
    }

    static constexpr int col = 12, row = 9, width = 40;  // where sysop.ans puts the field

    std::string field_text(Terminal& t)
    {
        std::string s;
        for (int c = col; c < col + width; ++c)
            s += t.cell_text(c, row);
        s.erase(s.find_last_not_of(' ') + 1);
        return s;
    }
};

TEST_F(InputField, EditingKeysOfRealTerminalsEditTheBoardName)
{
    Terminal& t = start_node({"-ANSI"});
    log_in(t);
    t.send("S\r");
    ASSERT_TRUE(at_menu(t, "SysOp >")) << t.describe();
    t.send("N\r");
    // The whole field in the command colour (white), the screen's dots gone.
    ASSERT_TRUE(settle([&] { return t.cursor() == std::make_pair(col + 3, row); })) << t.describe();
    EXPECT_EQ(field_text(t), "bcd");
    for (int c = col; c < col + width; ++c) {
        EXPECT_EQ(t.fg(c, row), 15) << "column " << c;
        EXPECT_EQ(t.bg(c, row), 0) << "column " << c;
    }

    struct Step {
        const char* keys_name;
        std::string keys;
        const char* text;
        int cursor;  // column
    };
    const std::vector<Step> steps = {
        {"xterm Home", "\x1b[H", "bcd", 12},
        {"insert a", "a", "abcd", 13},
        {"xterm End", "\x1b[F", "abcd", 16},
        {"append e", "e", "abcde", 17},
        {"xterm Left twice", "\x1b[D\x1b[D", "abcde", 15},
        {"xterm Delete", "\x1b[3~", "abce", 15},
        {"xterm Insert, then X overwrites", "\x1b[2~X", "abcX", 16},
        {"xterm Insert back on", "\x1b[2~", "abcX", 16},
        {"Linux console Home", "\x1b[1~", "abcX", 12},
        {"xterm Right, insert -", "\x1b[C-", "a-bcX", 14},
        {"Linux console End, append !", "\x1b[4~!", "a-bcX!", 18},
        {"PuTTY Left (ESC O D), insert ?", "\x1bOD?", "a-bcX?!", 18},
        {"PuTTY Right (ESC O C)", "\x1bOC", "a-bcX?!", 19},
        {"PuTTY Home", "\x1b[1~", "a-bcX?!", 12},
        {"PuTTY End, Backspace", "\x1b[4~\x7f", "a-bcX?", 18},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.keys_name);
        t.send(s.keys);
        ASSERT_TRUE(settle([&] { return field_text(t) == s.text && t.cursor() == std::make_pair(s.cursor, row); }))
            << "field '" << field_text(t) << "'\n"
            << t.describe();
    }
    EXPECT_EQ(t.fg(col + 5, row), 15);

    // Enter: the field is cleared and the text stands in the input colour (cyan).
    t.send("\r");
    ASSERT_TRUE(t.wait_for_text("[done]")) << t.describe();
    EXPECT_EQ(field_text(t), "a-bcX?");
    for (int c = col; c < col + width; ++c) {
        EXPECT_EQ(t.fg(c, row), 3) << "column " << c;
        EXPECT_EQ(t.bg(c, row), 0) << "column " << c;
    }
    // The menu's screen shows the name the node now has.
    t.send(" ");
    ASSERT_TRUE(gone(t, "[done]")) << t.describe();
    ASSERT_TRUE(at_menu(t, "SysOp >")) << t.describe();
    EXPECT_EQ(field_text(t).substr(0, 6), "a-bcX?");
}

// The field in columns 41 to 80 of the bottom row: drawn, edited and
// cleared without a character wrapping onto a next row, so the screen does
// not scroll under it and the finished text stands where it was typed.
TEST_F(InputField, AFieldEndingInTheLastColumnOfTheBottomRow)
{
    Terminal& t = start_node({"-ANSI"});
    log_in(t);
    t.send("S\r");
    ASSERT_TRUE(at_menu(t, "SysOp >")) << t.describe();
    t.send("F\r");
    ASSERT_TRUE(settle([&] { return t.cursor() == std::make_pair(44, 24); })) << t.describe();
    const int screen_row = row_of(t, "Running the board");
    ASSERT_GT(screen_row, 0) << t.describe();
    auto field = [&](int r) {
        std::string s;
        for (int c = 41; c <= 80; ++c)
            s += t.cell_text(c, r);
        return s;
    };
    EXPECT_EQ(field(24), padded("bcd", 40));
    t.send("\x1b[Hxy");
    ASSERT_TRUE(settle([&] { return field(24) == padded("xybcd", 40) && t.cursor() == std::make_pair(43, 24); }))
        << t.describe();
    EXPECT_EQ(row_of(t, "Running the board"), screen_row) << "the screen did not scroll";

    // Enter, then the pause's line ends before and after its text: two
    // scrolls, and no more.
    t.send("\r");
    ASSERT_TRUE(t.wait_for_text("[done]")) << t.describe();
    EXPECT_EQ(row_of(t, "[done]"), 23) << t.describe();
    EXPECT_EQ(field(22), padded("xybcd", 40)) << t.describe();
    for (int c = 41; c <= 45; ++c)
        EXPECT_EQ(t.fg(c, 22), 3) << "column " << c;  // the input colour
    EXPECT_EQ(row_of(t, "Running the board"), screen_row - 2) << t.describe();
}

// The goodbye question: a two-choice bar for a caller with ANSI, a letter
// answer for a caller without an emulation.
using InputYesNo = BoardTest;

TEST_F(InputYesNo, TheBarTurnsWithSpaceAndArrowsAndAnswersWithEnterOrALetter)
{
    Terminal& t = start_node({"-ANSI"});
    log_in(t);
    const std::string question = "Are you sure you want to log off?";
    int row = 0, bar = 0;  // the bar's first column
    auto ask = [&] {
        t.send("G\r");
        ASSERT_TRUE(t.wait_for_text(question)) << t.describe();
        row = row_of(t, question);
        ASSERT_TRUE(settle([&] { return t.row_text(row) == question + "  Yes  No"; })) << t.describe();
        bar = static_cast<int>(question.size()) + 2;
    };
    // Yes is cells bar..bar+4, No bar+5..bar+8; the answer in the command
    // colour (white), the other in the regular colour (light grey).
    auto shows = [&](bool yes) {
        return settle([&] {
            for (int c = bar; c < bar + 9; ++c)
                if (t.fg(c, row) != ((c < bar + 5) == yes ? 15 : 7) || t.bg(c, row) != 0)
                    return false;
            return t.cursor() == std::make_pair(bar, row);
        });
    };

    ask();
    EXPECT_TRUE(shows(false)) << t.describe();
    t.send(keys::right);
    EXPECT_TRUE(shows(true)) << t.describe();
    t.send(" ");
    EXPECT_TRUE(shows(false)) << t.describe();
    t.send("\x1bOD");  // Left from PuTTY's application cursor keys
    EXPECT_TRUE(shows(true)) << t.describe();
    // N answers at once: still here.
    t.send("n");
    ASSERT_TRUE(gone(t, question)) << t.describe();
    ASSERT_TRUE(at_menu(t, "Main >")) << t.describe();

    ask();
    EXPECT_TRUE(shows(false)) << t.describe();
    t.send(" ");
    EXPECT_TRUE(shows(true)) << t.describe();
    t.send("\r");
    EXPECT_EQ(t.wait_for_exit(), 0) << t.describe();
}

TEST_F(InputYesNo, ACallerWithoutEmulationAnswersWithALetter)
{
    // No emulation on the command line: the node starts without one.
    Terminal& t = start_node({});
    log_in(t);
    t.send("G\r");
    ASSERT_TRUE(t.wait_for_text("Are you sure you want to log off? (y/N):")) << t.describe();
    t.send("n");
    ASSERT_TRUE(gone(t, "Are you sure")) << t.describe();
    ASSERT_TRUE(at_menu(t, "Main >")) << t.describe();
    // The answer was written out before the menu's screen came back.
    EXPECT_NE(t.output().find("Are you sure you want to log off? (y/N): No\r\n"), std::string::npos);
    t.send("G\r");
    ASSERT_TRUE(settle([&] { return t.row_text(last_row(t)) == "Are you sure you want to log off? (y/N):"; }))
        << t.describe();
    t.send("Y");
    EXPECT_EQ(t.wait_for_exit(), 0) << t.describe();
    EXPECT_NE(t.output().find("(y/N): Yes\r\n"), std::string::npos) << t.describe();

    // A question whose default is yes: Enter takes the default.
    Terminal& n = start_node({});
    ASSERT_TRUE(at_menu(n, "Start >")) << n.describe();
    n.send("A\r");
    ASSERT_TRUE(n.wait_for_text("handle")) << n.describe();
    n.send("Newbie\r");
    ASSERT_TRUE(n.wait_for_text("Newbie is your current login ID, is this correct: (Y/n):")) << n.describe();
    n.send("\r");
    ASSERT_TRUE(n.wait_for_text("is this correct: (Y/n): Yes")) << n.describe();
    ASSERT_TRUE(n.wait_for_text("assword")) << n.describe();
}

TEST_F(InputYesNo, AnArrowAtTheLetterQuestionIsNoAnswerAndLeavesNothingBehind)
{
    Terminal& t = start_node({});
    log_in(t);
    Caller c(t);
    ASSERT_TRUE(c.answer("G\r", "(y/N):")) << t.describe();
    // Down is any other key: the default (stay), and its scan code (P, the
    // page) does not wait at the menu prompt.
    ASSERT_TRUE(c.answer(keys::down, main_prompt)) << t.describe();
    ASSERT_TRUE(c.answer("W\r", "Press a key")) << t.describe();
    EXPECT_EQ(c.count("Reason"), 0u);
}

// The handle a new caller types is shown in the question as typed: its
// codes do not reach the terminal (|EC would send a raw ESC, and the text
// after it would clear the screen).
TEST_F(InputYesNo, TheHandleInTheApplyQuestionIsShownAsText)
{
    Terminal& t = start_node({"-ANSI"});
    ASSERT_TRUE(at_menu(t, "Start >")) << t.describe();
    Caller c(t);
    ASSERT_TRUE(c.answer("A\r", "Choose a handle")) << t.describe();
    ASSERT_TRUE(c.answer("Wren|EC[2J\r", "is this correct")) << t.describe();
    EXPECT_TRUE(settle([&] { return row_of(t, "Wren[2J is your current login ID, is this correct:") > 0; }))
        << t.describe();
    EXPECT_GT(row_of(t, "Choose a handle"), 0) << "the screen was not cleared\n" << t.describe();
}

// The sample board's lightbar menu, with a lightbar file of the test's own:
// four choices whose colours differ from line to line (the last line's
// count for all) and one placed with "*" right after its neighbour.
class InputBar : public BoardTest {
protected:
    void SetUp() override
    {
        BoardTest::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        std::ofstream(board().file("menudata/mainbar.bar")) << "; a bar for the test\r\n"
                                                               "10,10,15,1,7,0,W,Who's on-line\r\n"
                                                               "10,11,15,1,7,0,N,Board news\r\n"
                                                               "*,11,15,1,7,0,X,Expert mode\r\n"
                                                               "49,12,14,4,11,0,B,Plain menu\r\n";
    }

    struct Choice {
        int col, row;
        std::string text;
    };
    const std::vector<Choice> choices = {
        {10, 10, " Who's on-line "}, {10, 11, " Board news "}, {22, 11, " Expert mode "}, {49, 12, " Plain menu "}};

    // One letter per choice: H highlighted (yellow on red), n normal (light
    // cyan on black), ? anything else.
    std::string bar(Terminal& t)
    {
        std::string s;
        for (const Choice& c : choices) {
            char state = 0;
            for (int i = 0; i < static_cast<int>(c.text.size()); ++i) {
                int x = c.col + i;
                char here = t.cell_text(x, c.row) != std::string(1, c.text[static_cast<std::size_t>(i)]) ? '?'
                            : t.fg(x, c.row) == 14 && t.bg(x, c.row) == 4                                ? 'H'
                            : t.fg(x, c.row) == 11 && t.bg(x, c.row) == 0                                ? 'n'
                                                                                                          : '?';
                state = state == 0 || state == here ? here : '?';
            }
            s += state;
        }
        return s;
    }
};

TEST_F(InputBar, ArrowsMoveAndWrapEnterOrALetterChooses)
{
    Terminal& t = start_node({"-ANSI"});
    log_in(t);
    t.send("B\r");
    ASSERT_TRUE(t.wait_for_text("Arrows move")) << t.describe();
    EXPECT_TRUE(settle([&] { return bar(t) == "Hnnn"; })) << bar(t) << "\n" << t.describe();

    struct Move {
        const char* name;
        std::string keys;
        const char* bar;
    };
    const std::vector<Move> moves = {
        {"xterm Down", "\x1b[B", "nHnn"},
        {"xterm Right", "\x1b[C", "nnHn"},
        {"Down, application cursor keys", "\x1bOB", "nnnH"},
        {"Down from the last wraps", "\x1b[B", "Hnnn"},
        {"Up from the first wraps", "\x1b[A", "nnnH"},
        {"xterm Left", "\x1b[D", "nnHn"},
        {"Up, application cursor keys", "\x1bOA", "nHnn"},
    };
    for (const Move& m : moves) {
        SCOPED_TRACE(m.name);
        t.send(m.keys);
        ASSERT_TRUE(settle([&] { return bar(t) == m.bar; })) << bar(t) << "\n" << t.describe();
    }
    // Enter chooses the highlighted news.
    t.send("\r");
    ASSERT_TRUE(t.wait_for_text("The roost is open.")) << t.describe();
    t.send(" ");
    ASSERT_TRUE(gone(t, "The roost is open.")) << t.describe();
    EXPECT_TRUE(settle([&] { return bar(t) == "Hnnn"; })) << bar(t) << "\n" << t.describe();
    // A choice's key chooses it directly: the plain main menu.
    t.send("b");
    ASSERT_TRUE(at_menu(t, "Main >")) << t.describe();
    EXPECT_EQ(row_of(t, "Arrows move"), 0) << t.describe();
}

// Changing the password from the main menu, and the page to the SysOp.
using ServiceMenu = BoardTest;

TEST_F(ServiceMenu, ChangePasswordRefusesShortWrongAndMismatchedThenChanges)
{
    Terminal& t = start_node({"-ANSI"});
    log_in(t);
    struct Attempt {
        const char* name;
        std::vector<std::string> answers;  // to the prompts, in turn
        const char* outcome;
    };
    const std::vector<Attempt> attempts = {
        {"wrong current password", {"Gull"}, "Wrong password!"},
        {"too short", {"Quill", "abc"}, "No change."},
        {"confirmation differs", {"Quill", "Tern42", "Tern43"}, "The passwords don't match. Nothing was changed."},
        {"too long to confirm", {"Quill", "Cormorants1", "Cormorants1"},
         "The passwords don't match. Nothing was changed."},
        {"changed", {"quill", "Tern42", "tern42"}, "Password changed."},
    };
    const char* prompts[] = {"Password:", "Enter new password:", "Type it again to confirm:"};
    for (const Attempt& a : attempts) {
        SCOPED_TRACE(a.name);
        t.send("C\r");
        for (std::size_t i = 0; i < a.answers.size(); ++i) {
            ASSERT_TRUE(t.wait_for_text(prompts[i])) << t.describe();
            t.send(a.answers[i] + "\r");
        }
        ASSERT_TRUE(t.wait_for_text(a.outcome)) << t.describe();
        press_a_key(t);
    }
    // Nothing typed at a password prompt was shown.
    EXPECT_EQ(t.output().find("Tern"), std::string::npos);
    t.send("G\r");
    ASSERT_TRUE(t.wait_for_text("Are you sure")) << t.describe();
    t.send("y");
    ASSERT_EQ(t.wait_for_exit(), 0) << t.describe();

    // The next call: the old password no longer lets the SysOp in, the new one does.
    Terminal& again = start_node({"-ANSI"});
    ASSERT_TRUE(at_menu(again, "Start >")) << again.describe();
    again.send("L\r");
    ASSERT_TRUE(again.wait_for_text("Handle or user number:")) << again.describe();
    again.send("SysOp\r");
    ASSERT_TRUE(again.wait_for_text("Password:")) << again.describe();
    again.send("Quill\r");
    ASSERT_TRUE(again.wait_for_text("That did not work")) << again.describe();
    again.send(" ");
    ASSERT_TRUE(gone(again, "That did not work")) << again.describe();
    log_in(again, "TERN42");
}

TEST_F(ServiceMenu, AKeyPressedWhilePagingStopsTheDots)
{
    Terminal& t = start_node({"-ANSI"});
    log_in(t);
    t.send("P\r");
    ASSERT_TRUE(t.wait_for_text("Reason:")) << t.describe();
    t.send("need a hand\r");
    ASSERT_TRUE(t.wait_for_text("Paging SysOp.")) << t.describe();
    t.send("x");
    // The key ends the page and is taken by the pause after it: straight
    // back to the menu.
    ASSERT_TRUE(gone(t, "Paging SysOp")) << t.describe();
    ASSERT_TRUE(at_menu(t, "Main >")) << t.describe();
    const std::string& out = t.output();
    std::size_t at = out.find("Paging SysOp");
    ASSERT_NE(at, std::string::npos);
    at += std::string_view("Paging SysOp").size();
    std::size_t dots = out.find_first_not_of('.', at) - at;
    // The key is seen after the dot that follows it; without it there are 15.
    EXPECT_GE(dots, 1u);
    EXPECT_LE(dots, 2u);

    // The reason reached the node as typed.
    t.send("Y\r");
    ASSERT_TRUE(t.wait_for_text("The reason the last page gave:")) << t.describe();
    EXPECT_TRUE(t.wait_for_text("need a hand")) << t.describe();
    press_a_key(t);
}
