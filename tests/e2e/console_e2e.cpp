// What the console sends a real terminal for bytes and colours that
// terminals treat differently: control bytes drawn as glyphs, and bright
// colours, on a UTF-8 and on a CP437 terminal.
#include <fstream>
#include <string>

#include "platform/charset.h"
#include "tests/e2e/harness.h"

using namespace e2e;

namespace {

std::string write_screen(const Board& b, const std::string& name, const std::string& data)
{
    std::string path = b.file("menus/" + name);
    std::ofstream(path, std::ios::binary) << data;
    return path;
}

std::string glyph(unsigned char b)
{
    std::string s;
    append_utf8(s, cp437_to_unicode(b));
    return s;
}

// Control bytes a CP437 terminal may act on; the console sends a space.
bool acted_on(unsigned char b)
{
    switch (b) {
    case 0: case 5: case 9: case 11: case 14: case 15: case 17: case 19: case 24: case 127:
        return true;
    default:
        return false;
    }
}

}  // namespace

class ConsoleBytes : public BoardTest, public ::testing::WithParamInterface<Charset> {};

// A display file with every control byte the console draws (all below 32 and
// 127, bar BEL, BS, LF, FF, CR, the end-of-file mark and ESC, which act): the
// terminal's cursor stays in step with the model, a UTF-8 terminal shows each
// glyph (NUL a blank), and a CP437 terminal never gets ENQ, which would make
// it answer as if the caller typed.
TEST_P(ConsoleBytes, ControlBytesKeepTheTerminalInStep)
{
    std::string bytes;
    for (int b = 0; b < 32; ++b)
        if (b != 7 && b != 8 && b != 10 && b != 12 && b != 13 && b != 26 && b != 27)
            bytes += static_cast<char>(b);
    bytes += '\x7f';
    std::string want = "A";
    for (char ch : bytes) {
        auto b = static_cast<unsigned char>(ch);
        bool blank = b == 0 || (GetParam() == Charset::Cp437 && acted_on(b));
        want += blank ? std::string(" ") : glyph(b);
    }
    want += "Z";

    TermOptions opts;
    opts.charset = GetParam();
    Terminal t(program_path("corvcfg"),
               {"-d", board().dir(), "show", write_screen(board(), "ctrl.ans", "A" + bytes + "Z\r\nnext")},
               board().dir(), opts);
    ASSERT_TRUE(t.started());
    ASSERT_EQ(t.wait_for_exit(), 0) << t.describe();
    EXPECT_EQ(t.row_text(1), want) << t.describe();
    EXPECT_EQ(t.row_text(2), "next") << t.describe();
    EXPECT_EQ(t.output().find('\0'), std::string::npos);
    EXPECT_EQ(t.output().find('\x05'), std::string::npos);
}

// Bright colours come out bright on both: the CP437 terminal gets the bold
// form, the UTF-8 terminal the colours 90-97 without bold (on many current
// terminals bold is not brighter, and dark grey would be black).
TEST_P(ConsoleBytes, BrightColoursPerCharset)
{
    const std::string data = "\x1b[1;30mgrey\x1b[0;1;37mwhite\x1b[0;1;31;44mred\x1b[0mplain";
    TermOptions opts;
    opts.charset = GetParam();
    Terminal t(program_path("corvcfg"), {"-d", board().dir(), "show", write_screen(board(), "bright.ans", data)},
               board().dir(), opts);
    ASSERT_TRUE(t.started());
    ASSERT_EQ(t.wait_for_exit(), 0) << t.describe();
    ASSERT_EQ(t.row_text(1), "greywhiteredplain") << t.describe();
    EXPECT_EQ(t.fg(1, 1), 8);
    EXPECT_EQ(t.fg(5, 1), 15);
    EXPECT_EQ(t.fg(10, 1), 12);
    EXPECT_EQ(t.bg(10, 1), 1);
    EXPECT_EQ(t.fg(13, 1), 7);
    if (GetParam() == Charset::Utf8) {
        EXPECT_NE(t.output().find("\x1b[0;90;40mgrey"), std::string::npos) << t.output();
        EXPECT_NE(t.output().find("\x1b[0;91;44mred"), std::string::npos) << t.output();
    } else {
        EXPECT_NE(t.output().find("\x1b[0;1;30;40mgrey"), std::string::npos) << t.output();
        EXPECT_NE(t.output().find("\x1b[0;1;31;44mred"), std::string::npos) << t.output();
    }
}

INSTANTIATE_TEST_SUITE_P(Charsets, ConsoleBytes, ::testing::Values(Charset::Utf8, Charset::Cp437),
                         [](const auto& info) { return info.param == Charset::Utf8 ? "utf8" : "cp437"; });
