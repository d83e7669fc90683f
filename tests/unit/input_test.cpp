// Line input, fields, yes/no and lightbars, driven by keys on the capture console.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace std::string_literals;

#include "core/cnfgrec.h"
#include "core/vars.h"
#include "platform/console.h"
#include "platform/keys.h"
#include "term/commands.h"
#include "term/input.h"
#include "term/lightbar.h"
#include "term/output.h"
#include "tests/unit/temp_dir.h"
#include "tests/unit/capture_session.h"

namespace {

class Input : public ::testing::Test {
protected:
    // The session records (UREC and MYSTR blank; CNF from the set-up below).
    SessionRecords records_;

    void SetUp() override
    {
        start_capture_session();
        // A routine that waits for more keys than a test typed would end the
        // whole test program, quietly and with success: make it a failure.
        set_hangup_handler([] {
            std::fputs("input_test: a key was waited for that the test never typed\n", stderr);
            std::_Exit(1);
        });
        setup_config_in(dir_.path());
        UREC->REGULARCOLOR = 7;
        UREC->CMDCOLOR = 0x1F;
        UREC->INPUTCOLOR = 11;
        UREC->STATCOLOR = 3;
        UREC->MISCCOLOR = 8;
        DOTS = false;
        USEHOTKEY = false;
        TIMELEFT = 60;
        INPUT.clear();
    }
    void TearDown() override
    {
        set_hangup_handler(nullptr);
        console_close();
        DOTS = false;
    }
    static std::string line(int r)
    {
        std::string s = con_row_text(r);
        s.erase(s.find_last_not_of(' ') + 1);
        return s;
    }
    static void type(std::string_view keys) { console_push_keys(keys); }

    TempDir dir_;
};

MENUBARREC bar(std::initializer_list<const char*> choices, const char* keys, int def = 1)
{
    MENUBARREC r{};
    r.MENUNAME = "File - (?/Help)";
    for (const char* c : choices) {
        r.CHOICE[r.NUMCHOICES] = c;
        r.HIGHCHR[r.NUMCHOICES] = 1;
        ++r.NUMCHOICES;
    }
    r.KEYCMDS = keys;
    r.DEFCHOICE = static_cast<std::uint8_t>(def);
    return r;
}

}  // namespace

TEST_F(Input, HotKeysAndTheSlash)
{
    UREC->MENUTYPE = 1;
    type("m");
    EXPECT_EQ(PROMPTLINE("Command: ", 10, true), "m");
    EXPECT_EQ(CONROW(), 2);  // a line end follows the single key
    type("/g\r");
    EXPECT_EQ(PROMPTLINE("Command: ", 10, true), "/g");
    // Without hot keys allowed, a line is typed.
    type("ab\r");
    EXPECT_EQ(PROMPTLINE("Command: ", 10, false), "ab");
}

TEST_F(Input, MaskedEchoCyclesThroughPwstring)
{
    CNF->PWSTRING = "XYZ";
    DOTS = true;
    type("secre\bt\r");
    EXPECT_EQ(LINEINPUT(20), "secrt");
    EXPECT_EQ(line(1), "XYZXY");
    CNF->PWSTRING = "";
    CONCLEAR();
    type("pw\r");
    EXPECT_EQ(LINEINPUT(20), "pw");
    EXPECT_EQ(line(1), "**");  // never the typed characters
}

TEST_F(Input, LineinputLimitsBackspaceAndSpecialKeys)
{
    type("\babcdef\r");
    EXPECT_EQ(LINEINPUT(5), "abcde");
    EXPECT_EQ(line(1), "abcde");
    CONCLEAR();
    type("a\x03\x09" "b\r");  // control bytes are ignored
    EXPECT_EQ(LINEINPUT(10), "ab");

    // A special key is never a letter of the line: Left and Delete erase
    // like Backspace, the others add nothing.
    struct Case {
        const char* name;
        std::string keys;
        const char* text;
    } cases[] = {
        {"left erases", "xy\0Kz\r"s, "xz"},
        {"delete erases", "xy\0S\0Sz\r"s, "z"},
        {"left on an empty line", "\0Kx\r"s, "x"},
        {"arrows, home, end and F1 add nothing", "a\0H\0P\0M\0G\0O\0;b\r"s, "ab"},
        {"byte 127 is no character", "a\x7f" "b\r", "ab"},
    };
    for (const auto& c : cases) {
        CONCLEAR();
        type(c.keys);
        EXPECT_EQ(LINEINPUT(10), c.text) << c.name;
        EXPECT_EQ(line(1), c.text) << c.name;
        EXPECT_FALSE(KEYWAITING()) << c.name;
    }
}

TEST_F(Input, SpecialKeysDoNotAnswerAHotKeyPrompt)
{
    UREC->MENUTYPE = 1;
    // Down, then P: the answer is the P that was typed, not Down's scan code.
    type("\0Pw"s);
    EXPECT_EQ(PROMPTLINE("Command: ", 10, true), "w");
    EXPECT_FALSE(KEYWAITING());
}

TEST_F(Input, PauseTakesASpecialKeyWhole)
{
    CommandProc pause = nullptr;
    for (const CommandEntry& e : term_commands())
        if (e.code == "PAUSE")
            pause = e.run;
    ASSERT_NE(pause, nullptr);
    type("\0H"s);
    pause(Command{"|08[key]", "", "PAUSE"});
    EXPECT_TRUE(INPUT.empty()) << "Up is no letter";
    EXPECT_FALSE(KEYWAITING()) << "nothing of the key is left for the next prompt";
    type("x");
    pause(Command{"|08[key]", "", "PAUSE"});
    EXPECT_EQ(INPUT.view(), "x");
}

TEST_F(Input, TimeLeftWarning)
{
    TIMELEFT = 5;
    UREC->TIMELEFT = 4;
    type("\r");
    PROMPTLINE("Go: ", 5, false);
    EXPECT_EQ(line(1), "4 mins left!");
    EXPECT_EQ(line(2), "Go:");
}

TEST_F(Input, FieldeditKeys)
{
    struct Case {
        const char* name;
        std::string start;
        std::string keys;
        std::string result;
    } cases[] = {
        {"home then insert", "abc", "\0Gx\r"s, "xabc"},
        {"ctrl-v overwrites", "abc", "\0Gx\x16y\r"s, "xybc"},
        {"capital R inserts", "abc", "\0GR\r"s, "Rabc"},
        {"ctrl-a and ctrl-z", "abc", "\x01q\x1aw\r", "qabcw"},
        {"left and delete", "abc", "\0K\0K\0S\r"s, "ac"},
        {"backspace", "abc", "\b\b\r", "a"},
        {"backspace at start", "abc", "\0G\b\r"s, "abc"},
        {"ctrl-y empties", "abc", "\x19z\r", "z"},
        {"lone Esc takes no keys", "abc", "\x1bxy\r", "abcxy"},
        {"other special keys", "abc", "\0;\0I\0Q\0Hx\r"s, "abcx"},
        {"control bytes are not text", "", "a\x02\x03\x07\x09\x0a\x0c\x7f" "b\r", "ab"},
        {"full field", "0123456789", "xyz\r", "0123456789"},
        {"full field overwrite", "0123456789", "\x16xyz\r", "0123456789"},
        {"ctrl-s and ctrl-d", "abc", "\x13\x13\x04x\r", "abxc"},
        {"right past end pads", "ab", "\0M\0M\x16z\r"s, "ab  z"},
    };
    for (const auto& c : cases) {
        std::string s = c.start;
        type(c.keys);
        EXPECT_EQ(FIELDEDIT(s, 5, 3, 10), 13) << c.name;
        EXPECT_EQ(s, c.result) << c.name;
    }
    std::string s = "abc";
    type("\x11");
    EXPECT_EQ(FIELDEDIT(s, 1, 1, 10), 17);
}

TEST_F(Input, FieldeditDrawsTheField)
{
    std::string s = "abc";
    type("\r");
    console_take_captured();
    FIELDEDIT(s, 5, 3, 10);
    // Drawn ten wide in the command colour, the cursor put after the c.
    std::string drawn = console_take_captured();
    EXPECT_NE(drawn.find("\x1b[0;1;37;44mabc       \x1b[3;8H"), std::string::npos) << drawn;
    // Afterwards the text stands alone in the input colour.
    EXPECT_EQ(line(3), "    abc");
    EXPECT_EQ(con_attr_at(5, 3), 11);
    EXPECT_EQ(CONCOL(), 8);
}

TEST_F(Input, FieldeditEchoesWhatWasTypedAsCallerText)
{
    // The text as board text, for contrast: |EC sends a raw ESC.
    const std::string typed = "a|EC[5mb|12c";
    console_take_captured();
    PIPEOUT2(typed);
    EXPECT_NE(console_take_captured().find("\x1b[5mb"), std::string::npos);

    // The field's final echo: the colour code colours, |EC sends nothing.
    CONCLEAR();
    std::string s = typed;
    type("\r");
    console_take_captured();
    FIELDEDIT(s, 1, 1, 20);
    std::string drawn = console_take_captured();
    EXPECT_EQ(drawn.find("\x1b[5mb"), std::string::npos) << drawn;
    EXPECT_EQ(line(1), "a[5mbc");
    EXPECT_EQ(con_attr_at(6, 1), 12);
}

// A field whose last column is the screen's last, on the top, a middle and
// the bottom row: nothing wraps onto the next row, the screen does not
// scroll while the field is blank there, and the text stands in the field.
TEST_F(Input, FieldEndingInTheLastColumn)
{
    for (int row : {1, 12, 24}) {
        SCOPED_TRACE("row " + std::to_string(row));
        CONCLEAR();
        OUTAT(1, 2, "mark");
        OUTAT(1, row, "Name:");
        std::string s = "xy";
        type("\0Gab\r"s);
        FIELDEDIT(s, 41, row, 40);
        EXPECT_EQ(s, "abxy");
        EXPECT_EQ(line(row), "Name:" + std::string(35, ' ') + "abxy");
        EXPECT_EQ(CONROW(), row);
        EXPECT_EQ(CONCOL(), 45);
        if (row < 24) {
            EXPECT_EQ(line(row + 1), row + 1 == 2 ? "mark" : "");
        }
        EXPECT_EQ(line(2), "mark") << "the screen did not scroll";

        // Clearing the field leaves the cursor at its start.
        SETCOLOR(0x1F);
        CLEARFIELD(41, row, 40);
        EXPECT_EQ(CONCOL(), 41);
        EXPECT_EQ(CONROW(), row);
        EXPECT_EQ(line(row), "Name:");
        EXPECT_EQ(con_attr_at(80, row), 0x1F);
        EXPECT_EQ(line(2), "mark");
    }
}

TEST_F(Input, FullFieldInTheLastColumn)
{
    const std::string forty = "0123456789abcdefghij0123456789ABCDEFGHIJ";
    for (int row : {1, 12, 24}) {
        SCOPED_TRACE("row " + std::to_string(row));
        CONCLEAR();
        OUTAT(1, 2, "mark");
        OUTAT(1, row, "Name:");
        std::string s;
        type(forty + "\0G\0S!\r"s);
        FIELDEDIT(s, 41, row, 40);
        EXPECT_EQ(s, "!" + forty.substr(1));
        // Writing the bottom row's last column scrolls the screen once, as
        // text reaching it always does; the field goes up with it.
        int at = row == 24 ? 23 : row;
        EXPECT_EQ(line(at), "Name:" + std::string(35, ' ') + s);
        EXPECT_EQ(line(row == 24 ? 1 : 2), "mark");
        // The echo filled the row: the cursor is on the next.
        EXPECT_EQ(CONROW(), at + 1);
        EXPECT_EQ(CONCOL(), 1);
    }
    // A field wider than what is left of its row is cut to fit.
    CONCLEAR();
    std::string s;
    type("abcdefgh\r");
    FIELDEDIT(s, 75, 5, 10);
    EXPECT_EQ(s, "abcdef");
    EXPECT_EQ(line(6), "");
}

TEST_F(Input, PromptfieldForGraphicsAndNone)
{
    INPUT = "preset";
    type("\0O!\r"s);
    EXPECT_EQ(PROMPTFIELD("Name: ", 20), "preset!");
    EMULATION = Emulation::None;
    INPUT = "preset";
    type("\r");
    EXPECT_EQ(PROMPTFIELD("Name: ", 20), "");  // a None caller's empty answer replaces it
}

TEST_F(Input, YesNoGraphics)
{
    type(" \r");
    EXPECT_FALSE(YESNO("Sure?", true));
    type("n");
    EXPECT_FALSE(YESNO("Sure?", true));
    type("\r");
    EXPECT_TRUE(YESNO("Sure?", true));
    type("\0M"s + "y");
    EXPECT_TRUE(YESNO("Sure?", false));
    // The bar: the current answer in the command colour.
    CONCLEAR();
    type("\r");
    YESNO("Q", true);
    EXPECT_EQ(con_attr_at(3, 1), 0x1F);  // " Yes " after "Q "
    EXPECT_EQ(con_attr_at(8, 1), 7);
}

TEST_F(Input, YesNoKeys)
{
    struct Case {
        const char* name;
        std::string keys;
        bool def, answer;
    } cases[] = {
        {"left turns", "\0K\r"s, false, true},
        {"right turns", "\0M\r"s, true, false},
        {"up and down do not turn", "\0H\0P\r"s, true, true},
        {"4 and 6 turn", "46\r", false, false},
        {"k and m are letters", "km\r", true, true},
        {"Esc alone does not turn", "\x1b\r", true, true},
        {"F1 does nothing", "\0;\r"s, false, false},
    };
    for (const auto& c : cases) {
        CONCLEAR();
        type(c.keys);
        EXPECT_EQ(YESNO("Sure?", c.def), c.answer) << c.name;
        EXPECT_FALSE(KEYWAITING()) << c.name;
    }
    // A caller without emulation: a special key is any other key, whole.
    EMULATION = Emulation::None;
    type("\0P"s);
    EXPECT_TRUE(YESNO("Sure?", true));
    EXPECT_FALSE(KEYWAITING()) << "Down's scan code is not left for the next prompt";
}

TEST_F(Input, YesNoShowsCallerText)
{
    for (TextFrom from : {TextFrom::Board, TextFrom::Caller}) {
        CONCLEAR();
        console_take_captured();
        type("y");
        EXPECT_TRUE(YESNO("Wren|EC[5m is your ID:", true, from));
        std::string drawn = console_take_captured();
        // Only board text may send the terminal a raw ESC.
        EXPECT_EQ(drawn.find("\x1b[5m") != std::string::npos, from == TextFrom::Board) << drawn;
        EXPECT_EQ(line(1), "Wren[5m is your ID:  Yes  No");
    }
}

TEST_F(Input, YesNoNone)
{
    EMULATION = Emulation::None;
    type("x");
    EXPECT_FALSE(YESNO("Sure?", false));
    EXPECT_EQ(line(1), "Sure? (y/N):");
    EXPECT_EQ(CONROW(), 1);  // no echo, no line end
    CONCLEAR();
    type("y");
    EXPECT_TRUE(YESNO("Sure?", false));
    EXPECT_EQ(line(1), "Sure? (y/N): Yes");
    type("\r");
    EXPECT_TRUE(YESNO("Again?", true));
    EXPECT_EQ(line(2), "Again? (Y/n): Yes");
}

TEST_F(Input, LightbarKeys)
{
    struct Case {
        const char* name;
        std::string keys;
        char result;
    } cases[] = {
        {"key selects", "e", 'E'},
        {"help key", "?", '?'},
        {"enter on second", "\0M\r"s, 'E'},
        {"up is next", "\0H\r"s, 'E'},
        {"lone Esc takes no keys", "\x1b  \r", 'D'},
        {"wrap from last", "\0M\0M\0M\r"s, 'Q'},
        {"backspace from first", "\b\r", 'D'},
        {"space is next", " \r", 'E'},
        {"other keys ignored", "zx\r", 'Q'},
    };
    for (const auto& c : cases) {
        MENUBARREC r = bar({" Quit ", " Edit ", " Delete "}, "QED?");
        CONCLEAR();
        OUTSTR("\x1b[10;1H");
        type(c.keys);
        EXPECT_EQ(LIGHTBAR(r), c.result) << c.name;
        EXPECT_EQ(r.BARX, 1) << c.name;
        EXPECT_EQ(r.BARY, 10) << c.name;
        EXPECT_EQ(CONROW(), 10) << c.name;
        EXPECT_EQ(line(10), "") << c.name;  // both lines of the bar erased
        EXPECT_EQ(line(11), "") << c.name;
    }
}

// The bar on the top, a middle, the second last and the bottom row, begun
// after some text: its end erases both of its lines and leaves the cursor
// where it began. On the bottom row the title's line end scrolls the screen
// once, and the bar begins a row higher.
TEST_F(Input, LightbarOnEveryRow)
{
    for (int row : {1, 12, 23, 24}) {
        SCOPED_TRACE("row " + std::to_string(row));
        MENUBARREC r = bar({" Quit ", " Edit ", " Delete "}, "QED?");
        CONCLEAR();
        OUTAT(1, 5, "mark");
        OUTAT(1, row, "Msg 3:");
        type("e");
        EXPECT_EQ(LIGHTBAR(r), 'E');
        int began = row == 24 ? 23 : row;
        EXPECT_EQ(r.BARX, 7);
        EXPECT_EQ(r.BARY, began);
        EXPECT_EQ(CONCOL(), 7);
        EXPECT_EQ(CONROW(), began);
        EXPECT_EQ(line(began), "Msg 3:");
        EXPECT_EQ(line(began + 1), "");
        EXPECT_EQ(line(row == 24 ? 4 : 5), "mark") << "one scroll at most";
    }
}

TEST_F(Input, LightbarWithoutAUsableKeyReturnsAtOnce)
{
    struct Case {
        const char* name;
        std::string keys;
        int numchoices;
    } cases[] = {
        {"NUL keys", "\0\0"s, 2},
        {"no keys at all", "", 2},
        {"spaces and control bytes", " \x01"s, 2},
        {"a further key that cannot be typed", "\0\0q"s, 2},
        {"no choices", "Q", 0},
    };
    for (const auto& c : cases) {
        MENUBARREC r = bar({" Quit ", " Edit "}, "");
        r.KEYCMDS = c.keys;
        r.NUMCHOICES = static_cast<std::uint8_t>(c.numchoices);
        CONCLEAR();
        console_take_captured();
        EXPECT_EQ(LIGHTBAR(r), '\0') << c.name;
        EXPECT_EQ(line(1), "") << c.name << ": nothing drawn";
    }
    // One usable key is a way out; Enter on a choice without one does nothing.
    MENUBARREC r = bar({" Quit ", " Edit "}, "");
    r.KEYCMDS = "\0E"s;
    type("\r \r");
    EXPECT_EQ(LIGHTBAR(r), 'E');
    EXPECT_FALSE(KEYWAITING());
    r.KEYCMDS = "\0\0?"s;
    type("\r?");
    EXPECT_EQ(LIGHTBAR(r), '?');
}

TEST_F(Input, LightbarHelpKeepsTheHighlight)
{
    MENUBARREC r = bar({" Quit ", " Edit ", " Delete "}, "QED?", 2);
    type("?");
    EXPECT_EQ(LIGHTBAR(r), '?');
    // Drawn before it was erased: the bar began after a vertical bar.
    EXPECT_EQ(r.MENUX[0], 2);
    EXPECT_EQ(r.MENUY[0], 2);
    EXPECT_EQ(r.MENUX[1], 8);
}

TEST_F(Input, LightbarForNoneCallers)
{
    EMULATION = Emulation::None;
    MENUBARREC r = bar({" Next ", " Tag "}, "NT?");
    type("\r");
    EXPECT_EQ(LIGHTBAR(r), 'N');
    EXPECT_EQ(line(1), "File - (?/Help)");
    EXPECT_EQ(line(2), "N)ext T)ag [N]:");
    type("t\r");
    EXPECT_EQ(LIGHTBAR(r), 'T');
    type("z\r");
    EXPECT_EQ(LIGHTBAR(r), 'Z');
}

TEST_F(Input, LightbarFileParsing)
{
    MENUBARREC r;
    BarColours c;
    parse_lightbar("; main menu bar\r\n"
                   "*,5,14,1,7,0,R,Read\r\n"
                   "*,5,14,1,7,0,P,Post\r\n"
                   "; a comment between\r\n"
                   "40,6,15,4,3,0,Goodbye,Log off, now\r\n",
                   12, r, c);
    EXPECT_EQ(r.NUMCHOICES, 3);
    EXPECT_EQ(r.KEYCMDS.view(), "RPG");
    EXPECT_EQ(r.MENUX[0], 12);
    EXPECT_EQ(r.MENUX[1], 12 + 6);  // " Read " is six wide
    EXPECT_EQ(r.MENUX[2], 40);
    EXPECT_EQ(r.MENUY[2], 6);
    EXPECT_EQ(r.CHOICE[2].view(), " Log off, now ");
    EXPECT_EQ(c.high_fg, 15);  // the last line's colours
    EXPECT_EQ(c.high_bg, 4);
    EXPECT_EQ(c.norm_fg, 3);

    std::string many;
    for (int i = 0; i < 30; ++i)
        many += "1," + std::to_string(i % 24 + 1) + ",15,1,7,0," + static_cast<char>('A' + i % 26) + ",x\n";
    parse_lightbar(many, 1, r, c);
    EXPECT_EQ(r.NUMCHOICES, 25);
    EXPECT_EQ(r.KEYCMDS.size(), 25u);

    parse_lightbar("garbage\n,,,\n", 1, r, c);
    EXPECT_EQ(r.NUMCHOICES, 2);  // no crash; fields that are no number read as 0
}

TEST_F(Input, BarmenuFromAFile)
{
    std::filesystem::create_directories(CNF->MENUDATADIR.str());
    std::ofstream(CNF->MENUDATADIR.str() + "main.bar") << "10,5,15,1,7,0,R,Read\n10,6,15,1,7,0,P,Post\n10,7,15,1,7,0,?,Help\n";
    struct Case {
        std::string keys;
        char result;
    } cases[] = {
        {"p", 'P'},
        {"?", '?'},
        {"\0P\r"s, 'P'},
        {"\0H\r"s, '?'},
        {"\x1b\0P\r"s, 'P'},  // a lone Esc takes no keys
        {"\0M\0M\0M\r"s, 'R'},
    };
    for (const auto& c : cases) {
        type(c.keys);
        EXPECT_EQ(BARMENU("MAIN.BAR"), c.result);
    }
    EXPECT_EQ(line(5).substr(9), " Read");
    EXPECT_EQ(con_attr_at(10, 5), 0x1F);  // the last key chose Read: highlighted white on blue

    CONCLEAR();
    EXPECT_EQ(BARMENU("none.bar"), '\0');
    EXPECT_EQ(line(1), ".BAR or .XY File: File Not Found.");
    EXPECT_EQ(BARMENU("../config.dat"), '\0');
    std::ofstream(CNF->MENUDATADIR.str() + "empty.bar") << "; nothing\n";
    EXPECT_EQ(BARMENU("empty.bar"), '\0');
}

TEST_F(Input, BarmenuWithoutAUsableKeyIsAMissingFile)
{
    std::filesystem::create_directories(CNF->MENUDATADIR.str());
    std::ofstream(CNF->MENUDATADIR.str() + "nul.bar") << "10,5,15,1,7,0,"s + '\0' + ",Read\n10,6,15,1,7,0,,Post\n";
    std::ofstream(CNF->MENUDATADIR.str() + "one.bar") << "10,5,15,1,7,0,"s + '\0' + ",Read\n10,6,15,1,7,0,P,Post\n";
    CONCLEAR();
    EXPECT_EQ(BARMENU("nul.bar"), '\0');
    EXPECT_EQ(line(1), ".BAR or .XY File: File Not Found.");
    CONCLEAR();
    EXPECT_EQ(BARMENU("empty.bar"), '\0');
    EXPECT_EQ(line(1), ".BAR or .XY File: File Not Found.");
    // A choice without a key cannot be chosen with Enter; the others can.
    type("\r\0P\r"s);
    EXPECT_EQ(BARMENU("one.bar"), 'P');
    EXPECT_FALSE(KEYWAITING());
}

TEST_F(Input, BarmenuHighlightInTheNormalColoursSwapped)
{
    // Black on grey over grey on black: the two pairs are different colours.
    std::filesystem::create_directories(CNF->MENUDATADIR.str());
    std::ofstream(CNF->MENUDATADIR.str() + "swap.bar") << "10,5,0,7,7,0,R,Read\n10,6,0,7,7,0,P,Post\n";
    type("\0P\r"s);
    EXPECT_EQ(BARMENU("swap.bar"), 'P');
    EXPECT_EQ(con_attr_at(10, 6), 0x70);
    EXPECT_EQ(con_attr_at(10, 5), 0x07);
}
