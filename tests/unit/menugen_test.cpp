/*
 * Runs the menugen program on a throwaway board and compares its console output, exit code and
 * written screens byte for byte with text built here. Command records go into the board's menudata
 * directory as raw bytes, menugen turns them into .ans files under menus, and screen() builds the
 * expected file from a short list of keys and descriptions. The fixture must have written
 * config.dat before the program starts, because menugen stops without it. The later tests check a
 * screen of the sample board, also through corvcfg, and then call the colour, name, padding and
 * banner routines directly, with no board at all.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/cnfgrec.h"
#include "core/records.h"
#include "tests/unit/board_fixture.h"
#include "tests/unit/file_helpers.h"
#include "tests/unit/run_process.h"
#include "tests/unit/temp_dir.h"
#include "tools/menugen/menugen.h"

namespace fs = std::filesystem;

namespace {

// Colour changes as a screen carries them.
const std::string WHITE = "\x1b[0m\x1b[1;37m";
// The leading reset clears bold, so RED after LIGHTRED comes out as plain red. These strings are
// what the TextColours test expects for colours 15, 8, 4, 12 and 7, in the order declared.
const std::string DARKGREY = "\x1b[0m\x1b[1;30m";
const std::string RED = "\x1b[0m\x1b[31m";
const std::string LIGHTRED = "\x1b[0m\x1b[1;31m";
const std::string GREY = "\x1b[0m\x1b[37m";

std::string rep(std::size_t n, char c) { return std::string(n, c); }

// The bytes are box-drawing characters of code page 437. Each row is 78 columns wide: the outer
// rows have two blanks at either end, and the middle row has two strokes there instead, so 2 + 1 +
// 72 + 1 + 2 in all three.
std::string frame_lines()
{
    return "  \xda" + rep(72, '\xc4') + "\xbf  \r\n" +      //
           "\xc4\xc4\xb3" + rep(72, '\xc4') + "\xb3\xc4\xc4\r\n" +  //
           "  \xc0" + rep(72, '\xc4') + "\xd9  \r\n";
}

// One listed command: the key character shown and the description as shown
// (already cut, at most 14 characters).
struct Shown {
    char key;
    // At most 14 characters: screen() pads with 15 minus the length, which leaves at least one
    // blank between entries. A text longer than 15 would wrap that unsigned subtraction to a huge
    // count.
    std::string desc;
};

// A generated screen: clear, title, frame, the lines of entries, frame, a
// blank line, grey. Lines end with CR LF, as the node's display files do.
std::string screen(const std::vector<std::vector<Shown>>& lines)
{
    // The title row is 34 + 13 + 32 = 79 columns, as wide as the blank line near the end of the
    // screen.
    std::string s = "\x1b[2J" + WHITE + rep(34, ' ') + "Corvantis:Pro" + rep(32, ' ') + "\r\n" + DARKGREY + frame_lines();
    for (const auto& line : lines) {
        // The indent is written before any entry, so an empty inner list still gives a line of 14
        // blanks; g_emptyline.dat depends on that. An entry takes 4 + 15 = 19 columns, and a full
        // line of three ends at column 14 + 57 = 71.
        s += DARKGREY + rep(14, ' ');
        for (const Shown& e : line)
            s += RED + "[" + LIGHTRED + e.key + RED + "] " + GREY + e.desc + rep(15 - e.desc.size(), ' ');
        s += "\r\n";
    }
    // Grey comes after the last line end, so it is the colour still in force when the screen has
    // been shown.
    return s + DARKGREY + frame_lines() + rep(79, ' ') + "\r\n" + GREY;
}

COMMANDREC cmd(const std::string& key, const std::string& desc, const std::string& code = "WRITE")
{
    // Value-initialised because put_menu writes the record's memory as it is; fields not set here
    // must not carry leftover stack bytes into the file.
    COMMANDREC c{};
    c.KEY = key;
    c.DESC = desc;
    c.COMM = code;
    // This text appears in no expected screen, so a parameter that leaked into the listing would
    // fail the comparison.
    c.PARAM1 = "some text";
    return c;
}

// The console's title lines as plain output shows them.
const std::string BANNER = "\xb3 Make ANSi-Menus \xb3" + rep(27, ' ') + "Corvantis Pro BBS Software v0.10\n" +
                           rep(80, '\xc4') + "\n";

class MenugenTest : public ::testing::Test {
protected:
    // Creating menudata also creates the board directory above it, which config.dat needs. The
    // configuration is set up first and then saved; a failed save ends the test here instead of
    // showing up later as exit code 2.
    void SetUp() override
    {
        fs::create_directories(menudata());
        fs::create_directories(menus());
        setup_config_in(board());
        ASSERT_TRUE(WRITECONFIG(board() + "/config.dat"));
    }
    std::string board() const { return tmp_.path() + "/bbs"; }
    std::string menudata() const { return board() + "/menudata/"; }
    std::string menus() const { return board() + "/menus/"; }

    // Lays the records end to end with no header, so the file size is a multiple of the record
    // size. An empty list gives an empty file, which is the a_empty.dat case.
    void put_menu(const std::string& file, const std::vector<COMMANDREC>& cmds)
    {
        std::string bytes(reinterpret_cast<const char*>(cmds.data()), cmds.size() * sizeof(COMMANDREC));
        put(menudata() + file, bytes);
    }
    // The board is the working directory, where menugen looks for config.dat. The character set is
    // fixed so that the line characters in the output are the single bytes BANNER holds, whatever
    // the environment of the test run.
    ProcessResult menugen(const std::vector<std::string>& args = {})
    {
        return run_program("menugen", args, board(), {"CORVANTIS_CHARSET=cp437"});
    }

private:
    TempDir tmp_;
};

}  // namespace

TEST_F(MenugenTest, ScreensListKeysAndDescriptionsInAFrame)
{
    std::vector<COMMANDREC> seven;
    for (char k = 'A'; k <= 'G'; ++k)
        seven.push_back(cmd(std::string(1, k), std::string("Item ") + k));

    // 70 commands of distinct one-character keys: only the first 68 are read.
    std::vector<COMMANDREC> many;
    std::vector<std::vector<Shown>> many_lines;
    // Keys run from '!' (33) to 'f' (102), all different. The 68 that are read give 23 lines, the
    // last holding only commands 66 and 67.
    for (int i = 0; i < 70; ++i) {
        char k = static_cast<char>('!' + i);
        many.push_back(cmd(std::string(1, k), "Cmd " + std::to_string(i)));
        if (i < 68) {
            // A new line is opened at 0, 3, 6 and so on. It has to happen before the push below,
            // since back() on an empty list is undefined.
            if (i % 3 == 0)
                many_lines.emplace_back();
            many_lines.back().push_back({k, "Cmd " + std::to_string(i)});
        }
    }

    struct Case {
        // The letter prefixes make name order equal array order. The numbering of the console
        // lines below relies on it, so a new case needs a prefix that sorts into its place.
        std::string file;
        std::vector<COMMANDREC> cmds;
        // In h_holder.dat the first three keys add up to 75 characters. The 70 remembered end
        // after the twentieth c, so vwxyz is listed again, while bbb is found inside the run of b
        // and is not.
        std::vector<std::vector<Shown>> lines;
    } cases[] = {
        {"a_empty.dat", {}, {}},
        {"b_seven.dat", seven,
         {{{'A', "Item A"}, {'B', "Item B"}, {'C', "Item C"}},
          {{'D', "Item D"}, {'E', "Item E"}, {'F', "Item F"}},
          {{'G', "Item G"}}}},
        // A chain of commands on one key is listed once, under its first
        // description.
        {"c_repeated.dat",
         {cmd("R", "Read", "CLEAR"), cmd("R", "Read again", "MREAD"), cmd("P", "Post")},
         {{{'R', "Read"}, {'P', "Post"}}}},
        // A key inside an earlier, longer key counts as shown; only the first
        // character of a long key is drawn.
        {"d_substring.dat",
         {cmd("AB", "Both"), cmd("A", "Just A"), cmd("B", "Just B"), cmd("C", "See")},
         {{{'A', "Both"}, {'C', "See"}}}},
        // Enter alone is a key too: listed once, drawn as a blank.
        {"e_emptykey.dat",
         {cmd("", "Show the screen", "CLEAR"), cmd("", "Show it again", "PRINT"), cmd("Q", "Quit")},
         {{{' ', "Show the scree"}, {'Q', "Quit"}}}},
        {"f_longdesc.dat",
         {cmd("M", "Choose a message area"), cmd("N", "Exactly14chars"), cmd("O", "Fifteen chars!!")},
         {{{'M', "Choose a messa"}, {'N', "Exactly14chars"}, {'O', "Fifteen chars!"}}}},
        // A line is begun before it is known whether anything is left to
        // list: a last key already shown leaves an empty line.
        {"g_emptyline.dat",
         {cmd("X", "One"), cmd("Y", "Two"), cmd("Z", "Three"), cmd("X", "One again")},
         {{{'X', "One"}, {'Y', "Two"}, {'Z', "Three"}}, {}}},
        // The keys shown are remembered in 70 characters; a key past them is
        // not seen and is listed again.
        {"h_holder.dat",
         {cmd(rep(25, 'a'), "First"), cmd(rep(25, 'b'), "Second"), cmd(rep(20, 'c') + "vwxyz", "Third"),
          cmd("vwxyz", "Past the end"), cmd("bbb", "Inside")},
         {{{'a', "First"}, {'b', "Second"}, {'c', "Third"}}, {{'v', "Past the end"}}}},
        {"i_many.dat", many, many_lines},
    };
    for (const auto& c : cases)
        put_menu(c.file, c.cmds);

    ProcessResult r = menugen();
    EXPECT_EQ(r.code, 0) << r.out;
    // One dot is fixed and one more is printed per menu file found; with no files the line still
    // has a single dot.
    std::string console = BANNER + "Gathering menus." + rep(9, '.') + "   Total: 9\n";
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // Dropping four characters removes ".dat".
        std::string ans = cases[i].file.substr(0, cases[i].file.size() - 4) + ".ans";
        console += std::to_string(i + 1) + ": Creating Menu: " + ans + "\n";
        EXPECT_EQ(slurp(menus() + ans), screen(cases[i].lines)) << ans;
    }
    // The notice follows the last "Creating Menu" line because i_many.dat sorts last.
    console += "   i_many.dat holds 70 commands; only the first 68 are listed.\n";
    EXPECT_EQ(r.out, console);
}

TEST_F(MenugenTest, OnlyTheFirstFiftyMenuFilesByName)
{
    // Files are created from m50 down to m00, so taking them in creation order would pick the
    // wrong fifty. Two-digit numbers keep name order equal to number order.
    for (int i = 50; i >= 0; --i) {
        char name[16];
        std::snprintf(name, sizeof name, "m%02d.dat", i);
        put_menu(name, {cmd("K", "Menu " + std::to_string(i))});
    }
    ProcessResult r = menugen();
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(has(r.out, "Gathering menus." + rep(50, '.') + "   Total: 50\n")) << r.out;
    EXPECT_TRUE(has(r.out, "1: Creating Menu: m00.ans\n"));
    EXPECT_TRUE(has(r.out, "50: Creating Menu: m49.ans\n"));
    for (int i = 0; i < 50; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "m%02d.ans", i);
        EXPECT_EQ(slurp(menus() + name), screen({{{'K', "Menu " + std::to_string(i)}}})) << name;
    }
    EXPECT_FALSE(fs::exists(menus() + "m50.ans"));
    // The count shows that nothing besides the fifty screens was written.
    EXPECT_EQ(snapshot(menus()).size(), 50u);
}

TEST_F(MenugenTest, MenuFilesFoundWhateverTheCaseOfTheirExtension)
{
    put_menu("lower.dat", {cmd("L", "Lower")});
    put_menu("Mixed.Dat", {cmd("M", "Mixed")});
    put_menu("UPPER.DAT", {cmd("U", "Upper")});
    // From here on come entries that must not be counted: other extensions, a file with no name
    // before its extension, and a directory whose name ends in .dat.
    put(menudata() + "notes.txt", "");
    put(menudata() + "lower.mnu", std::string(214, '\0'));
    put(menudata() + "mainbar.bar", "x");
    put(menudata() + ".dat", std::string(316, '\0'));
    fs::create_directories(menudata() + "folder.dat");

    ProcessResult r = menugen();
    EXPECT_EQ(r.code, 0);
    // Byte order of the names: capitals first. Screens take the lower-case
    // names the node opens.
    EXPECT_EQ(r.out, BANNER + "Gathering menus....   Total: 3\n"
                              "1: Creating Menu: mixed.ans\n"
                              "2: Creating Menu: upper.ans\n"
                              "3: Creating Menu: lower.ans\n");
    // The whole directory is compared, names and contents, so a stray screen from one of the
    // skipped entries would fail too.
    EXPECT_EQ(snapshot(menus()), (std::map<std::string, std::string>{
                                     {"lower.ans", screen({{{'L', "Lower"}}})},
                                     {"mixed.ans", screen({{{'M', "Mixed"}}})},
                                     {"upper.ans", screen({{{'U', "Upper"}}})},
                                 }));
}

TEST_F(MenugenTest, OneMenuNamedOnTheCommandLine)
{
    put_menu("main.dat", {cmd("M", "Main")});
    put_menu("a.dat", {cmd("A", "Letter A")});
    put_menu("OLD.DAT", {cmd("O", "Old")});
    // The argument is cut at its first dot and lower-cased for the screen's name: MAIN.DAT gives
    // main.ans and a.b.c gives a.ans.
    struct Case {
        std::string arg, ans, shown;
        std::vector<std::vector<Shown>> lines;
    } cases[] = {
        {"main", "main.ans", "main.ans", {{{'M', "Main"}}}},
        {"MAIN.DAT", "main.ans", "main.ans", {{{'M', "Main"}}}},
        {"Main.", "main.ans", "main.ans", {{{'M', "Main"}}}},
        {"a.b.c", "a.ans", "a.ans", {{{'A', "Letter A"}}}},
        // No lower-case file: the file of that name in another case.
        {"old", "old.ans", "old.ans", {{{'O', "Old"}}}},
        // A menu without a command file gets the bare frame.
        {"nosuch.dat", "nosuch.ans", "nosuch.ans", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arg);
        // Emptied for each case, so the snapshot can hold nothing but the screen of this run.
        fs::remove_all(menus());
        fs::create_directories(menus());
        ProcessResult r = menugen({c.arg});
        EXPECT_EQ(r.code, 0);
        // A named menu skips the gathering line, and its number is 1.
        EXPECT_EQ(r.out, BANNER + "1: Creating Menu: " + c.shown + "\n");
        EXPECT_EQ(snapshot(menus()), (std::map<std::string, std::string>{{c.ans, screen(c.lines)}}));
    }

    fs::remove_all(menus());
    fs::create_directories(menus());
    ProcessResult r = menugen({".dat"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(has(r.out, "No menu name before the \".\" in .dat\n")) << r.out;
    EXPECT_TRUE(snapshot(menus()).empty());
}

TEST_F(MenugenTest, ScreenReplacesTheOldOne)
{
    put_menu("main.dat", {cmd("M", "Main")});
    // The generated screen is well under 2000 bytes, so writing over the old file without
    // truncating it would leave a tail of x characters.
    put(menus() + "main.ans", "a hand-drawn screen that is much longer than the generated one " + rep(2000, 'x'));
    ASSERT_EQ(menugen({"main"}).code, 0);
    EXPECT_EQ(slurp(menus() + "main.ans"), screen({{{'M', "Main"}}}));
}

TEST_F(MenugenTest, NoMenuFilesWritesNothing)
{
    ProcessResult r = menugen();
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, BANNER + "Gathering menus.   Total: 0\n");
    EXPECT_TRUE(snapshot(menus()).empty());
}

TEST_F(MenugenTest, MissingOrShortConfigurationWritesNothing)
{
    // With a menu present there is something to generate, so an empty menus directory shows that
    // the configuration stopped the run.
    put_menu("main.dat", {cmd("M", "Main")});
    std::string config = slurp(board() + "/config.dat");
    // Pins the size of one configuration record; the 2587 below is one byte less and has to change
    // with it.
    ASSERT_EQ(config.size(), 2588u);
    struct Case {
        const char* what;
        bool present;
        std::size_t size;
    } cases[] = {{"missing", false, 0}, {"empty", true, 0}, {"one byte short", true, 2587}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(board() + "/config.dat");
        if (c.present)
            put(board() + "/config.dat", config.substr(0, c.size));
        // Both ways of calling are tried: all menus, and one named menu.
        for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"main"}}) {
            ProcessResult r = menugen(args);
            // Exit code 2 is for the configuration alone; a missing menu name or an unwritable
            // screen gives 1.
            EXPECT_EQ(r.code, 2);
            EXPECT_EQ(r.out, BANNER +
                                 "Cannot read config.dat in this directory (missing, or shorter than one "
                                 "configuration record).\n"
                                 "Run menugen in a board's or a node's directory. No screen was written.\n");
            EXPECT_TRUE(snapshot(menus()).empty());
        }
    }
}

TEST_F(MenugenTest, ScreenThatCannotBeWrittenIsReported)
{
    put_menu("main.dat", {cmd("M", "Main")});
    put_menu("more.dat", {cmd("O", "More")});
    // A file where the screens' directory should be.
    fs::remove_all(board() + "/menus");
    // Opening a path beneath a regular file fails for any user, whereas removed write permission
    // would not stop a test run as root.
    put(board() + "/menus", "not a directory");

    ProcessResult r = menugen();
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(has(r.out, "1: Creating Menu: main.ans\n   Cannot write " + menus() + "main.ans\n")) << r.out;
    // The second menu is still attempted after the first one fails.
    EXPECT_TRUE(has(r.out, "2: Creating Menu: more.ans\n   Cannot write " + menus() + "more.ans\n")) << r.out;
}

// The sample board's display settings menu shows a screen menugen made from
// the menu's own source: generating it again on a fresh board changes nothing.
using MenugenSampleBoard = BoardTest;

TEST_F(MenugenSampleBoard, DisplaySettingsScreenIsGenerated)
{
    std::string shipped = slurp(file("menus/display.ans"));
    // Asserted before the file is deleted; otherwise the comparisons below could match two equally
    // wrong screens.
    ASSERT_EQ(shipped, screen({{{'?', "Show this menu"}, {'T', "Terminal type"}, {'8', "Line drawing"}},
                               {{'X', "Expert mode"}, {'Q', "Main menu"}}}));
    fs::remove(file("menus/display.ans"));
    ProcessResult r = run_program("menugen", {"display"}, board(), {"CORVANTIS_CHARSET=cp437"});
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(slurp(file("menus/display.ans")), shipped);

    // The board tool does the same from anywhere, given the board.
    fs::remove(file("menus/display.ans"));
    // The working directory is deliberately not the board, so the board can be found only through
    // -d.
    r = run_program("corvcfg", {"-d", board(), "screens", "display"}, fs::temp_directory_path().string(),
                    {"CORVANTIS_CHARSET=cp437"});
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(slurp(file("menus/display.ans")), shipped);
    // A path leading out of the directory, a name that looks like an option, and a name with a
    // blank are all refused.
    for (const char* bad : {"../display", "-x", "a b"}) {
        r = run_program("corvcfg", {"-d", board(), "screens", bad});
        EXPECT_NE(r.code, 0) << bad;
        EXPECT_NE(r.out.find("no menu name"), std::string::npos) << bad << ": " << r.out;
    }
}

TEST(MenugenRoutines, TextColours)
{
    // Colours 0 to 15 are in PC order, which swaps red and blue against the ANSI codes: 1 gives 34
    // and 4 gives 31. From 8 up it is the colour eight lower with bold added, so 12 is 1;31. 99
    // writes the reset alone, and the other values write nothing.
    struct Case {
        int c;
        std::string written;
    } cases[] = {
        {0, "\x1b[0m\x1b[30m"},    {1, "\x1b[0m\x1b[34m"},    {2, "\x1b[0m\x1b[32m"},    {3, "\x1b[0m\x1b[36m"},
        {4, "\x1b[0m\x1b[31m"},    {5, "\x1b[0m\x1b[35m"},    {6, "\x1b[0m\x1b[33m"},    {7, "\x1b[0m\x1b[37m"},
        {8, "\x1b[0m\x1b[1;30m"},  {9, "\x1b[0m\x1b[1;34m"},  {10, "\x1b[0m\x1b[1;32m"}, {11, "\x1b[0m\x1b[1;36m"},
        {12, "\x1b[0m\x1b[1;31m"}, {13, "\x1b[0m\x1b[1;35m"}, {14, "\x1b[0m\x1b[1;33m"}, {15, "\x1b[0m\x1b[1;37m"},
        {99, "\x1b[0m"},           {16, ""},                  {-1, ""},                  {98, ""},
        {100, ""},                 {255, ""},
    };
    for (const auto& c : cases) {
        // The x already in the string shows that the routine appends and does not overwrite.
        std::string out = "x";
        menugen::TXTCOLOR(out, c.c);
        EXPECT_EQ(out, "x" + c.written) << c.c;
    }
}

TEST(MenugenRoutines, NamesAndPadding)
{
    // FIXPARAMSTR keeps what stands before the first dot. The FILENAME results match removing up
    // to four characters from the first dot on: a.b.dat loses ".b.d" and becomes aat.
    struct NameCase {
        std::string in, fixparam, filename;
    } names[] = {
        {"MAIN.DAT", "MAIN", "MAIN"}, {"main", "main", "main"},     {"A.B.C", "A", "A"},  {"a.b.dat", "a", "aat"},
        {"x.", "x", "x"},             {".dat", "", ""},            {"ab.c", "ab", "ab"},
    };
    for (const auto& n : names) {
        EXPECT_EQ(menugen::FIXPARAMSTR(n.in), n.fixparam) << n.in;
        EXPECT_EQ(menugen::FILENAME(n.in), n.filename) << n.in;
    }
    // Padding only ever adds: a text as long as the width or longer is left whole, so abcdefg
    // stays seven characters at width 6.
    struct TabCase {
        std::string s;
        std::size_t w;
        std::string out;
    } tabs[] = {{"abc", 6, "abc   "}, {"abcdef", 6, "abcdef"}, {"abcdefg", 6, "abcdefg"}, {"", 3, "   "}};
    for (const auto& t : tabs) {
        std::string out;
        menugen::ANSITAB(out, t.s, t.w);
        EXPECT_EQ(out, t.out) << t.s << " " << t.w;
    }
}

TEST(MenugenRoutines, BannerOnATerminal)
{
    menugen::Console cp437;
    cp437.ansi = true;
    menugen::show_banner(cp437);
    menugen::end_console(cp437);
    // The scrolling region starts at row 3, which keeps the two banner rows in place. The end
    // resets the region between a cursor save and restore, because that reset moves the cursor to
    // the top left. The literals are split before 7 and 8 so that the digits are not read as part
    // of the hex escape.
    EXPECT_EQ(cp437.captured, "\x1b[0m\x1b[2J\x1b[H\x1b[0;1;33;44m\xb3 Make ANSi-Menus \xb3" + rep(27, ' ') +
                                  "\x1b[0;37;44mCorvantis Pro BBS Software v0.10\x1b[K\n\x1b[0;1;30;40m" +
                                  rep(80, '\xc4') + "\x1b[3r\x1b[3;1H\x1b[0m\x1b" "7\x1b[r\x1b" "8");

    menugen::Console utf8;
    utf8.ansi = true;
    utf8.utf8 = true;
    menugen::show_banner(utf8);
    std::string rule;
    // Built in a loop because rep() repeats a single byte and this line character takes three in
    // UTF-8.
    for (int i = 0; i < 80; ++i)
        rule += "\xe2\x94\x80";
    // In this mode the bright colours are the direct codes 93 and 90, where the other console used
    // bold with 33 and 30.
    EXPECT_EQ(utf8.captured, "\x1b[0m\x1b[2J\x1b[H\x1b[0;93;44m\xe2\x94\x82 Make ANSi-Menus \xe2\x94\x82" +
                                 rep(27, ' ') + "\x1b[0;37;44mCorvantis Pro BBS Software v0.10\x1b[K\n\x1b[0;90;40m" +
                                 rule + "\x1b[3r\x1b[3;1H");
}
