// The node's start-up as a caller's terminal sees it: the help screen and a
// board without its language strings.
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"

using namespace e2e;

namespace {

constexpr const char* help_title = "Corvantis:BBS Command Line Help";

}  // namespace

// The help screen on terminals of several sizes: the board's screen is 80x24
// whatever the terminal, so it is drawn at the same place on each.
class HelpScreen : public BoardTest, public ::testing::WithParamInterface<std::pair<int, int>> {};

TEST_P(HelpScreen, ShownInItsColoursThenExit255WithTheLineRestored)
{
    TermOptions opts;
    std::tie(opts.cols, opts.rows) = GetParam();
    Terminal& t = start_node({"-?"}, opts);
    ASSERT_TRUE(t.wait_for_text(help_title)) << t.describe();
    EXPECT_EQ(t.wait_for_exit(), 255) << t.describe();

    EXPECT_EQ(t.row_text(1), "");
    EXPECT_EQ(t.row_text(2), help_title);
    EXPECT_EQ(t.row_text(3), "");
    EXPECT_EQ(t.row_text(4), "-C       Config File");
    EXPECT_EQ(t.row_text(14), "-NOANSI  Don't Use ANSI");
    for (int row = 15; row <= t.rows(); ++row)
        EXPECT_EQ(t.row_text(row), "") << "row " << row << "\n" << t.describe();

    // The title in light cyan, the options in cyan, all on black.
    for (int col = 1; col <= 31; ++col) {
        EXPECT_EQ(t.fg(col, 2), 11) << "column " << col;
        EXPECT_EQ(t.bg(col, 2), 0) << "column " << col;
    }
    for (int row = 4; row <= 14; ++row) {
        std::string text = t.row_text(row);
        ASSERT_EQ(text.substr(0, 1), "-") << "row " << row;
        for (int col = 1; col <= static_cast<int>(text.size()); ++col) {
            EXPECT_EQ(t.fg(col, row), 3) << "column " << col << ", row " << row;
            EXPECT_EQ(t.bg(col, row), 0) << "column " << col << ", row " << row;
        }
    }

    // Left as found: the rendition reset, the line back in its own mode, the
    // cursor below the help inside the board's screen.
    EXPECT_TRUE(t.pen_is_default());
    EXPECT_EQ(t.terminal_mode_changes(), "");
    auto [col, row] = t.cursor();
    EXPECT_EQ(col, 1);
    EXPECT_GE(row, 15);
    EXPECT_LE(row, 24);
}

INSTANTIATE_TEST_SUITE_P(TerminalSizes, HelpScreen,
                         ::testing::Values(std::make_pair(80, 24), std::make_pair(80, 30), std::make_pair(100, 30)),
                         [](const auto& info) {
                             return std::to_string(info.param.first) + "x" + std::to_string(info.param.second);
                         });

// A board whose data/strings.dat is gone: the node says so on the caller's
// terminal, in the character set that terminal speaks, and exits 255.
using StartupScreen = BoardTest;

TEST_F(StartupScreen, MissingStringsShownInTheTerminalsCharset)
{
    ASSERT_TRUE(std::filesystem::remove(board().file("data/strings.dat")));
    struct Case {
        const char* name;
        Charset charset;
        std::vector<std::string> env;
        std::string square;  // how the node sends the CP437 square 0xFE
    };
    const std::vector<Case> cases = {
        {"utf8 by setting", Charset::Utf8, {}, "\xe2\x96\xa0"},
        {"cp437 by setting", Charset::Cp437, {}, "\xfe"},
        {"utf8 by locale", Charset::Utf8, {"CORVANTIS_CHARSET", "LANG=en_US.UTF-8"}, "\xe2\x96\xa0"},
        {"cp437 by locale", Charset::Cp437, {"CORVANTIS_CHARSET", "LANG=C"}, "\xfe"},
    };
    const std::string line1 = " " + board().file("data/STRINGS.DAT was not found");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TermOptions opts;
        opts.charset = c.charset;
        opts.env = c.env;
        Terminal& t = start_node({}, opts);
        ASSERT_TRUE(t.wait_for_text("STRINGS.DAT was not found")) << t.describe();
        EXPECT_EQ(t.wait_for_exit(), 255) << t.describe();
        EXPECT_EQ(t.row_text(1), "■" + line1) << t.describe();
        EXPECT_EQ(t.row_text(2), "  You must run CONFIG.EXE first");
        EXPECT_NE(t.output().find(c.square + line1), std::string::npos);
        EXPECT_EQ(t.fg(1, 1), 7);
        EXPECT_EQ(t.bg(1, 1), 0);
        EXPECT_EQ(t.terminal_mode_changes(), "");
    }
}
