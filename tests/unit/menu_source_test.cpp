// Menu sources, board installation and node directories, through the real
// board tool.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <map>

#include "all_command_names.h"
#include "core/cnfgrec.h"
#include "core/records.h"
#include "tests/unit/board_fixture.h"
#include "tests/unit/file_helpers.h"

namespace fs = std::filesystem;

namespace {

// Reads the first CONFIGREC of a file. A failed read is only recorded with EXPECT, since ASSERT
// cannot be used in a function that returns a value; the caller then goes on with the record as it
// stands, which is why it starts zeroed.
CONFIGREC read_config(const std::string& path)
{
    CONFIGREC c{};
    RecordFile<CONFIGREC> f(path, OpenMode::Read);
    EXPECT_TRUE(f.read(c)) << path;
    return c;
}

// A valid source shared by most tests here. Its two commands compile to 2 * 316 = 632 bytes. The
// first fills every field and uses TOML escapes and characters outside ASCII; the second has a
// blank key and leaves out desc, access and param2, so optional fields are covered too. Tests that
// change it work on a copy.
const std::string good_menu =
    "# The main menu.\n"
    "[menu]\n"
    "screen   = \"main\"\n"
    "prompt   = \"|09Main |08\xc2\xbb |15\"\n"  // » is 0xAF
    "access   = \"S10\"\n"
    "password = \"Secret\"\n"
    "\n"
    "[[command]]\n"
    "key    = \"R\"\n"
    "desc   = \"Read \\\"new\\\" \xe2\x95\x91\"\n"  // ║ is 0xBA
    "code   = \"marea\"\n"
    "access = \"S20\"\n"
    "param1 = \"all\"\n"
    "param2 = \"\\u001B[1m\"\n"
    "\n"
    "[[command]]\n"
    "key    = \"\"\n"
    "code   = \"@Menu\"\n"
    "param1 = \"news\"\n";

}  // namespace

// Runs the tool against the fixture's board. Sources are written under src() and the compiled
// records are read back through menudata(), so a test sees only what the tool itself put on the
// board.
class MenuTool : public BoardTest {
protected:
    // Puts -d and the board's path in front of the given arguments. The vector is taken by value,
    // so the insertion changes only this copy. Tests that need another board or other options call
    // run_program directly.
    ProcessResult cfg(std::vector<std::string> args)
    {
        args.insert(args.begin(), {"-d", board()});
        return run_program("corvcfg", args);
    }
    std::string menudata(const std::string& name) const { return file("menudata/" + name); }
    std::string src(const std::string& name) const { return tmp_path() + "/src/" + name; }
};

// Pins the layout of the compiled files with literal offsets and sizes instead of the program's
// own structs, so a change in a struct cannot move the expected values along with it.
TEST_F(MenuTool, CompileWritesTheRecordsByteForByte)
{
    put(src("main.toml"), good_menu);
    ProcessResult r = cfg({"menu", "compile", src("main.toml")});
    ASSERT_EQ(r.code, 0) << r.out;

    std::string mnu = slurp(menudata("main.mnu"));
    // Each text field takes its longest length plus one byte: 26 + 81 + 81 + 26 = 214. The last
    // field starts at 188 and ends at 188 + 25 + 1.
    ASSERT_EQ(mnu.size(), 214u);
    expect_cstr(mnu, 0, 25, "main");
    expect_cstr(mnu, 26, 80, "|09Main |08\xaf |15");
    expect_cstr(mnu, 107, 80, "S10");
    expect_cstr(mnu, 188, 25, "Secret");

    std::string dat = slurp(menudata("main.dat"));
    // One command is 26 + 41 + 6 + 81 + 81 + 81 = 316 bytes. This has to be an ASSERT: substr(316)
    // below throws if the file is shorter than that.
    ASSERT_EQ(dat.size(), 2 * 316u);
    std::string first = dat.substr(0, 316), second = dat.substr(316);
    expect_cstr(first, 0, 25, "R");
    expect_cstr(first, 26, 40, "Read \"new\" \xba");
    expect_cstr(first, 67, 5, "MAREA");  // codes are stored in upper case
    expect_cstr(first, 73, 80, "S20");
    expect_cstr(first, 154, 80, "all");
    // The C++ literal holds a backslash and u001B, which TOML turns into a single Esc byte; the
    // record must hold that byte and not the six characters of the escape.
    expect_cstr(first, 235, 80, "\x1b[1m");
    expect_cstr(second, 0, 25, "");
    // The second command has no desc, and a field left out must be stored as an empty text.
    expect_cstr(second, 26, 40, "");
    expect_cstr(second, 67, 5, "@MENU");
    expect_cstr(second, 154, 80, "news");
    expect_cstr(second, 235, 80, "");
}

TEST_F(MenuTool, AcceptsEveryKindOfCodeAndMeasuresInCodePage437)
{
    // Codes with punctuation, short codes, the configuration field editors and
    // the codes that are recognised and do nothing; a description of 40 box
    // characters (120 bytes of UTF-8, 40 of code page 437) fits.
    const char* codes[] = {"|", "|syso", "|autl", "|Hnup", "upage", "|defs", "!adel", "!@!@!", "who", "!rip", "conf5"};
    // The limit for desc is 40 characters. A check that counted UTF-8 bytes would see 120 and
    // refuse this text.
    std::string box;
    for (int i = 0; i < 40; ++i)
        box += "\xe2\x95\x90";
    std::string text = "[menu]\nscreen = \"x\"\nprompt = \"x\"\n";
    // All the commands share the key K, so this also shows that several commands may answer to one
    // key.
    for (const char* c : codes)
        text += std::string("[[command]]\nkey = \"K\"\ndesc = \"") + box + "\"\ncode = \"" + c + "\"\n";
    put(src("codes.toml"), text);
    ProcessResult r = cfg({"menu", "compile", src("codes.toml")});
    ASSERT_EQ(r.code, 0) << r.out;
    std::string dat = slurp(menudata("codes.dat"));
    ASSERT_EQ(dat.size(), std::size(codes) * 316);
    for (std::size_t i = 0; i < std::size(codes); ++i) {
        std::string upper = codes[i];
        // toupper is defined only for values of unsigned char and EOF, hence the cast before the
        // call.
        for (char& ch : upper)
            ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        // Command i starts at i * 316, and its code lies 67 bytes further on: for i = 2 that is
        // 632 + 67 = 699. The order of the records must follow the order in the source.
        expect_cstr(dat.substr(i * 316, 316), 67, 5, upper);
        expect_cstr(dat.substr(i * 316, 316), 26, 40, std::string(40, '\xcd'));
    }
}

// Checks that a dump loses nothing: for each menu the dumped text is compiled again and must give
// back the same two files, byte for byte.
TEST_F(MenuTool, DumpThenCompileGivesTheSameBytes)
{
    put(src("main.toml"), good_menu);
    ASSERT_EQ(cfg({"menu", "compile", src("main.toml")}).code, 0);
    // Every menu of the board, the shipped ones included.
    int menus = 0;
    for (const auto& e : fs::directory_iterator(file("menudata"))) {
        if (e.path().extension() != ".mnu")
            continue;
        std::string name = e.path().stem().string();
        SCOPED_TRACE(name);
        // Both files must be read before the compile below, which writes to these same names.
        std::string mnu = slurp(menudata(name + ".mnu")), dat = slurp(menudata(name + ".dat"));
        ProcessResult dump = cfg({"menu", "dump", name});
        ASSERT_EQ(dump.code, 0) << dump.out;
        // The source needs the menu's own name, because the tool takes the name of the compiled
        // menu from the file name. A directory of its own keeps it apart from the sources in
        // src().
        std::string again = tmp_path() + "/again/" + name + ".toml";
        put(again, dump.out);
        ProcessResult r = cfg({"menu", "compile", again});
        ASSERT_EQ(r.code, 0) << r.out << dump.out;
        EXPECT_EQ(slurp(menudata(name + ".mnu")), mnu);
        EXPECT_EQ(slurp(menudata(name + ".dat")), dat);
        ++menus;
    }
    // Keeps the test from passing with an empty loop. The main menu compiled above guarantees at
    // least one.
    EXPECT_GE(menus, 1);
}

// Each bad source must fail with exit code 1, a message that names the place, and no change in
// menudata. The snapshot is taken after a good compile, so there are existing files that a faulty
// run could damage.
TEST_F(MenuTool, BadSourcesAreRefusedAndNothingIsWritten)
{
    put(src("keep.toml"), good_menu);
    ASSERT_EQ(cfg({"menu", "compile", src("keep.toml")}).code, 0);
    auto before = snapshot(file("menudata"));

    // Lines 1-3 are the [menu] table; the case's text starts on line 4.
    const std::string head = "[menu]\nscreen = \"s\"\nprompt = \"p\"\n";
    struct Case {
        std::string name, text, says;
    } cases[] = {
        {"bad", head + "[[command]]\nkey = \"K\"\ncode = \"XYZZY\"\n", "bad.toml:6: unknown command code 'XYZZY'"},
        {"bad", head + "[[command]]\nkey = \"" + std::string(26, 'k') + "\"\ncode = \"WHO\"\n",
         "bad.toml:5: key is 26 characters long; it holds at most 25"},
        {"bad", head + "[[command]]\nkey = \"K\"\ndesc = \"no code\"\n", "bad.toml:4: missing code in [[command]]"},
        {"bad", head + "[[command]]\nkey = \"K\"\ncode = \"WHO\"\nparm1 = \"x\"\n", "bad.toml:7: unknown key 'parm1'"},
        {"bad", head + "[[command]]\nkey = \"K\"\ndesc = \"snow \xe2\x98\x83\"\ncode = \"WHO\"\n",
         "bad.toml:6: desc: a character has no place in code page 437"},
        {"bad", head + "[[command]]\nkey = 5\ncode = \"WHO\"\n", "bad.toml:5: key must be a quoted text"},
        {"bad", head + "[command]\nkey = \"K\"\ncode = \"WHO\"\n", "bad.toml:4: each command is a table of its own"},
        {"bad", head + "[[command]]\ncode = \"WHO\"\n", "bad.toml:4: missing key in [[command]]"},
        {"bad", head + "color = \"red\"\n", "bad.toml:4: unknown key 'color' in [menu]"},
        {"bad", "[menu]\nscreen = \"s\"\n", "bad.toml:1: missing prompt in [menu]"},
        {"bad", "[[command]]\nkey = \"K\"\ncode = \"WHO\"\n", "bad.toml: missing [menu] table"},
        {"bad", head + "[[command]]\nkey = \"K\"\ncode = \"WHO\n", "bad.toml:6:"},
        // A line beginning past plain ASCII never reaches the TOML library;
        // inside a multi-line text it is only text.
        {"bad", head + "\xc3\xa9 = \"x\"\n", "bad.toml:4: a line begins with a character that is not plain ASCII"},
        {"bad", head + "[[command]]\nkey = \"K\"\ndesc = \"\"\"\n\xc3\xa9t\xc3\xa9\"\"\"\ncode = \"NOPE\"\n",
         "bad.toml:8: unknown command code 'NOPE'"},
        {"Bad.Name", head, "Bad.Name.toml: a menu source is named after its menu"},
        {std::string(26, 'm'), head, std::string(26, 'm') + ".toml: a menu source is named after its menu"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        std::string path = src(c.name + ".toml");
        put(path, c.text);
        ProcessResult r = cfg({"menu", "compile", path});
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(has(r.out, c.says)) << r.out;
        EXPECT_TRUE(has(r.out, "nothing was written")) << r.out;
        fs::remove(path);
    }
    // One bad file keeps the good ones given with it from being written too.
    std::string good = good_menu;
    // Replaces five characters, the quotes included. The changed param1 makes keep.toml compile to
    // other bytes than those on the board; with the same bytes, a wrongful write would leave the
    // contents as they were.
    good.replace(good.find("\"all\""), 5, "\"changed\"");
    put(src("keep.toml"), good);
    put(src("worse.toml"), head + "[[command]]\nkey = \"K\"\ncode = \"NOPE\"\n");
    // The good file comes first, so the tool passes only if it checks every source before it
    // writes any menu.
    ProcessResult r = cfg({"menu", "compile", src("keep.toml"), src("worse.toml")});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(has(r.out, "worse.toml:6: unknown command code 'NOPE'")) << r.out;

    // One comparison covers all the refused runs above, the single bad files as well as the mixed
    // pair.
    EXPECT_EQ(snapshot(file("menudata")), before);
}

// Damaged or incomplete menus and unusable names must end in an error with no part of a dump
// printed, since the output is meant to be saved as a source.
TEST_F(MenuTool, DumpRefusesWhatIsNoMenu)
{
    put(src("main.toml"), good_menu);
    ASSERT_EQ(cfg({"menu", "compile", src("main.toml")}).code, 0);
    std::string mnu = slurp(menudata("main.mnu")), dat = slurp(menudata("main.dat"));
    // 213 bytes is one short of the 214 of a menu record. The .dat beside it is whole, so only the
    // .mnu can be the reason for the refusal.
    put(menudata("short.mnu"), mnu.substr(0, 213));
    put(menudata("short.dat"), dat);
    put(menudata("torn.mnu"), mnu);
    // 632 + 1 = 633 bytes, which is no multiple of 316.
    put(menudata("torn.dat"), dat + "x");
    put(menudata("nodat.mnu"), mnu);
    struct Case {
        const char* name;
        const char* says;
    } cases[] = {
        {"short", "short.mnu is 213 bytes, shorter than one menu record"},
        {"torn", "torn.dat is 633 bytes, not a whole number of commands"},
        {"nodat", "no menu nodat"},
        {"../x", "'../x' is not a menu name"},
        {"Main", "'Main' is not a menu name"},
    };
    // The last two names are refused for their form: one would lead out of the menu directory, the
    // other has a capital letter.
    for (const auto& c : cases) {
        ProcessResult r = cfg({"menu", "dump", c.name});
        EXPECT_EQ(r.code, 1) << c.name;
        EXPECT_TRUE(has(r.out, c.says)) << r.out;
        EXPECT_FALSE(has(r.out, "[menu]")) << r.out;
    }
}

TEST_F(MenuTool, InitAndInstallPutTheSourcesInPlace)
{
    // A board source of our own: the language from the fixture's board.
    std::string source = tmp_path() + "/source";
    // The language source is dumped from the fixture's board, which spares the test a full set of
    // strings of its own.
    ProcessResult strings = cfg({"strings", "dump"});
    ASSERT_EQ(strings.code, 0);
    put(source + "/strings/english.toml", strings.out);
    put(source + "/menus/first.toml", good_menu);
    put(source + "/menus/readme.txt", "not a menu");
    // The capitals check that names are put in lower case on the board. The closing 0x1A byte must
    // survive the copy, so screens have to be copied as raw bytes.
    put(source + "/screens/MAIN.ANS", "\x1b[1mmain\x1a");
    put(source + "/screens/.hidden", "x");
    put(source + "/menudata/First.BAR", "10,5,15,1,7,0,R,Read\n");
    put(source + "/menudata/notes.txt", "not a bar");
    put(source + "/includes/Logo.INC", "logo");

    std::string other = tmp_path() + "/b2";
    ProcessResult r = run_program("corvcfg", {"--source", source, "init", other});
    ASSERT_EQ(r.code, 0) << r.out;
    // Reads the file anew on each call, so the same path can be checked again after every later
    // install.
    auto at = [&](const std::string& rel) { return slurp(other + "/" + rel); };
    EXPECT_EQ(at("menudata/first.mnu").size(), 214u);
    EXPECT_EQ(at("menudata/first.dat").size(), 632u);
    EXPECT_EQ(at("menus/main.ans"), "\x1b[1mmain\x1a");
    EXPECT_EQ(at("menudata/first.bar"), "10,5,15,1,7,0,R,Read\n");
    EXPECT_EQ(at("includes/logo.inc"), "logo");
    // Files that do not belong are passed over without an error: a hidden file among the screens,
    // a .txt beside the lightbar files and a .txt beside the menu sources.
    EXPECT_FALSE(fs::exists(other + "/menus/.hidden"));
    EXPECT_FALSE(fs::exists(other + "/menudata/notes.txt"));
    EXPECT_FALSE(fs::exists(other + "/menudata/readme.mnu"));

    // Reinstalling updates the sources' files and nothing of the SysOp's.
    ASSERT_EQ(run_program("corvcfg", {"-d", other, "config", "set", "FULLSYSNAME", "Mine"}).code, 0);
    // Taken after the config change and before the reinstall, so the comparison below would show
    // the SysOp's setting being reset.
    std::string config = at("config.dat"), strings_dat = at("data/strings.dat");
    put(other + "/data/users.lst", "users");
    put(source + "/screens/MAIN.ANS", "new main");
    put(source + "/menus/second.toml", good_menu);
    r = run_program("corvcfg", {"-d", other, "--source", source, "board", "install"});
    ASSERT_EQ(r.code, 0) << r.out;
    // The counts cover what was installed and not every file in the source: second.toml makes two
    // menus, while .hidden, readme.txt and notes.txt are left out.
    EXPECT_TRUE(has(r.out, "2 menus, 1 screen, 1 lightbar file, 1 include file")) << r.out;
    EXPECT_EQ(at("menus/main.ans"), "new main");
    EXPECT_EQ(at("menudata/second.mnu").size(), 214u);
    EXPECT_EQ(at("config.dat"), config);
    EXPECT_EQ(at("data/strings.dat"), strings_dat);
    EXPECT_EQ(at("data/users.lst"), "users");

    // A menu source that does not compile: install changes nothing, init makes
    // no board.
    put(source + "/screens/MAIN.ANS", "newer main");
    put(source + "/menus/broken.toml",
        "[menu]\nscreen = \"s\"\nprompt = \"p\"\n[[command]]\nkey = \"K\"\ncode = \"MRAED\"\n");
    auto menus_before = snapshot(other + "/menudata");
    r = run_program("corvcfg", {"-d", other, "--source", source, "board", "install"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(has(r.out, "broken.toml:6: unknown command code 'MRAED'")) << r.out;
    // Still the text of the previous install and not "newer main": the menus have to be compiled
    // successfully before any screen is copied.
    EXPECT_EQ(at("menus/main.ans"), "new main");
    EXPECT_EQ(snapshot(other + "/menudata"), menus_before);

    std::string third = tmp_path() + "/b3";
    r = run_program("corvcfg", {"--source", source, "init", third});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(has(r.out, "broken.toml:6: unknown command code 'MRAED'")) << r.out;
    // A missing config.dat shows that init stopped before it had made a usable board.
    EXPECT_FALSE(fs::exists(third + "/config.dat"));
}

// Installing over a board keeps what the SysOp changed since the tool put it
// there (a screen he edited, a menu he compiled himself), replaces what is
// still the tool's, and names what it kept; --force replaces everything. The
// tool's options stand before or after the verb.
TEST_F(MenuTool, InstallKeepsWhatTheSysOpChanged)
{
    std::string source = tmp_path() + "/source";
    ProcessResult strings = cfg({"strings", "dump"});
    ASSERT_EQ(strings.code, 0);
    put(source + "/strings/english.toml", strings.out);
    put(source + "/menus/first.toml", good_menu);
    put(source + "/screens/main.ans", "main 1");
    put(source + "/screens/news.ans", "news 1");
    std::string b = tmp_path() + "/b4";
    ASSERT_EQ(run_program("corvcfg", {"init", b, "--source", source}).code, 0);
    auto at = [&](const std::string& rel) { return slurp(b + "/" + rel); };

    // Only main.ans is edited on the board, while the source changes both screens. The install
    // must therefore decide file by file: keep main.ans and replace news.ans.
    put(b + "/menus/main.ans", "the SysOp's own main");
    put(source + "/screens/main.ans", "main 2");
    put(source + "/screens/news.ans", "news 2");
    std::string own_menu = src("first.toml");
    // The SysOp's menu gets a third command on key Y and the source's one on key Z. Both compile
    // to 3 * 316 = 948 bytes, so only the contents tell which version is on the board.
    put(own_menu, std::string(good_menu) + "\n[[command]]\nkey = \"Y\"\ncode = \"WHO\"\n");
    ASSERT_EQ(run_program("corvcfg", {"menu", "compile", own_menu, "-d", b}).code, 0);
    std::string own_dat = at("menudata/first.dat");
    put(source + "/menus/first.toml", std::string(good_menu) + "\n[[command]]\nkey = \"Z\"\ncode = \"WHO\"\n");

    ProcessResult r = run_program("corvcfg", {"board", "install", "-d", b, "--source", source});
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(at("menus/main.ans"), "the SysOp's own main");
    EXPECT_EQ(at("menus/news.ans"), "news 2") << "still the tool's: replaced";
    EXPECT_EQ(at("menudata/first.dat"), own_dat) << "compiled by the SysOp: his";
    EXPECT_TRUE(has(r.out, "Kept " + b + "/menus/main.ans")) << r.out;
    EXPECT_TRUE(has(r.out, "--force")) << r.out;

    r = run_program("corvcfg", {"-d", b, "--source", source, "board", "install", "--force"});
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(at("menus/main.ans"), "main 2");
    // Compared with the SysOp's bytes saved earlier: with --force his compiled menu is replaced as
    // well as his screen.
    EXPECT_NE(at("menudata/first.dat"), own_dat);

    // Installed by the tool again, so the next install may replace it.
    put(source + "/screens/main.ans", "main 3");
    ASSERT_EQ(run_program("corvcfg", {"-d", b, "--source", source, "board", "install"}).code, 0);
    EXPECT_EQ(at("menus/main.ans"), "main 3");
}

// A key that switches to a menu the board lacks would cut the caller off:
// the tool compiles the menu and says so.
TEST_F(MenuTool, SwitchToAMissingMenuIsNamed)
{
    const std::string head = "[menu]\nscreen = \"s\"\nprompt = \"p\"\n";
    // Three switches: @MENU names its target in param1, @BARS in param2. "Spoke" has a capital to
    // check that the name is put in lower case before it is looked up and reported. The third
    // target exists and must not be mentioned.
    put(src("hub.toml"), head + "[[command]]\nkey = \"J\"\ncode = \"@MENU\"\nparam1 = \"gmaes\"\n"
                                "[[command]]\nkey = \"\"\ncode = \"@BARS\"\nparam1 = \"AUTO\"\nparam2 = \"Spoke\"\n"
                                "[[command]]\nkey = \"M\"\ncode = \"@MENU\"\nparam1 = \"main\"\n");
    ProcessResult r = cfg({"menu", "compile", src("hub.toml")});
    // A missing target is a warning only: the exit code stays 0, so a set of menus can be compiled
    // one at a time.
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_TRUE(has(r.out, "hub.toml: key 'J' switches to menu 'gmaes', which the board does not have")) << r.out;
    EXPECT_TRUE(has(r.out, "switches to menu 'spoke'")) << r.out;
    EXPECT_FALSE(has(r.out, "menu 'main'")) << "main is on the board: " << r.out;

    // Compiled in the same run, it is there.
    put(src("spoke.toml"), head);
    put(src("gmaes.toml"), head);
    // The hub is given first, before the two menus it switches to, so the check must count all the
    // menus of the run and not just those already handled.
    r = cfg({"menu", "compile", src("hub.toml"), src("spoke.toml"), src("gmaes.toml")});
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_FALSE(has(r.out, "warning")) << r.out;
}

TEST_F(MenuTool, NodeAddMakesAWorkingDirectorySharingTheBoardsFiles)
{
    // Created before the node is added, so that its link has a real file to lead to when
    // fs::equivalent compares the two below.
    put(file("sysop.lst"), "SysOp\n");
    ProcessResult r = cfg({"node", "add", "2"});
    ASSERT_EQ(r.code, 0) << r.out;

    std::string dir = file("nodes/2");
    // Both records are read after the add, because it changes the board's own configuration too:
    // MULTINODE is set there, while its node number stays 1.
    CONFIGREC node = read_config(dir + "/config.dat"), own = read_config(file("config.dat"));
    EXPECT_EQ(node.NODENUMBER, 2);
    EXPECT_TRUE(node.MULTINODE);
    EXPECT_EQ(node.SYSDIR.str(), dir + "/");
    EXPECT_EQ(node.DATADIR.str(), own.DATADIR.str());
    EXPECT_EQ(own.NODENUMBER, 1);
    EXPECT_TRUE(own.MULTINODE);

    for (const char* name : {"online.dat", "BLACKLST.DAT", "sysop.lst"}) {
        // is_symlink looks at the link itself, so it also holds for a link whose target does not
        // exist yet, as with online.dat here.
        EXPECT_TRUE(fs::is_symlink(dir + "/" + name)) << name;
        // The links are relative: from nodes/2, two steps up lead to the board's directory.
        EXPECT_EQ(fs::read_symlink(dir + "/" + name).string(), std::string("../../") + name);
    }
    EXPECT_TRUE(fs::equivalent(dir + "/sysop.lst", file("sysop.lst")));
    // The board has no node table yet: the first node to write one through
    // its link writes the board's.
    {
        // Opened through a link whose target is absent. The inner block closes the file before its
        // size is checked through the board's own path.
        RecFile f(dir + "/online.dat", 112, OpenMode::Update);
        ASSERT_TRUE(f.is_open());
        char rec[112] = {3, 'b', 'o', 'b'};
        ASSERT_TRUE(f.append(rec));
    }
    EXPECT_EQ(slurp(file("online.dat")).size(), 112u);
    // The write must go through the link; a file put in its place would leave the node with a
    // table of its own.
    EXPECT_TRUE(fs::is_symlink(dir + "/online.dat"));

    // A node's own file where a link belongs is moved aside on refresh.
    fs::remove(dir + "/BLACKLST.DAT");
    // The link was removed first because an ordinary write to that name would follow it into the
    // board's file.
    put(dir + "/BLACKLST.DAT", "own");
    r = cfg({"node", "list"});
    EXPECT_TRUE(has(r.out, "BLACKLST.DAT is a file of its own")) << r.out;
    // Adding a node that already exists is no error; it repairs the directory. The file in the way
    // is kept under the name with .old added, so its contents are not lost.
    ASSERT_EQ(cfg({"node", "add", "2"}).code, 0);
    EXPECT_TRUE(fs::is_symlink(dir + "/BLACKLST.DAT"));
    EXPECT_EQ(slurp(dir + "/BLACKLST.DAT.old"), "own");
    r = cfg({"node", "list"});
    EXPECT_TRUE(has(r.out, "node 2  " + dir + "/")) << r.out;
    EXPECT_FALSE(has(r.out, "needs")) << r.out;

    // Each case carries its full arguments because the last one points -d at the node's directory,
    // from which no further node may be added. "02" is refused although its value is in range, so
    // the text itself must have the plain form.
    struct Refused {
        std::vector<std::string> args;
        const char* says;
    } refused[] = {
        {{"-d", board(), "node", "add", "1"}, "numbered 2 to 5"},
        {{"-d", board(), "node", "add", "6"}, "numbered 2 to 5"},
        {{"-d", board(), "node", "add", "02"}, "numbered 2 to 5"},
        {{"-d", board(), "node", "add", "x"}, "numbered 2 to 5"},
        {{"-d", dir, "node", "add", "3"}, "is node 2's"},
    };
    for (const auto& c : refused) {
        r = run_program("corvcfg", c.args);
        EXPECT_EQ(r.code, 1) << c.args[4];
        EXPECT_TRUE(has(r.out, c.says)) << r.out;
    }
    // The refusals must come before anything is created, so none of these directories may exist.
    EXPECT_FALSE(fs::exists(file("nodes/1")));
    EXPECT_FALSE(fs::exists(file("nodes/6")));
    EXPECT_FALSE(fs::exists(dir + "/nodes"));
}

// A setting made on the board is copied into each node's config.dat, except for the values that
// belong to one node: its number and its SYSDIR.
TEST_F(MenuTool, ConfigSetReachesTheNodesCopies)
{
    ASSERT_EQ(cfg({"node", "add", "2"}).code, 0);
    ASSERT_EQ(cfg({"node", "add", "3"}).code, 0);
    ProcessResult r = cfg({"config", "set", "FULLSYSNAME", "The Harbour"});
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_TRUE(has(r.out, "nodes 2, 3")) << r.out;
    // SYSDIR changes for the board alone. The loop below expects each node to keep its own
    // directory, and the last check expects the board to have the new one.
    r = cfg({"config", "set", "SYSDIR", "/elsewhere/"});
    ASSERT_EQ(r.code, 0) << r.out;
    for (int n : {2, 3}) {
        SCOPED_TRACE(n);
        CONFIGREC c = read_config(file("nodes/" + std::to_string(n) + "/config.dat"));
        EXPECT_EQ(c.FULLSYSNAME.view(), "The Harbour");
        EXPECT_EQ(c.NODENUMBER, n);
        EXPECT_EQ(c.SYSDIR.str(), file("nodes/" + std::to_string(n)) + "/");
        EXPECT_TRUE(c.MULTINODE);
    }
    CONFIGREC own = read_config(file("config.dat"));
    EXPECT_EQ(own.NODENUMBER, 1);
    EXPECT_EQ(own.SYSDIR.view(), "/elsewhere/");
}

// The guide's table of the codes a menu may use names every code the node
// knows, so a code added to a module without a line there is caught here.
TEST(SysOpGuide, CommandTableNamesEveryCode)
{
    const std::string guide = slurp(std::string(CORV_SOURCE_DIR) + "/docs/sysop-guide.md");
    const std::size_t start = guide.find("### Command codes a menu may use");
    ASSERT_NE(start, std::string::npos);
    // A deeper heading does not end the section, since "### " has a third # where the space is
    // expected. If no such heading follows, find returns npos and substr takes the rest of the
    // text.
    const std::size_t end = guide.find("\n## ", start);
    // A copy, because the loop below removes the backslashes in place.
    std::string table = guide.substr(start, end - start);
    // In a table a "|" inside a code is written "\|".
    for (std::size_t at = table.find("\\|"); at != std::string::npos; at = table.find("\\|", at))
        table.erase(at, 1);
    // Each code is looked for with its backquotes, so a longer code that contains it, or the same
    // word in plain text, does not count. EXPECT lets one run list all the codes that are absent.
    for (const auto& names : all_command_names)
        for (std::string_view code : names)
            EXPECT_NE(table.find("`" + std::string(code) + "`"), std::string::npos) << code;
}
