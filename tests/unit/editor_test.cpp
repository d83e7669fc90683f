// The full-screen message editor driven by keys on the capture console: the
// key table, word wrap and reformat, the status line and scrolling, the slash
// commands, quoting, the signature, the 201-line limits, and the posting and
// editing forms.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/cnfgrec.h"
#include "core/recfile.h"
#include "core/vars.h"
#include "msgbase/editor.h"
#include "msgbase/messages.h"
#include "msgbase/storage.h"
#include "multinode/nodes.h"
#include "platform/console.h"
#include "platform/keys.h"
#include "term/output.h"
#include "term/pipes.h"
#include "tests/unit/capture_session.h"
#include "tests/unit/temp_dir.h"

using namespace std::string_literals;
namespace fs = std::filesystem;

namespace {

// Special keys as the platform hands them over.
const std::string UP = "\0H"s, DOWN = "\0P"s, LEFT = "\0K"s, RIGHT = "\0M"s, HOME = "\0G"s, END = "\0O"s,
                  PGUP = "\0I"s, PGDN = "\0Q"s, DEL = "\0S"s, INS = "\0R"s, F1 = "\0;"s, F10 = "\0D"s;
// To the end of a short text, a new last line, and /S there.
const std::string SAVE = "\x03\x17\r/s\r";

// Gives n copies of s in a row; n of 0 or less gives an empty string.
std::string rep(const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// Builds lines of an exact width: x(78) is 78 letters a without a space, so a wrap finds no place
// to break and has to split the run itself.
std::string x(int n, char c = 'a') { return std::string(static_cast<std::size_t>(n), c); }

// The title line a quote by Ann Reed starts with. It belongs to the default author of set_quote: a
// test that passes another name has to build its own title, as QuoteAuthorsAndIncludes does.
const std::string QUOTE_TITLE = "|IS\xC4\xC4|IN=|ST]|PR Quoting Ann Reed |ST[|IN=|IS\xC4\xC4|RE";

// Runs the editor without a person at the keys: set_text fills the text, edit queues the keys and
// calls message_editor, and body() and row() read back the text and the screen. The queued keys
// must themselves end the editor, by saving or abandoning, as no more can come once it runs.
class Editor : public ::testing::Test {
protected:
    SessionRecords records_;

    void SetUp() override
    {
        start_capture_session();
        setup_config_in(dir_.path());
        // Help puts its edithelp file into MENUDIR, and the posting form stores messages under
        // MSGDIR, so both must exist before a test begins.
        fs::create_directories(CNF->MENUDIR.str());
        fs::create_directories(CNF->MSGDIR.str());
        UREC->HANDLE = "Ann Reed";
        // The five colors all differ, so an attribute on the screen tells which setting drew it: 7
        // is text, 0x1F the status line's words, 9 its box.
        UREC->REGULARCOLOR = 7;
        UREC->CMDCOLOR = 0x1F;
        UREC->BOXCOLOR = 9;
        UREC->INPUTCOLOR = 11;
        UREC->PROMPTCOLOR = 3;
        TIMELEFT = 60;
        MYSTR->EDITCMD = "Save, Abort, Quote, Continue: ";
        MYSTR->HITAKEY = "[Press any key]";
        // Takes the place of the author's name in a quote's title when QHDR.ANON is set.
        MYSTR->ANONYMOUSSTR = "Anonymous";
        // A test that gives too few keys would otherwise end the process
        // quietly with exit code 0, as a hang-up does.
        set_hangup_handler([] {
            // Ends the whole test program, not just this test. stderr is not buffered, so the
            // message is out before abort.
            std::fputs("the editor waited for a key the test did not give\n", stderr);
            std::abort();
        });
        // The quoted message lives in the globals QHDR and QMSG, which outlast a test; a quote set
        // by one test must not show up in the next.
        clear_quote();
    }
    void TearDown() override
    {
        // The handler is set for the whole process, so it has to be taken back before tests of
        // other fixtures run.
        set_hangup_handler(nullptr);
        console_close();
    }

    void set_text(const std::vector<std::string>& lines)
    {
        *text_ = MSGTXT{};
        for (std::size_t i = 0; i < lines.size(); ++i)
            text_->TEXT[i] = lines[i];
        text_->NUMLINES = static_cast<std::int16_t>(lines.size());
    }
    bool edit(const std::string& keys)
    {
        // All keys are queued before the editor starts, since it returns only at the end. The
        // result is true for a saved text and false for an empty, abandoned or refused one.
        console_push_keys(keys);
        return message_editor(*text_, header_);
    }
    // Lines 1..NUMLINES without the empty lines at the end.
    std::vector<std::string> body() const
    {
        std::vector<std::string> v;
        for (int i = 0; i < text_->NUMLINES; ++i)
            v.push_back(text_->TEXT[i].str());
        // SAVE opens a new last line to type /S on, and that line stays in the text as an empty
        // one. Dropping it lets a test name just the lines it cares about; where NUMLINES itself
        // matters, tests read it directly.
        while (!v.empty() && v.back().empty())
            v.pop_back();
        return v;
    }
    static std::string row(int r)
    {
        std::string s = con_row_text(r);
        // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole row is
        // erased and the result is "".
        s.erase(s.find_last_not_of(' ') + 1);
        return s;
    }
    // Fills the globals the editor's /Q reads. An empty list leaves NUMLINES at 0, which means
    // there is nothing to quote.
    void set_quote(const std::vector<std::string>& lines, const std::string& from = "Ann Reed", bool anon = false)
    {
        QHDR = MSGHDR{};
        QHDR.FROM = from;
        QHDR.ANON = anon;
        QMSG = MSGTXT{};
        for (std::size_t i = 0; i < lines.size(); ++i)
            QMSG.TEXT[i] = lines[i];
        QMSG.NUMLINES = static_cast<std::int16_t>(lines.size());
    }
    static std::vector<std::string> numbered(const char* prefix, int first, int last)
    {
        // Both ends count: numbered("L", 1, 3) gives L1, L2, L3. When first is above last the list
        // is empty.
        std::vector<std::string> v;
        for (int i = first; i <= last; ++i)
            v.push_back(prefix + std::to_string(i));
        return v;
    }

    TempDir dir_;
    std::unique_ptr<MSGTXT> text_ = std::make_unique<MSGTXT>();
    // Goes to message_editor with the text; its TITLE and ANON can keep the signature off.
    MSGHDR header_{};
};

// Typed text fits 78 characters to a line. In "wrap at the last space" 69 + 1 + 8 fill the line,
// so the c typed next moves the whole last word down. Joining follows the same limit: 40 and 38
// become one line, while 40 and 40 stay apart. A tab may reach 79: 71 + 8 is taken, 75 + 8 is not.
TEST_F(Editor, Keys)
{
    struct Case {
        const char* name;
        std::vector<std::string> start;
        // SAVE is added to these, so they may leave the cursor on any line of the short text. Tab
        // stops are at columns 1, 9, 17 and so on: from column 8 a tab adds one space, from column
        // 1 eight.
        std::string keys;
        // Compared with body(), so empty lines at the end don't count: "delete" takes a, b and c
        // away with three different keys and expects an empty list.
        std::vector<std::string> result;
    } cases[] = {
        {"typing", {}, "hello", {"hello"}},
        {"insert at home", {"abc"}, HOME + "X", {"Xabc"}},
        {"overstrike", {"abc"}, "\x16" + HOME + "XY", {"XYc"}},
        {"insert key", {"abc"}, INS + HOME + "X" + INS + "Y", {"XYbc"}},
        {"slash in text", {}, "a/b", {"a/b"}},
        {"79 without a space", {}, x(79) + "Z", {x(78), "aZ"}},
        {"wrap at the last space", {x(69) + " " + x(8, 'b')}, END + "cZ", {x(69), x(8, 'b') + "cZ"}},
        {"wrap pushes text down", {x(69) + " " + x(8, 'b'), "next"}, END + "c", {x(69), x(8, 'b') + "c", "next"}},
        {"wrap into an empty line", {x(70) + " " + x(7, 'b'), "", "next"}, END + "c", {x(70), x(7, 'b') + "c", "next"}},
        {"full line not at end", {x(78)}, HOME + "Z", {x(78)}},
        {"enter mid-line", {"hello world"}, RIGHT + RIGHT + "\rX", {"hello world", "X"}},
        {"enter onto a line", {"abc", "def"}, "\rX", {"abc", "Xdef"}},
        {"join", {"abc", "def"}, "\x0a", {"abcdef"}},
        {"join of 40 and 40", {x(40), x(40, 'b')}, "\x0a", {x(40), x(40, 'b')}},
        {"join of 40 and 38", {x(40), x(38, 'b')}, "\x0a", {x(40) + x(38, 'b')}},
        {"ctrl-y", {"one", "two", "three"}, DOWN + "\x19", {"one", "three"}},
        {"ctrl-y last line", {"one", "two"}, DOWN + "\x19X", {"Xone"}},
        {"ctrl-n", {"one", "two"}, DOWN + "\x0eX", {"one", "X", "two"}},
        {"ctrl-t word", {"hello big world"}, rep(RIGHT, 6) + "\x14", {"hello world"}},
        {"ctrl-t mid-word", {"hello big world"}, RIGHT + RIGHT + "\x14", {"hebig world"}},
        {"ctrl-t last word", {"hello world"}, rep(RIGHT, 6) + "\x14X", {"hello X"}},
        {"ctrl-p", {"hello world"}, rep(RIGHT, 5) + "\x10", {"hello"}},
        {"tab at column 1", {}, "\tX", {x(8, ' ') + "X"}},
        {"tab at column 8", {"abcdefg"}, END + "\tX", {"abcdefg X"}},
        {"tab in a line", {"ab"}, RIGHT + "\t", {"a" + x(7, ' ') + "b"}},
        {"tab to column 80", {x(72)}, END + "\tX", {x(72) + "X"}},
        {"tab past 79 characters", {x(75)}, HOME + "\tX", {"X" + x(75)}},
        {"tab to 79 characters", {x(71)}, HOME + "\tX", {x(8, ' ') + x(71)}},  // then full
        {"backspace", {"abc"}, END + "\b", {"ab"}},
        {"backspace at column 1", {"abc", "def"}, DOWN + "\bX", {"abc", "Xdef"}},
        {"backspace on an empty line", {"abc", "", "def"}, DOWN + "\bX", {"abcX", "def"}},
        {"backspace on empty line 1", {"", "def"}, "\bX", {"Xdef"}},
        {"delete", {"abc"}, DEL + "\x07" + "\x7f", {}},
        {"delete at the end", {"abc", "def"}, END + DEL + "X", {"abcX", "def"}},
        {"delete on an empty line", {"abc", "", "def"}, DOWN + DEL + "X", {"abc", "Xdef"}},
        {"delete the last empty line", {"abc", ""}, DOWN + DEL + "X", {"Xabc"}},
        {"word left", {"one two three"}, END + "\x01X", {"one two Xthree"}},
        {"word right", {"one two three"}, "\x06X", {"one Xtwo three"}},
        {"word right across lines", {"ab", "cd"}, END + "\x06X", {"ab", "Xcd"}},
        {"word left across lines", {"ab cd", "ef"}, DOWN + "\x01X", {"ab Xcd", "ef"}},
        {"left at column 1", {"ab", "cd"}, DOWN + LEFT + "X", {"abX", "cd"}},
        {"right at the end", {"ab", "cd"}, END + RIGHT + "X", {"ab", "Xcd"}},
        {"up on line 1", {"ab"}, UP + "X", {"Xab"}},
        {"home and end", {"abc"}, END + "X" + HOME + "Y" + "\x17Z" + "\x11W", {"WYabcXZ"}},
        {"ctrl-d, ctrl-s, ctrl-e, ctrl-x", {"abc", "def"}, "\x04\x04\x13X\x18Y\x05Z", {"aXbZc", "deYf"}},
        {"trailing spaces go", {"ab   ", "cd"}, DOWN + UP + END + "X", {"abX", "cd"}},
        {"column kept, within the line", {"abcdef", "xy"}, END + DOWN + "X", {"abcdef", "xyX"}},
        {"control bytes", {}, "a\x0b\x1c\x1d\x1e\x1f\x1b" "b", {"ab"}},
        {"special keys", {}, "a" + F10 + "\0\x85"s + "b", {"ab"}},
        {"reformat",
         {"one two", "three. four", "five", "", "next"},
         "\x02",
         {"one two three.  four five", "", "", "", "next"}},
        {"reformat fills to 78", {x(40), x(30, 'b'), x(10, 'c')}, "\x02", {x(40) + " " + x(30, 'b'), x(10, 'c')}},
    };
    for (const Case& c : cases) {
        set_text(c.start);
        CONCLEAR();
        edit(c.keys + SAVE);
        EXPECT_EQ(body(), c.result) << c.name;
    }
}

// A paragraph that needs more lines after filling (two spaces after every
// sentence) moves the text below down instead of writing over it.
TEST_F(Editor, ReformatThatGrowsKeepsTheTextBelow)
{
    std::string para = rep("Hi. ", 19) + "Hi";  // 78 characters, one space after each sentence
    set_text({para, "", "keep"});
    edit("\x02" + SAVE);
    EXPECT_EQ(body(), (std::vector<std::string>{"Hi." + rep("  Hi.", 15), "Hi.  Hi.  Hi.  Hi", "", "keep"}));
}

TEST_F(Editor, ScreenAndStatusLine)
{
    set_text({"first |01line", "second"});
    // The modes are switched after the screen is drawn, so the status line is updated field by
    // field here. DOWN comes from column 15 to a line of 6 characters and stops behind its end,
    // which is why Y lands after "second".
    edit(END + "X" + "\x16\x0f" + DOWN + "Y" + SAVE);

    // The 80 columns of the status line with the mode and the signature fields blank. String
    // offsets count from 0 and screen columns from 1, so the mode at offset 33 starts in column
    // 34, and the signature state at offset 55 in column 56.
    std::string status = "\xDC\xB3 Corvantis Pro \xB3 /? For Help \xB3" + x(12, ' ') + "\xB3 AutoSig:    \xB3" +
                         x(19, ' ') + "\xB3 ";
    std::string expect = status;
    expect.replace(33, 10, "Overstrike");
    expect.replace(55, 3, "Off");
    EXPECT_EQ(con_row_text(1), expect);
    // con_attr_at takes the column first, then the row.
    EXPECT_EQ(con_attr_at(1, 1), 9);
    EXPECT_EQ(con_attr_at(2, 1), 0x1F);
    EXPECT_EQ(con_attr_at(34, 1), 0x1F);
    EXPECT_EQ(con_row_text(2), x(78, '\xDF') + "  ");
    EXPECT_EQ(con_attr_at(1, 2), 9);
    // Text lines as they are: pipe codes shown, not expanded.
    EXPECT_EQ(row(3), "first |01lineX");
    EXPECT_EQ(row(4), "secondY");
    EXPECT_EQ(con_attr_at(1, 3), 7);
    // SAVE typed its slash command on this row; nothing of it may stay on the screen.
    EXPECT_EQ(row(5), "");

    // Drawn afresh, the modes read the other way.
    set_text({});
    // Ctrl-L draws the whole screen again, and that drawing spells the mode "OverStrike" where the
    // switch itself writes "Overstrike"; both spellings are checked. The literal is split because
    // "\x0ca" would be read as one hex escape.
    edit("\x16\x0c" "a" + SAVE);
    expect = status;
    expect.replace(33, 10, "OverStrike");
    expect.replace(55, 3, "On ");
    EXPECT_EQ(con_row_text(1), expect);
    set_text({});
    edit("\x16\x16" "a" + SAVE);
    // One character longer than "OverStrike", so the replacement covers all of the earlier word.
    expect.replace(33, 11, "Insert     ");
    EXPECT_EQ(con_row_text(1), expect);
}

TEST_F(Editor, ScrollingAndPages)
{
    // Leaves the rows above the cursor and its own as they are: an empty
    // line below the cursor, and /S there.
    const std::string save_below = DOWN + "\x0e/s\r";

    set_text(numbered("L", 1, 50));
    // Down past row 24: the current line becomes the second text row.
    edit(rep(DOWN, 22) + "X" + save_below);
    EXPECT_EQ(row(3), "L22");
    EXPECT_EQ(row(4), "XL23");

    set_text(numbered("L", 1, 50));
    // Back above the first row: the current line is shown on text row 21.
    edit(rep(DOWN, 22) + UP + UP + "X" + save_below);
    EXPECT_EQ(row(3), "L1");
    EXPECT_EQ(row(23), "XL21");
    EXPECT_EQ(body()[20], "XL21");

    struct Case {
        const char* name;
        std::string keys;
        int top_line;     // shown on row 3
        int marked_line;  // where X went
    } cases[] = {
        {"page down", PGDN, 19, 19},
        {"ctrl-c twice", "\x03\x03", 37, 37},
        {"page down stops at the last line", rep(PGDN, 3), 30, 50},
        {"page down on the last line", rep(PGDN, 4), 30, 50},
        {"page up on line 1", PGUP, 1, 1},
        {"page up after page down", PGDN + PGDN + "\x12", 19, 19},
        {"page up not above line 1", rep(DOWN, 5) + PGUP, 1, 1},
    };
    for (const Case& c : cases) {
        set_text(numbered("L", 1, 50));
        edit(c.keys + "X" + save_below);
        std::string marked = "XL" + std::to_string(c.marked_line);
        std::string top = "L" + std::to_string(c.top_line);
        // When the cursor's line is also the top one, row 3 shows it with the X already typed in.
        EXPECT_EQ(row(3), c.top_line == c.marked_line ? marked : top) << c.name;
        EXPECT_EQ(row(c.marked_line - c.top_line + 3), marked) << c.name;
        EXPECT_EQ(body()[static_cast<std::size_t>(c.marked_line - 1)], marked) << c.name;
    }
}

// The console scrolls the whole screen when the last cell of row 24 is
// written: a line of 80 characters on that row shows 79.
TEST_F(Editor, LastScreenCellNeverScrolls)
{
    std::vector<std::string> lines = numbered("L", 1, 21);
    lines.push_back(x(80, 'x'));
    set_text(lines);
    edit("\x1a" "y");
    // One scroll of the console would push the status line off row 1 and move L2 up from row 4.
    EXPECT_EQ(con_row_text(1).substr(0, 16), "\xDC\xB3 Corvantis Pro");
    EXPECT_EQ(row(4), "L2");
    EXPECT_EQ(con_row_text(24), x(79, 'x') + " ");

    // Typing at its end wraps the character alone; the line then stands
    // on row 3, where all 80 fit.
    set_text(lines);
    edit(rep(DOWN, 21) + END + "y" + DOWN + "\x0e/s\r");
    EXPECT_EQ(con_row_text(1).substr(0, 16), "\xDC\xB3 Corvantis Pro");
    EXPECT_EQ(con_row_text(3), x(80, 'x'));
    EXPECT_EQ(row(4), "y");
    ASSERT_EQ(body().size(), 23u);
    EXPECT_EQ(body()[21], x(80, 'x'));
    EXPECT_EQ(body()[22], "y");

    // A tab makes a line of 79 characters on row 24.
    lines.front() = "";
    lines.back() = x(71);
    set_text(lines);
    edit(rep(DOWN, 21) + "\t" + rep(UP, 21) + "/s\r");
    EXPECT_EQ(con_row_text(1).substr(0, 16), "\xDC\xB3 Corvantis Pro");
    EXPECT_EQ(row(4), "L2");
    // 8 spaces from the tab and 71 letters are 79 characters; the last cell of the row stays
    // blank.
    EXPECT_EQ(con_row_text(24), x(8, ' ') + x(71) + " ");
}

TEST_F(Editor, SaveRules)
{
    // Spaces alone don't make a text worth saving: the second case types two of them and is still
    // refused.
    struct Case {
        const char* name;
        std::vector<std::string> start;
        std::string keys;
        bool saved;
    } cases[] = {
        {"empty text", {}, "/s\r", false},
        {"only empty lines", {}, "\r\r  \r/S\r", false},
        {"text", {}, "hi\r/s\r", true},
        {"continue, then save", {}, "/c\r/\rhi\r/s\r", true},
        {"any other answer continues", {}, "/x\rhi\r/s\r", true},
    };
    for (const Case& c : cases) {
        set_text(c.start);
        EXPECT_EQ(edit(c.keys), c.saved) << c.name;
    }
    // The last case answered /x, and neither the slash nor the answer is left in the text.
    EXPECT_EQ(body(), std::vector<std::string>{"hi"});

    // With hot keys the answer is one key.
    UREC->MENUTYPE = 1;
    set_text({});
    // No Enter follows the s; waiting for one would run out of keys and end in the hang-up
    // handler.
    EXPECT_TRUE(edit("hi\r/s"));
}

// Page pauses are off while the editor runs and come back after it, also
// for a caller who hangs up in the middle: the hang-up saves the user record.
TEST_F(Editor, PagePausesComeBack)
{
    // MOREPROMPTS is the number of a bit in CONFIG, not a mask.
    UREC->CONFIG = 1u << MOREPROMPTS;
    set_text({});
    EXPECT_TRUE(edit("hi\r/s\r"));
    EXPECT_EQ(std::uint32_t{UREC->CONFIG}, 1u << MOREPROMPTS);

    // The hang-up has to happen in a child process, since its handler ends the process. The exit
    // code carries the answer: 40 for the setting restored, 41 for not restored, 42 when the
    // editor returned without a hang-up.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // _exit leaves at once, so the child neither runs the test program's exit handlers nor
        // writes out buffers it copied from the parent.
        set_hangup_handler([] { _exit(UREC->CONFIG == (1u << MOREPROMPTS) ? 40 : 41); });
        console_push_keys("typed, then gone");
        message_editor(*text_, header_);
        _exit(42);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // False when a signal ended the child, in which case there is no exit code to compare.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 40);
}

TEST_F(Editor, Abandon)
{
    set_text({"keep me"});
    // Ctrl-Z asks before it abandons, and n goes on with the text; /A asks the same, and y empties
    // the text.
    EXPECT_FALSE(edit("\x1a" "n" "X" "\r/a\r" "y"));
    EXPECT_EQ(int{text_->NUMLINES}, 0);
    EXPECT_EQ(text_->TEXT[0].size(), 0u);

    // "No" goes on editing where the cursor was.
    set_text({"keep me"});
    // Y appears on the line where /a was typed, so the command left that line empty and the cursor
    // on it.
    EXPECT_TRUE(edit("\x1a" "n" "X" "\r/a\r" "n" "Y" + SAVE));
    EXPECT_EQ(body(), (std::vector<std::string>{"Xkeep me", "Y"}));
}

TEST_F(Editor, Signature)
{
    // An empty last line is used up by the signature's first line. In the second case Ctrl-N puts
    // the empty line above "hi", so the signature goes below the text and the empty line stays.
    // Without a signature the line of /s remains, hence the "" at the end of those results.
    struct Case {
        const char* name;
        const char* title;
        bool anon;
        // How many lines of the signature are used. There are five, so 9 counts as 5.
        int length;
        std::string keys;
        std::vector<std::string> result;  // lines 1..NUMLINES
    } cases[] = {
        {"appended for the empty last line", "Hello", false, 2, "hi\r/s\r", {"hi", "-- Ann", "Reed"}},
        {"after a last line of text", "Hello", false, 2, "hi\x0e/s\r", {"", "hi", "-- Ann", "Reed"}},
        {"switched off", "Hello", false, 2, "\x0fhi\r/s\r", {"hi", ""}},
        {"switched off and on", "Hello", false, 2, "\x0f\x0fhi\r/s\r", {"hi", "-- Ann", "Reed"}},
        {"hidden", "(HideMySig)", false, 2, "hi\r/s\r", {"hi", ""}},
        {"anonymous", "Hello", true, 2, "hi\r/s\r", {"hi", ""}},
        {"none", "Hello", false, 0, "hi\r/s\r", {"hi", ""}},
        {"length above 5", "Hello", false, 9, "hi\r/s\r", {"hi", "-- Ann", "Reed", "s3", "s4", "s5"}},
    };
    const char* sig[] = {"-- Ann", "Reed", "s3", "s4", "s5"};
    for (int i = 0; i < 5; ++i)
        UREC->AUTOSIG.LINE[i] = sig[i];
    for (const Case& c : cases) {
        header_.TITLE = c.title;
        header_.ANON = c.anon;
        UREC->AUTOSIG.LENGTH = static_cast<std::uint8_t>(c.length);
        set_text({});
        EXPECT_TRUE(edit(c.keys)) << c.name;
        // Not body(), because here an empty line at the end is part of the result.
        std::vector<std::string> all;
        for (int i = 0; i < text_->NUMLINES; ++i)
            all.push_back(text_->TEXT[i].str());
        EXPECT_EQ(all, c.result) << c.name;
    }

    // Near 201 lines the signature is cut.
    header_ = MSGHDR{};
    UREC->AUTOSIG.LENGTH = 3;
    std::vector<std::string> lines = numbered("t", 1, 199);
    lines.push_back("");
    set_text(lines);
    EXPECT_TRUE(edit(rep(PGDN, 12) + "/s\r"));
    EXPECT_EQ(int{text_->NUMLINES}, 201);
    EXPECT_EQ(text_->TEXT[198].str(), "t199");
    EXPECT_EQ(text_->TEXT[199].str(), "-- Ann");
    EXPECT_EQ(text_->TEXT[200].str(), "Reed");
}

TEST_F(Editor, QuoteRanges)
{
    // What a quote of lines first to last leaves in the text: title, an empty line, the prefixed
    // lines, the closing color code, and the Z typed after it.
    auto quoted = [](int first, int last) {
        std::vector<std::string> v{QUOTE_TITLE, ""};
        for (int i = first; i <= last; ++i)
            v.push_back(i <= 10 ? "AR> q" + std::to_string(i) : "AR> ");
        v.push_back("|RE");
        v.push_back("Z");
        return v;
    };
    struct Case {
        const char* answers;
        std::vector<std::string> result;
    } cases[] = {
        {"A\r", quoted(1, 10)},
        {"a\r", quoted(1, 10)},
        {"\r", quoted(1, 10)},
        {"3\r5\r", quoted(3, 5)},
        {"5\r2\r", quoted(5, 9)},  // an end below the start is the last listed line
        {"3\r0\r", quoted(3, 9)},
        {"3\r99\r", quoted(3, 9)},
        {"-2\r4\r", quoted(1, 7)},
        {"10\r\r", quoted(1, 7)},  // the last line is not offered
        {"0\r", {"Z"}},
        {"x\r", {"Z"}},
    };
    for (const Case& c : cases) {
        set_quote(numbered("q", 1, 10));
        set_text({});
        edit("/q\r"s + c.answers + "Z" + SAVE);
        EXPECT_EQ(body(), c.result) << c.answers;
    }

    // A short message: start 5 and end 2 quote lines 1 to 7.
    set_quote(numbered("q", 1, 5));
    set_text({});
    edit("/q\r5\r2\rZ" + SAVE);
    std::vector<std::string> expect = quoted(1, 7);
    expect[7] = "AR> ";
    expect[8] = "AR> ";
    EXPECT_EQ(body(), expect);

    // Nothing to quote: nothing happens, not even the list.
    set_quote({});
    set_text({});
    // Drops the output of the runs before, whose lists would otherwise be found below.
    console_take_captured();
    edit("/q\rZ" + SAVE);
    EXPECT_EQ(body(), std::vector<std::string>{"Z"});
    EXPECT_EQ(console_take_captured().find("Quoting Message"), std::string::npos);
}

TEST_F(Editor, QuoteAuthorsAndIncludes)
{
    // The prefix is made of the initials of the name shown, one letter for a single word; a
    // missing name gives "[U" from [DELETED User]. For an anonymous author it is XX, so the
    // initials don't give him away.
    struct Case {
        const char* from;
        bool anon;
        const char* name;
        const char* prefix;
    } cases[] = {
        {"Ann Reed", false, "Ann Reed", "AR> "},
        {"Quill", false, "Quill", "Q> "},
        {"", false, "[DELETED User]", "[U> "},
        {"Ann Reed", true, "Anonymous", "XX> "},
    };
    for (const Case& c : cases) {
        // The |%% marks of a file include are taken out and the line is put in angle brackets, so
        // quoting doesn't include the file again. Color codes such as |01 stay as they are.
        set_quote({"see |%%news.txt and |%%x", "plain |01"}, c.from, c.anon);
        set_text({});
        edit("/q\rA\r" + SAVE);
        std::string title = "|IS\xC4\xC4|IN=|ST]|PR Quoting "s + c.name + " |ST[|IN=|IS\xC4\xC4|RE";
        EXPECT_EQ(body(), (std::vector<std::string>{title, "", c.prefix + "<see news.txt and x>"s,
                                                    c.prefix + "plain |01"s, "|RE"}))
            << c.from;
    }
}

// /Q on an empty line above the end puts the quote there and pushes the
// text below down.
TEST_F(Editor, QuoteGoesInAtTheCursorLine)
{
    set_quote({"q1", "q2", "q3"});
    set_text({"one", "", "three"});
    edit(DOWN + "/q\rA\rZ" + SAVE);
    EXPECT_EQ(body(), (std::vector<std::string>{"one", QUOTE_TITLE, "", "AR> q1", "AR> q2", "AR> q3", "|RE",
                                                "Z", "three"}));
}

TEST_F(Editor, LimitsAt201Lines)
{
    // A quote that would pass 201 lines loses quoted lines from its end.
    set_quote(numbered("q", 1, 10));
    std::vector<std::string> lines = numbered("t", 1, 194);
    lines.push_back("");
    set_text(lines);
    edit(rep(PGDN, 11) + "/q\rA\r" + "/s\r");
    ASSERT_EQ(int{text_->NUMLINES}, 201);
    std::vector<std::string> tail;
    for (int i = 193; i < 201; ++i)
        tail.push_back(text_->TEXT[i].str());
    EXPECT_EQ(tail, (std::vector<std::string>{"t194", QUOTE_TITLE, "", "AR> q1", "AR> q2", "AR> q3", "|RE", ""}));

    // With no room for one quoted line nothing is quoted.
    lines = numbered("t", 1, 197);
    lines.push_back("");
    set_text(lines);
    edit(rep(PGDN, 11) + "/q\rA\r" + "/s\r");
    EXPECT_EQ(int{text_->NUMLINES}, 198);
    EXPECT_EQ(text_->TEXT[197].str(), "");

    // A full text: no wrap on line 201, no line beyond it, no line inserted.
    lines = numbered("t", 1, 198);
    lines.push_back("");
    lines.push_back(x(78, 'c'));
    lines.push_back(x(78));
    set_text(lines);
    edit(rep(PGDN, 12) + END + "b" + "\r" + DOWN + RIGHT + "\x06" + UP + END + "b" + "\x0e" + UP + "/s\r");
    EXPECT_EQ(int{text_->NUMLINES}, 201);
    EXPECT_EQ(text_->TEXT[199].str(), x(78, 'c'));
    EXPECT_EQ(text_->TEXT[200].str(), x(78));
}

TEST_F(Editor, RefusedWithoutAnsi)
{
    EMULATION = Emulation::None;
    set_text({"keep"});
    // No keys are given: the refusal has to come before the first read. Unlike abandoning, it
    // leaves the text alone.
    EXPECT_FALSE(edit(""));
    EXPECT_EQ(row(1), "Full screen editing, requires ANSi Emulation!");
    EXPECT_EQ(CONROW(), 3);
    EXPECT_EQ(body(), std::vector<std::string>{"keep"});
}

TEST_F(Editor, Help)
{
    // The temporary stream closes the file at the end of the statement, so the text is on disk
    // before the editor shows it.
    std::ofstream(CNF->MENUDIR.str() + "edithelp") << "EDITOR HELP";
    set_text({"ab"});
    console_take_captured();
    // Any key leaves the help, a special key whole.
    edit("\x15" "x" + F1 + UP + "\r/?\r" "q" "\r" "Z" + SAVE);
    std::string out = console_take_captured();
    std::size_t n = 0;
    for (std::size_t at = out.find("EDITOR HELP"); at != std::string::npos; at = out.find("EDITOR HELP", at + 1))
        ++n;
    // Ctrl-U, F1 and /? show the help once each. Had UP been read only in part, its second byte,
    // an H, would stand in the text.
    EXPECT_EQ(n, 3u);
    EXPECT_NE(out.find("[Press any key]"), std::string::npos);
    EXPECT_EQ(body(), (std::vector<std::string>{"ab", "Z"}));
}

// The help screen the sample board ships fits the screen with the prompt
// below it.
TEST_F(Editor, ShippedHelpScreenFits)
{
    CLS();
    SHOWFILE(std::string(CORV_SOURCE_DIR) + "/board/screens/edithelp");
    PIPEOUT(MYSTR->HITAKEY.view());
    // A screen too long for the prompt below it would scroll, and the heading would no longer be
    // on row 2.
    EXPECT_NE(row(2).find("Message Editor"), std::string::npos) << row(2);
    EXPECT_EQ(CONROW(), 24);
    EXPECT_EQ(row(24), "[Press any key]");
}

// The posting and editing forms also report what the caller is doing in the node list, so these
// tests need a node that is signed on. That list is online.dat in the working directory, hence the
// move into the temporary one before init_nodes.
class EditorForms : public Editor {
protected:
    void SetUp() override
    {
        Editor::SetUp();
        old_cwd_ = fs::current_path();
        fs::current_path(dir_.path());
        NODE = 1;
        init_nodes();
        NODEUPDATE("Ann Reed", "Menu: main", NodeOp::Add);
    }
    void TearDown() override
    {
        // The node signs off while the working directory still holds its list, and the directory
        // is left before dir_ is destroyed.
        NODEUPDATE("", "", NodeOp::Remove);
        fs::current_path(old_cwd_);
        Editor::TearDown();
    }
    static std::string activity()
    {
        // Reads the first record, that of node 1; a list that cannot be opened or read gives "".
        RecordFile<NODEREC> f("online.dat", OpenMode::Read);
        NODEREC r{};
        return f.is_open() && f.read(r) ? r.ACTION.str() : "";
    }
    fs::path old_cwd_;
};

TEST_F(EditorForms, Posting)
{
    MsgBase base = MsgBase::area("General", 1);
    header_.FROM = "Ann Reed";
    header_.TITLE = "Hello";
    // Must not show up in the stored message: the posting form begins with an empty text.
    set_text({"left over"});
    console_push_keys("new text\r/s\r");
    EXPECT_TRUE(posting_form(base, header_, *text_));
    EXPECT_EQ(activity(), "Posting Message");
    MSGHDR h{};
    MSGTXT t{};
    ASSERT_EQ(READMSG(base, h, t, 0), MsgRead::Ok);
    EXPECT_EQ(h.TITLE.str(), "Hello");
    // The second line is the empty one /s was typed on.
    EXPECT_EQ(int{t.NUMLINES}, 2);
    EXPECT_EQ(t.TEXT[0].str(), "new text");

    // Abandoned: nothing stored.
    console_push_keys("x\x1a" "y");
    EXPECT_FALSE(posting_form(base, header_, *text_));
    EXPECT_EQ(COUNTMSGS(base, true), 1);

    // Saved but not stored.
    CNF->MSGDIR = dir_.path() + "/missing/";
    console_push_keys("x\r/s\r");
    EXPECT_FALSE(posting_form(base, header_, *text_));
}

TEST_F(EditorForms, Editing)
{
    set_text({"old"});
    // The editing form keeps the text it is given, so END goes behind "old".
    console_push_keys(END + "!" + "\r/s\r");
    EXPECT_TRUE(editing_form(*text_, header_));
    EXPECT_EQ(activity(), "Editing Message");
    EXPECT_EQ(body(), std::vector<std::string>{"old!"});
}

}  // namespace
