// Screens written by menugen, as a caller sees them through the node: the
// sample board's display settings menu, whose screen menugen made, and a
// screen the SysOp generates on a board for a menu named in capitals.
#include <string>
#include <string_view>

#include "tests/e2e/caller.h"
#include "tests/e2e/harness.h"
#include "tests/unit/run_process.h"

using namespace e2e;

namespace {

constexpr std::string_view display_prompt = "Display >";

// The row whose text contains `text` (0 when none does).
int row_with(Terminal& t, std::string_view text)
{
    for (int row = 1; row <= t.rows(); ++row)
        if (t.row_text(row).find(text) != std::string::npos)
            return row;
    return 0;
}

std::string blanks(std::size_t n) { return std::string(n, ' '); }

// What a generated screen shows above and below its entries: the title and
// the two frames (line drawing on).
void expect_frame_around(Terminal& t, int first_entry_row, int entry_rows)
{
    const std::string bar = [] {
        std::string s;
        for (int i = 0; i < 72; ++i)
            s += "─";
        return s;
    }();
    for (int top : {first_entry_row - 3, first_entry_row + entry_rows}) {
        EXPECT_EQ(t.row_text(top), "  ┌" + bar + "┐") << t.describe();
        EXPECT_EQ(t.row_text(top + 1), "──│" + bar + "│──") << t.describe();
        EXPECT_EQ(t.row_text(top + 2), "  └" + bar + "┘") << t.describe();
    }
    EXPECT_EQ(t.row_text(first_entry_row - 4), blanks(34) + "Corvantis:Pro") << t.describe();
    EXPECT_EQ(t.fg(35, first_entry_row - 4), 15);
    EXPECT_EQ(t.fg(3, first_entry_row - 3), 8);
}

class MenugenScreens : public BoardTest {
protected:
    Caller log_in_sysop(const std::vector<std::string>& args)
    {
        Caller c = at_start_menu(start_node(args));
        EXPECT_TRUE(c.answer("L\r", "Handle or user number:") && c.answer("SysOp\r", "Password:") &&
                    c.answer("Quill\r", scan_question) && c.answer("N\r", main_prompt))
            << c.term().describe();
        return c;
    }
};

}  // namespace

// D on the main menu: the screen menugen made for the display settings menu,
// its keys in light red between red brackets, each key once.
TEST_F(MenugenScreens, DisplaySettingsMenuShowsItsGeneratedScreen)
{
    Caller c = log_in_sysop({"-ANSI", "-8BIT"});
    ASSERT_TRUE(c.answer("D\r", display_prompt)) << c.term().describe();
    Terminal& t = c.term();
    int row = row_with(t, "[?] Show this menu");
    ASSERT_NE(row, 0) << t.describe();
    EXPECT_EQ(t.row_text(row), blanks(14) + "[?] Show this menu [T] Terminal type  [8] Line drawing") << t.describe();
    EXPECT_EQ(t.row_text(row + 1), blanks(14) + "[X] Expert mode    [Q] Main menu") << t.describe();
    expect_frame_around(t, row, 2);
    EXPECT_EQ(t.fg(15, row), 4);
    EXPECT_EQ(t.fg(16, row), 12);
    EXPECT_EQ(t.fg(19, row), 7);

    // The EVERY commands sit on ?, so ? draws the screen again.
    std::size_t mark = c.mark();
    ASSERT_TRUE(c.answer("?\r", display_prompt)) << t.describe();
    EXPECT_NE(c.since(mark).find("[?] Show this menu"), std::string::npos);

    ASSERT_TRUE(c.answer("Q\r", main_prompt)) << t.describe();
}

// The SysOp makes a screen for main with the name in capitals: menugen
// writes main.ans, the name the menu's PRINT opens, and the node shows it.
TEST_F(MenugenScreens, GeneratedScreenReplacesTheMainMenusOwn)
{
    ProcessResult r = run_program("menugen", {"MAIN.DAT"}, board().dir(), {"CORVANTIS_CHARSET=cp437"});
    ASSERT_EQ(r.code, 0) << r.out;
    ASSERT_NE(r.out.find("1: Creating Menu: main.ans\n"), std::string::npos) << r.out;

    Caller c = log_in_sysop({"-ANSI", "-8BIT"});
    Terminal& t = c.term();
    // Main's first keys: its two EVERY commands on Enter alone, the AUTO
    // command's AREA1 (whose letters then hide R, E, A and conference 1),
    // Z, U, K, M, ] and [.
    int row = row_with(t, "[ ] Show the scree");
    ASSERT_NE(row, 0) << t.describe();
    EXPECT_EQ(t.row_text(row), blanks(14) + "[ ] Show the scree [A] Area 1 on ente [Z] New messages,") << t.describe();
    EXPECT_EQ(t.row_text(row + 1), blanks(14) + "[U] Edit a message [K] Delete a messa [M] Choose a messa")
        << t.describe();
    EXPECT_EQ(t.row_text(row + 2), blanks(14) + "[]] Next area      [[] Previous area  [2] Conference 2 (")
        << t.describe();
    EXPECT_EQ(t.row_text(row - 4), blanks(34) + "Corvantis:Pro") << t.describe();
}
