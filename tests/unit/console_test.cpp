// What the caller's terminal receives from the console: the bytes each glyph
// and colour goes out as, in both character sets.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/charset.h"
#include "platform/console.h"

namespace {

// The drawn bytes without their cursor and colour sequences (ESC [ ... final).
std::string text_of(const std::string& drawn)
{
    std::string s;
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        if (drawn[i] != '\x1b' || i + 1 >= drawn.size() || drawn[i + 1] != '[') {
            s += drawn[i];
            continue;
        }
        i += 2;
        while (i < drawn.size() && !(drawn[i] >= 0x40 && drawn[i] <= 0x7e))
            ++i;
    }
    return s;
}

// Bytes below 32 and 127, bar the four the console acts on (BEL rings,
// BS, LF and CR move the cursor): these are drawn as glyphs.
std::string drawn_control_bytes()
{
    std::string bytes;
    for (int b = 0; b < 32; ++b)
        if (b != 7 && b != 8 && b != 10 && b != 13)
            bytes += static_cast<char>(b);
    bytes += '\x7f';
    return bytes;
}

}  // namespace

// On a UTF-8 terminal every control byte the model draws goes out as the
// glyph the PC shows for it, NUL as the blank cell it is: a raw control would
// leave the terminal's cursor behind the model's, or make it act.
TEST(ConsoleGlyphs, Utf8TerminalGetsEveryDrawnControlByteAsItsGlyph)
{
    console_open_capture(true);
    const std::string bytes = drawn_control_bytes();
    std::string want;
    for (char ch : bytes) {
        auto b = static_cast<std::uint8_t>(ch);
        if (b == 0)
            want += ' ';
        else
            append_utf8(want, cp437_to_unicode(b));
    }
    con_write(bytes);
    std::string drawn = console_take_captured();
    EXPECT_EQ(text_of(drawn), want);
    for (char ch : text_of(drawn))
        EXPECT_FALSE(static_cast<std::uint8_t>(ch) < 0x20 || ch == 0x7f)
            << "control byte " << int(static_cast<std::uint8_t>(ch)) << " reached the terminal";
    // The model holds the bytes themselves, its cursor past all of them.
    EXPECT_EQ(CONCOL(), 1 + static_cast<int>(bytes.size()));
    for (std::size_t i = 0; i < bytes.size(); ++i)
        EXPECT_EQ(con_char_at(1 + static_cast<int>(i), 1), static_cast<std::uint8_t>(bytes[i]));
}

// A CP437 terminal takes the node's bytes raw, the glyphs of control bytes
// included, except the bytes a terminal may act on, which go out as a space.
TEST(ConsoleGlyphs, Cp437TerminalGetsASpaceForBytesItMightActOn)
{
    struct Case {
        std::uint8_t byte;
        bool as_space;
        const char* what;
    };
    const Case cases[] = {
        {0x00, true, "NUL"},
        {0x05, true, "ENQ: a VT-family terminal answers it as if the caller typed"},
        {0x09, true, "tab"},
        {0x0B, true, "vertical tab"},
        {0x0C, true, "form feed"},
        {0x0E, true, "shift out"},
        {0x0F, true, "shift in"},
        {0x11, true, "DC1: XON on a VT100"},
        {0x13, true, "DC3: XOFF on a VT100, which locks its keyboard"},
        {0x18, true, "CAN"},
        {0x1A, true, "SUB"},
        {0x1B, true, "ESC"},
        {0x7F, true, "DEL"},
        {0x9B, true, "8-bit CSI"},
        {0x01, false, "smiling face"},
        {0x03, false, "heart"},
        {0x06, false, "spade"},
        {0x10, false, "right triangle"},
        {0x12, false, "up-down arrow"},
        {0x14, false, "pilcrow"},
        {0x19, false, "down arrow"},
        {0x1E, false, "up triangle"},
        {0x1F, false, "down triangle"},
        {0x82, false, "e acute"},
        {0xC9, false, "box corner"},
        {0xFF, false, "no-break space"},
    };
    for (const Case& c : cases) {
        console_open_capture(false);
        con_putc(c.byte);
        std::string want(1, c.as_space ? ' ' : static_cast<char>(c.byte));
        EXPECT_EQ(text_of(console_take_captured()), want) << c.what;
        EXPECT_EQ(con_char_at(1, 1), c.byte) << c.what << ": the model keeps the byte";
        EXPECT_EQ(CONCOL(), 2) << c.what;
    }
}

// Bright foregrounds: bold on a CP437 terminal, the colours 90-97 (bold off)
// on a UTF-8 one, where many terminals no longer brighten bold.
TEST(ConsoleColours, BrightForegroundPerCharset)
{
    struct Case {
        bool utf8;
        std::uint8_t attr;
        const char* sgr;
    };
    const Case cases[] = {
        {true, 0x08, "\x1b[0;90;40m"},     // dark grey
        {true, 0x0F, "\x1b[0;97;40m"},     // white
        {true, 0x1C, "\x1b[0;91;44m"},     // light red on blue
        {true, 0x8E, "\x1b[0;5;93;40m"},   // blinking yellow
        {true, 0x07, "\x1b[0;37;40m"},     // light grey stays as it was
        {true, 0x70, "\x1b[0;30;47m"},
        {false, 0x08, "\x1b[0;1;30;40m"},
        {false, 0x8E, "\x1b[0;1;5;33;40m"},
        {false, 0x07, "\x1b[0;37;40m"},
    };
    for (const Case& c : cases) {
        console_open_capture(c.utf8);
        CONATTR = c.attr;
        con_putc('x');
        std::string drawn = console_take_captured();
        EXPECT_NE(drawn.find(std::string(c.sgr) + "x"), std::string::npos)
            << (c.utf8 ? "utf8 " : "cp437 ") << int(c.attr) << ": " << drawn.substr(1);
    }
    CONATTR = 7;
}

// The test for plain ASCII looks at sixteen bytes a step, then eight: every
// byte value in every place of a text (either kind of block and the bytes
// after them) is told apart exactly, whatever its neighbours.
TEST(PlainAscii, EveryByteInEveryPlace)
{
    for (char around : {'A', ' ', '~'}) {
        for (std::size_t len : {1u, 7u, 8u, 9u, 16u, 17u, 25u, 33u}) {
            for (std::size_t at = 0; at < len; ++at) {
                for (int b = 0; b < 256; ++b) {
                    std::string text(len, around);
                    text[at] = static_cast<char>(b);
                    ASSERT_EQ(plain_ascii(text), b >= 32 && b <= 126)
                        << "byte " << b << " at " << at << " of " << len << " among '" << around << "'";
                }
            }
        }
    }
    EXPECT_TRUE(plain_ascii(""));
}
