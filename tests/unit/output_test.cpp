// The output channel and its ANSI interpreter, on the capture console.
#include <gtest/gtest.h>

#include "core/vars.h"
#include "platform/console.h"
#include "term/output.h"
#include "tests/unit/capture_session.h"

namespace {

class Output : public ::testing::Test {
protected:
    void SetUp() override
    {
        start_capture_session();
    }
    void TearDown() override { console_close(); }

    static std::string row(int r) { return con_row_text(r); }
    static std::string trimmed(int r)
    {
        std::string s = con_row_text(r);
        s.erase(s.find_last_not_of(' ') + 1);
        return s;
    }
};

}  // namespace

TEST_F(Output, InterpreterSequences)
{
    struct Case {
        const char* name;
        std::string setup;  // shown first
        std::string seq;
        int col, row;       // cursor afterwards
        std::string row1;   // row 1 afterwards, trailing spaces cut
    } cases[] = {
        {"plain text", "", "abc", 4, 1, "abc"},
        {"abort at ;;", "", "\x1b[1;;5H", 7, 1, "[1;;5H"},
        {"unsupported shows its text", "", "\x1b[=7h", 5, 1, "[=7h"},
        {"abort after ESC", "", "\x1bxy", 3, 1, "xy"},
        // Only ten characters after the ESC are kept for showing.
        {"sixth parameter aborts", "", "\x1b[1;2;3;4;5;6m", 13, 1, "[1;2;3;4;56m"},
        {"right stays on screen", "", "\x1b[1;78H\x1b[5C", 78, 1, ""},
        {"up clamps at row 1", "", "\x1b[3;10H\x1b[9A", 10, 1, ""},
        {"left clamps at column 1", "", "\x1b[1;5H\x1b[9D", 1, 1, ""},
        {"zero counts as one", "", "\x1b[1;5H\x1b[0D", 4, 1, ""},
        {"position", "", "\x1b[5;10H", 10, 5, ""},
        {"position f and defaults", "", "\x1b[5;10f\x1b[H", 1, 1, ""},
        {"off-screen position ignored", "", "\x1b[30;10H", 1, 1, ""},
        {"J clears all", "xyz", "\x1b[J", 1, 1, ""},
        {"2J clears all", "xyz", "\x1b[2J", 1, 1, ""},
        {"K clears to end of line", "abcdef", "\x1b[1;3H\x1b[K", 3, 1, "ab"},
        {"1K clears from column 1", "abcdef", "\x1b[1;3H\x1b[1K", 3, 1, "   def"},
        {"2K clears the row", "abcdef", "\x1b[1;3H\x1b[2K", 3, 1, ""},
        {"0J clears to end of screen", "abcdef", "\x1b[1;4H\x1b[0J", 4, 1, "abc"},
        {"1J clears to the cursor", "abcdef", "\x1b[1;4H\x1b[1J", 4, 1, "    ef"},
        {"save and restore", "", "\x1b[3;7H\x1b[s\x1b[10;1H\x1b[u", 7, 3, ""},
        {"n sends nothing", "", "\x1b[6n", 1, 1, ""},
        {"unknown final aborts", "", "\x1b[5z", 4, 1, "[5z"},
    };
    for (const auto& c : cases) {
        console_open_capture();
        reset_ansi_interpreter();
        CONATTR = 7;
        CONCLEAR();
        OUTSTR(c.setup);
        OUTSTR(c.seq);
        EXPECT_EQ(CONCOL(), c.col) << c.name;
        EXPECT_EQ(CONROW(), c.row) << c.name;
        EXPECT_EQ(trimmed(1), c.row1) << c.name;
    }
}

TEST_F(Output, GraphicRendition)
{
    struct Case {
        const char* seq;
        int attr;
    } cases[] = {
        {"\x1b[0m", 0x07},
        {"\x1b[m", 0x0F},            // a missing parameter counts as 1: bold
        {"\x1b[1;31m", 0x0C},        // bold red is light red
        {"\x1b[0;34;47m", 0x71},
        {"\x1b[5;32m", 0x82},
        {"\x1b[7m", 0x70},
        {"\x1b[?7l", 0x70},          // l acts like m
        {"\x1b[0;33;44;7m", 0x61},
        {"\x1b[7;5m", 0x78},         // blink lands in the background; reverse clears bit 7
        {"\x1b[0;1;30m", 0x08},
        {"\x1b[36;8m", 0x00},
        {"\x1b[7m\x1b[27m", 0x07},
    };
    for (const auto& c : cases) {
        reset_ansi_interpreter();
        CONATTR = 7;
        OUTSTR(c.seq);
        EXPECT_EQ(CONATTR, c.attr) << std::string(c.seq + 1);
        OUTSTR("\x1b[0m");
    }
}

TEST_F(Output, ColumnEightyWrapsAndRowTwentyFourScrolls)
{
    OUTSTR(std::string(80, 'a'));
    EXPECT_EQ(CONCOL(), 1);
    EXPECT_EQ(CONROW(), 2);
    OUTSTR("\x1b[24;1H");
    OUTLN("bottom");
    EXPECT_EQ(CONROW(), 24);
    EXPECT_EQ(trimmed(23), "bottom");
    EXPECT_EQ(trimmed(1), "");  // row 1 (the a's) scrolled off, row 2 moved up
}

TEST_F(Output, SevenBitReduction)
{
    EIGHTBIT = false;
    OUTSTR("\xc9\xcd\xbb");
    EXPECT_EQ(row(1).substr(0, 3), "\xc9=*");
    EXPECT_EQ(to_7bit("\x80\xaf\xb0\xb3\xc4\xdc\xdf\xe0\xff"), "C>:|-.'a ");
    OUTSTR("\x1b[2;1H");
    OUTSTR(std::string(200, '\xdb'));
    EXPECT_EQ(CONROW(), 4);  // all 200 characters went out
    EXPECT_EQ(CONCOL(), 41);
}

TEST_F(Output, SevenBitTableNeverMakesAControl)
{
    for (int b = 32; b < 256; ++b) {
        if (b == 127)
            continue;
        auto r = static_cast<std::uint8_t>(to_7bit(std::string(1, static_cast<char>(b)))[0]);
        EXPECT_TRUE(r >= 32 && r != 127) << b << " became " << int(r);
        // Letters, signs and Greek: a plain character. The line-drawing
        // bytes the table leaves alone stay themselves.
        if (b < 176 || b >= 224) {
            EXPECT_TRUE(r < 127) << b << " became " << int(r);
        }
    }
    struct Case {
        const char* text;
        const char* plain;
    } cases[] = {
        {"gar\x87on", "garcon"},                       // the c that was a bell
        {"caf\x82 \x8a", "cafe e"},                    // the e grave that was a line feed
        {"d\x8c" "ner", "diner"},                      // the i circumflex that was a form feed
        {"\x9b \x9c \x9d \x9e \x9f", "c L Y P f"},     // the cent sign that was an ESC
        {"\x80\x81\x8e\x8f\x90\x92\x99\x9a", "CuAAEAOU"},
        {"\xa0\xa1\xa2\xa3\xa4\xa5\xa8\xad\xae\xaf", "aiounN?!<>"},
        {"\xe0\xe1\xe3\xe6\xf1\xf8\xfd\xff", "aBpu+o2 "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(to_7bit(c.text), c.plain) << c.plain;

    // On the screen: a form feed no more, the rest of the screen stays.
    EIGHTBIT = false;
    OUTSTR("first");
    OUTSTR("\x1b[2;1Hd\x8cner \x9b" "5");
    EXPECT_EQ(trimmed(1), "first");
    EXPECT_EQ(trimmed(2), "diner c5");
}

TEST_F(Output, SetcolorInEachEmulation)
{
    // Ansi: straight to the console; the same colour twice does nothing.
    SETCOLOR(14);
    EXPECT_EQ(CONATTR, 14);
    EXPECT_EQ(current_colour(), 14);
    OUTSTR("\x1b[0;31m");  // printed text changes the screen colour only
    SETCOLOR(14);
    EXPECT_EQ(CONATTR, 0x04);
    // 0 sets grey on black but leaves the current colour alone.
    SETCOLOR(0);
    EXPECT_EQ(CONATTR, 7);
    EXPECT_EQ(current_colour(), 14);

    // Mono: the colour becomes a rendition sequence through the interpreter.
    EMULATION = Emulation::Mono;
    SETCOLOR(1);
    struct Case {
        int attr;
        int screen;
    } mono[] = {{14, 0x07}, {15, 0x0F}, {23, 0x17}, {0x8F, 0x8F}, {0x1C, 0x07}};
    for (const auto& c : mono) {
        reset_ansi_interpreter();
        CONATTR = 0x4E;
        SETCOLOR(c.attr);
        EXPECT_EQ(CONATTR, c.screen) << c.attr;
        EXPECT_EQ(current_colour(), c.attr);
    }

    // None: nothing but the grey of colour 0.
    EMULATION = Emulation::None;
    CONATTR = 0x1E;
    SETCOLOR(12);
    EXPECT_EQ(CONATTR, 0x1E);
    SETCOLORS(4, 1);
    EXPECT_EQ(CONATTR, 0x1E);
    EMULATION = Emulation::Ansi;
    SETCOLORS(4, 1);
    EXPECT_EQ(CONATTR, 0x14);
}

TEST_F(Output, SetcolorsComparesTheWholeAttribute)
{
    struct Case {
        int fg, bg, attr;
    } pairs[] = {{7, 0, 0x07}, {0, 7, 0x70}, {1, 0, 0x01}, {0, 1, 0x10}, {15, 1, 0x1F}, {14, 1, 0x1E}};
    // Each pair after the one before it: pairs whose OR is alike still differ.
    for (const auto& c : pairs) {
        SETCOLORS(c.fg, c.bg);
        EXPECT_EQ(CONATTR, c.attr) << c.fg << "," << c.bg;
        EXPECT_EQ(current_colour(), c.attr) << c.fg << "," << c.bg;
    }
    // The same pair again sends nothing; so does the attribute SETCOLOR set.
    OUTSTR("\x1b[0m");
    SETCOLORS(14, 1);
    EXPECT_EQ(CONATTR, 0x07);
    SETCOLOR(0x2A);
    CONATTR = 7;
    SETCOLORS(10, 2);
    EXPECT_EQ(CONATTR, 0x07);
}

TEST_F(Output, ControlUSequences)
{
    EMULATION = Emulation::ControlU;
    console_take_captured();
    SETCOLOR(0x1E);
    EXPECT_EQ(console_take_captured(), std::string("\x15" "a\x01\x15" "A\x0e", 6));
    SETCOLOR(0x20);  // background only: no foreground code
    EXPECT_EQ(console_take_captured(), std::string("\x15" "a\x02", 3));
    CLS();
    EXPECT_NE(console_take_captured().find("\x15" "C"), std::string::npos);
    CLEARLINE();
    EXPECT_NE(console_take_captured().find("\x15" "e"), std::string::npos);
}

TEST_F(Output, TessAndNoneScreenCodes)
{
    EMULATION = Emulation::Tess;
    console_take_captured();
    CLS();
    EXPECT_NE(console_take_captured().find("\x1b" "2J"), std::string::npos);
    CLEARLINE();
    EXPECT_NE(console_take_captured().find("\x1b" "K"), std::string::npos);
    OUTSTR("\x1b[5;5H");
    SAVECURSOR();
    OUTSTR("\x1b[9;9H");
    RESTORECURSOR();
    EXPECT_EQ(CONCOL(), 5);
    EXPECT_EQ(CONROW(), 5);

    EMULATION = Emulation::None;
    console_take_captured();
    CLS();
    EXPECT_NE(console_take_captured().find('\f'), std::string::npos);
    MOVETO(10, 5);
    // Positioned, then 10 spaces and 5 line feeds for the remote side.
    EXPECT_EQ(CONCOL(), 20);
    EXPECT_EQ(CONROW(), 10);
    OUTSTR("\x1b[3;70H");
    CLEARLINE();
    EXPECT_EQ(CONCOL(), 79);  // spaces up to and including column 78
}

TEST_F(Output, AnsiSaveRestoreAndMoveto)
{
    MOVETO(10, 5);
    EXPECT_EQ(CONCOL(), 10);
    EXPECT_EQ(CONROW(), 5);
    SAVECURSOR();
    OUTAT(1, 1, "x");
    RESTORECURSOR();
    EXPECT_EQ(CONCOL(), 10);
    EXPECT_EQ(CONROW(), 5);
    EMULATION = Emulation::Mono;  // Mono has no save/restore
    SAVECURSOR();
    OUTAT(1, 1, "y");
    RESTORECURSOR();
    EXPECT_EQ(CONCOL(), 2);
}

TEST_F(Output, WarnlineIsYellowAndRestoresTheColour)
{
    CONATTR = 0x1B;
    WARNLINE("dsz port 2", 0);
    EXPECT_EQ(con_attr_at(1, 1), 0x1E);
    EXPECT_EQ(row(1).substr(0, 10), "dsz port 2");
    EXPECT_EQ(CONROW(), 2);
    EXPECT_EQ(CONATTR, 0x1B);
}
