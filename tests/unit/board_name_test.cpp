// The board's name in the shipped screens: fitted to its frames, drawn in the
// logo font, filled in by the board tool when it installs them and again when
// the name changes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/recfile.h"
#include "tests/unit/board_fixture.h"
#include "tests/unit/file_helpers.h"
#include "tools/corvcfg/board_name.h"

namespace {

TEST(BoardName, FittedToItsColumns)
{
    struct Case {
        const char* name;
        int columns;
        const char* shown;
    };
    const Case cases[] = {
        {"Corvantis", 17, "C O R V A N T I S"},
        {"Saltydog", 17, "S A L T Y D O G  "},
        {"The Rusty Anchor", 17, "The Rusty Anchor "},
        {"The Rusty Anchor Tavern", 17, "The Rusty Anchor "},  // cut, never past the frame
        {"Zed", 5, "Z E D"},
        {"", 4, "    "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fitted_board_name(c.name, c.columns), c.shown) << c.name;
}

// Shown width of a logo row: its bytes without the colour sequences.
std::size_t shown_width(const std::string& row)
{
    std::size_t n = 0;
    for (std::size_t i = 0; i < row.size(); ++i) {
        if (row[i] == '\x1b') {
            i = row.find('m', i);
            continue;
        }
        ++n;
    }
    return n;
}

TEST(BoardName, TheLogoFontCoversLettersAndDigits)
{
    // Every letter and digit has a glyph: a name of them is drawn, not written.
    for (const char* name : {"ABCDEFGH", "IJKLMNOP", "QRSTUVWX", "YZ012345", "6789", "SALTYDOG", "saltydog"}) {
        std::vector<std::string> rows = board_logo_rows(name);
        ASSERT_EQ(rows.size(), 6u) << name;
        EXPECT_EQ(rows[0].find(name), std::string::npos) << name << " was written, not drawn";
        EXPECT_NE(rows[1].find('\xdb'), std::string::npos) << name;  // full blocks of the strokes
        for (const std::string& r : rows)
            EXPECT_LE(shown_width(r), 78u) << name;
    }
    EXPECT_EQ(board_logo_rows("SALTYDOG"), board_logo_rows("saltydog"));
    // Too wide for the screen, or a character the font lacks: the name in
    // letters on the middle row, nothing drawn past 78 columns.
    for (const char* name : {"The Rusty Anchor", "Caf\x82 Noir"}) {
        std::vector<std::string> rows = board_logo_rows(name);
        ASSERT_EQ(rows.size(), 6u) << name;
        std::string letters = fitted_board_name(name, 78);
        letters.erase(letters.find_last_not_of(' ') + 1);
        EXPECT_NE(rows[2].find(letters), std::string::npos) << name;
        for (const std::string& r : rows)
            EXPECT_LE(shown_width(r), 78u) << name;
    }
}

TEST(BoardName, TokensFilledIn)
{
    EXPECT_EQ(fill_board_name("a@NAME5@b", "Zed"), "aZ E Db");
    EXPECT_EQ(fill_board_name("mail me@home, @NAMEX@ @@", "Zed"), "mail me@home, @NAMEX@ @@") << "only tokens change";
    std::string logo = fill_board_name("@LOGO1@|@LOGO6@", "Zed");
    EXPECT_EQ(logo, board_logo_rows("Zed")[0] + "|" + board_logo_rows("Zed")[5]);
}

// The board tool puts the board's name into the screens it installs, draws
// them again when the name changes, and keeps a screen the SysOp changed.
TEST_F(BoardTest, ScreensCarryTheBoardsName)
{
    auto screen = [&](const char* name) { return slurp(file(std::string("menus/") + name)); };
    for (const char* s : {"main.ans", "startup.ans", "header.ans", "goodbye.ans"}) {
        EXPECT_EQ(screen(s).find("@NAME"), std::string::npos) << s;
        EXPECT_EQ(screen(s).find("@LOGO"), std::string::npos) << s;
    }
    EXPECT_NE(screen("main.ans").find("C O R V A N T I S"), std::string::npos);

    put(file("menus/goodbye.ans"), "the SysOp's own goodbye");
    ProcessResult r = run_program("corvcfg", {"-d", board(), "config", "set", "FULLSYSNAME", "Saltydog"});
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_NE(screen("main.ans").find("S A L T Y D O G"), std::string::npos);
    EXPECT_EQ(screen("main.ans").find("C O R V A N T I S"), std::string::npos);
    EXPECT_NE(screen("startup.ans").find(board_logo_rows("Saltydog")[1]), std::string::npos);
    EXPECT_EQ(screen("goodbye.ans"), "the SysOp's own goodbye");
    EXPECT_NE(r.out.find("kept " + file("menus/goodbye.ans")), std::string::npos) << r.out;
}

}  // namespace
