// Display files through the real console: what a caller's terminal shows
// after `corvcfg show` (the node's own console and output channel on a pty)
// is compared cell by cell with the console's 80x24 model, computed here by
// running the same file through the same code in memory.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/vars.h"
#include "platform/charset.h"
#include "platform/console.h"
#include "term/output.h"
#include "term/pipes.h"
#include "tests/e2e/harness.h"

using namespace e2e;

namespace {

const std::string CSI = "\x1b[";

std::string cp437(std::initializer_list<int> bytes)
{
    std::string s;
    for (int b : bytes)
        s += static_cast<char>(b);
    return s;
}

std::string repeat(const std::string& s, int n)
{
    std::string r;
    for (int i = 0; i < n; ++i)
        r += s;
    return r;
}

// A screen as the BBS scene drew them: colours with bold, blink and reverse,
// cursor moves, saved positions, partial clears, CP437 box and block bytes,
// pipe colour codes, a row exactly 79 wide and one too long, CR LF line ends
// and a SAUCE-like tail after the DOS end-of-file mark. It runs past row 24,
// so the screen scrolls by a row, with a coloured background.
std::string mixed_screen()
{
    // The whole screen in blue first.
    std::string s = CSI + "0;44m" + CSI + "2J" + CSI + "0m";
    // Rows 1-2: something to wipe with "clear to the cursor" in red.
    s += "junk junk junk junk\r\nmore junk" + CSI + "2;5H" + CSI + "41m" + CSI + "1J" + CSI + "0m";
    s += CSI + "3;1H";
    // Row 3: a bright box top on blue.
    s += CSI + "0;1;33;44m" + cp437({201}) + repeat(cp437({205}), 10) + " Corvantis " + repeat(cp437({205}), 10) +
         cp437({187}) + CSI + "0m\r\n";
    // Row 4: blink, reverse and back, everything at once.
    s += cp437({186}) + CSI + "5;31mblink" + CSI + "0m " + CSI + "7;32mreverse" + CSI + "27m back" + CSI + "0m " +
         CSI + "1;5;7;34;43mall" + CSI + "0m " + CSI + "mbold by default" + CSI + "0m" + cp437({186}) + "\r\n";
    // Row 5: blocks, single-line boxes, shades and two low glyphs.
    s += cp437({176, 177, 178, 219, 220, 223, 221, 222, 254, 32, 218, 196, 194, 196, 191, 32, 192, 196, 193, 196, 217,
                32, 3, 16, 32, 227, 230, 241, 248}) +
         "\r\n";
    // Row 6: pipe colour codes; the backtick pair is not a display-file code.
    s += "|04red |12light red |15white |01blue|07 plain `5 |zz|00gone\r\n";
    // Row 7: a saved position, a trip away and back.
    s += CSI + "ssaved here" + CSI + "12;60H" + CSI + "36mfar away" + CSI + "u" + CSI + "6CX" + CSI + "0m\r\n";
    // Row 8: relative moves, the up move writing into row 6.
    s += "0123456789" + CSI + "2Aup" + CSI + "3Bdown" + CSI + "10Cright" + CSI + "4Dleft\r\n";
    // Rows 10-12: clear to the end, to the start and the whole row.
    s += CSI + "44m" + std::string(40, 'K') + CSI + "20D" + CSI + "K" + CSI + "0m\r\n";
    s += std::string(20, 'L') + CSI + "10D" + CSI + "46m" + CSI + "1K" + CSI + "0m!\r\n";
    s += std::string(10, 'M') + CSI + "45m" + CSI + "2K" + CSI + "0mafter 2K\r\n";
    // Row 13: exactly 79 columns; row 14: 85 characters, broken after 79.
    s += CSI + "32m" + repeat("1234567890", 7) + "123456789" + CSI + "0m\r\n";
    s += repeat("abcdefghij", 8) + "KLMNO\r\n";
    // Row 16 on: rows below, then cleared from the middle of row 16 down.
    s += "before 0J" + CSI + "17;1Hzzzz" + CSI + "18;1Hzzzz" + CSI + "16;5H" + CSI + "43m" + CSI + "0J" + CSI + "0m";
    s += CSI + "17;1H";
    for (int i = 17; i <= 23; ++i)
        s += "line " + std::to_string(i) + "\r\n";
    s += CSI + "46mscrolled in cyan\r\n" + CSI + "0mlast line";
    s += "\x1a" "SAUCE00 hidden tail\r\n";
    return s;
}

struct ModelCell {
    std::string glyph;  // UTF-8
    int fg, bg;
    bool blink;
};

struct Model {
    std::vector<ModelCell> cells;  // row by row
    int col, row;                  // the cursor

    const ModelCell& at(int c, int r) const { return cells[static_cast<std::size_t>((r - 1) * CON_COLS + c - 1)]; }
};

// The console's own screen after the file, run through the node's output
// channel in memory with the settings `corvcfg show` uses.
Model model_of(const std::string& data)
{
    console_open_capture(true);
    EMULATION = Emulation::Ansi;
    EIGHTBIT = true;
    OUTTARGET = OutputTarget::Both;
    init_output();
    show_display_text(data);
    console_take_captured();
    Model m;
    m.col = CONCOL();
    m.row = CONROW();
    for (int row = 1; row <= CON_ROWS; ++row) {
        for (int col = 1; col <= CON_COLS; ++col) {
            std::uint8_t a = con_attr_at(col, row);
            ModelCell c;
            append_utf8(c.glyph, cp437_to_unicode(con_char_at(col, row)));
            c.fg = a & 0x0F;
            c.bg = (a >> 4) & 0x07;
            c.blink = (a & 0x80) != 0;
            m.cells.push_back(c);
        }
    }
    return m;
}

std::string write_file(const Board& b, const std::string& name, const std::string& data)
{
    std::string path = b.file("menus/" + name);
    std::ofstream(path, std::ios::binary) << data;
    return path;
}

struct ShowCase {
    const char* name;
    int cols, rows;
    Charset charset;
};

}  // namespace

class ScreenModel : public BoardTest, public ::testing::WithParamInterface<ShowCase> {};

TEST_P(ScreenModel, TerminalShowsExactlyTheConsoleModel)
{
    const ShowCase& c = GetParam();
    const std::string data = mixed_screen();
    const Model model = model_of(data);
    // The model itself went where the file sends it (a broken model would
    // otherwise be matched faithfully). The file scrolled the screen by a
    // row: the wiped rows 1-2 are now row 1, the box top row 2.
    ASSERT_EQ(model.at(5, 1).glyph + model.at(6, 1).glyph, " j");
    ASSERT_EQ(model.at(13, 2).glyph, "C");
    ASSERT_EQ(model.at(1, 14).glyph + model.at(2, 14).glyph, "jK");
    ASSERT_EQ(model.at(70, 2).bg, 1);  // the blue of the first clear

    TermOptions opts;
    opts.cols = c.cols;
    opts.rows = c.rows;
    opts.charset = c.charset;
    Terminal t(program_path("corvcfg"), {"-d", board().dir(), "show", write_file(board(), "mixed.ans", data)},
               board().dir(), opts);
    ASSERT_TRUE(t.started());
    ASSERT_EQ(t.wait_for_exit(), 0) << t.describe();

    int mismatches = 0;
    for (int row = 1; row <= CON_ROWS; ++row) {
        for (int col = 1; col <= CON_COLS; ++col) {
            const ModelCell& m = model.at(col, row);
            std::string glyph = t.cell_text(col, row);
            int fg = t.fg(col, row), bg = t.bg(col, row);
            bool blink = t.blink(col, row);
            if (glyph != m.glyph || fg != m.fg || bg != m.bg || blink != m.blink) {
                if (++mismatches <= 10)
                    ADD_FAILURE() << "column " << col << ", row " << row << ": screen '" << glyph << "' " << fg
                                  << " on " << bg << (blink ? " blinking" : "") << ", model '" << m.glyph << "' "
                                  << m.fg << " on " << m.bg << (m.blink ? " blinking" : "");
            }
        }
    }
    EXPECT_EQ(mismatches, 0) << t.describe();
    if (c.rows == CON_ROWS) {
        // Where the next text would go. (On a taller terminal the console
        // leaves the cursor below the board's screen when it closes.)
        EXPECT_EQ(t.cursor(), std::make_pair(model.col, model.row));
    }
    // Nothing after the end-of-file mark, and nothing outside the board's
    // 80x24 screen on a larger terminal.
    EXPECT_EQ(t.screen_text().find("SAUCE"), std::string::npos);
    for (int row = 1; row <= t.rows(); ++row)
        for (int col = row <= CON_ROWS ? CON_COLS + 1 : 1; col <= t.cols(); ++col) {
            ASSERT_EQ(t.cell_text(col, row), " ") << "column " << col << ", row " << row << "\n" << t.describe();
            ASSERT_EQ(t.bg(col, row), 0) << "column " << col << ", row " << row;
        }
    if (c.charset == Charset::Cp437) {
        // The terminal got the PC bytes themselves, never their UTF-8 form.
        EXPECT_NE(t.output().find(cp437({201, 205, 205})), std::string::npos);
        EXPECT_EQ(t.output().find("\xe2\x95\x94"), std::string::npos);
    } else {
        EXPECT_NE(t.output().find("\xe2\x95\x94\xe2\x95\x90"), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(ScreenOnTerminals, ScreenModel,
                         ::testing::Values(ShowCase{"utf8_80x24", 80, 24, Charset::Utf8},
                                           ShowCase{"utf8_100x30", 100, 30, Charset::Utf8},
                                           ShowCase{"cp437_80x24", 80, 24, Charset::Cp437},
                                           ShowCase{"cp437_100x30", 100, 30, Charset::Cp437}),
                         [](const auto& info) { return std::string(info.param.name); });

// Screens drawn 79 columns wide end every row with CR LF right after the
// 79th character: the break the console makes at column 80 and the file's
// own line end are one line end, not two. A longer row breaks after 79.
using ScreenRows = BoardTest;

TEST_F(ScreenRows, RowsOf79ColumnsAreNotDoubleSpacedAndLongerRowsBreakAfter79)
{
    std::string data;
    for (char ch = 'a'; ch <= 'e'; ++ch)
        data += std::string(79, ch) + "\r\n";
    // A colour change between the 79th character and the line end, as
    // drawing programs leave it.
    data += CSI + "1;32m" + std::string(79, 'g') + CSI + "0m\r\n";
    data += std::string(79, 'x') + "yyyyyy\r\n";
    data += "end\r\n";
    Terminal t(program_path("corvcfg"), {"-d", board().dir(), "show", write_file(board(), "wide.ans", data)},
               board().dir());
    ASSERT_EQ(t.wait_for_exit(), 0) << t.describe();

    const std::vector<std::string> expected = {std::string(79, 'a'), std::string(79, 'b'), std::string(79, 'c'),
                                               std::string(79, 'd'), std::string(79, 'e'), std::string(79, 'g'),
                                               std::string(79, 'x'), "yyyyyy", "end", ""};
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(t.row_text(static_cast<int>(i) + 1), expected[i]) << "row " << i + 1 << "\n" << t.describe();
    EXPECT_EQ(t.fg(79, 6), 10);
    EXPECT_EQ(t.fg(1, 7), 7);
}

// What a caller types in UTF-8 reaches the node as code page 437: the handle
// prompt echoes an accented letter as itself, and a character the PC set
// does not have is dropped whole. The node's log shows the bytes it got.
using ScreenCharset = BoardTest;

TEST_F(ScreenCharset, TypedUtf8ReachesTheNodeAsCp437)
{
    Terminal& t = start_node({"-ANSI", "-8BIT"});
    ASSERT_TRUE(t.wait_for_text("Start >")) << t.describe();
    t.send("C\r");  // check an account: the login's handle prompt
    ASSERT_TRUE(t.wait_for_text("Handle or user number:")) << t.describe();
    t.send("Zo\xc3\xab\xe2\x98\x83x");  // "Zoë", a snowman, "x"
    ASSERT_TRUE(t.wait_for_text("Handle or user number: Zoëx")) << t.describe();
    std::string out = t.output();
    EXPECT_EQ(out.find("\xe2\x98\x83"), std::string::npos);
    EXPECT_EQ(out.find("\xef\xbf\xbd"), std::string::npos);  // no replacement character either
    t.send("\r");
    ASSERT_TRUE(t.wait_for_text("Press a key")) << t.describe();

    // Today's node log holds the handle as the node received it.
    std::string log;
    for (const auto& entry : std::filesystem::directory_iterator(board().file("logs")))
        if (entry.path().extension() == ".LOG") {
            std::ifstream f(entry.path(), std::ios::binary);
            log.assign(std::istreambuf_iterator<char>(f), {});
        }
    EXPECT_NE(log.find("Zo\x89x Checked for access"), std::string::npos) << log;
}
