// A caller's whole session through the pty: applying and logging in and off
// on the sample board, the menu loop on small menus compiled for a test, and
// what a session leaves in the board's files (last callers, node table, users
// list, node log).
#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/records.h"
#include "tests/e2e/caller.h"
#include "tests/e2e/harness.h"
#include "tests/unit/run_process.h"

using namespace e2e;
namespace fs = std::filesystem;

namespace {

// Prompts of the sample board (emulation none: no colour codes in them).
constexpr std::string_view handle_prompt = "Handle or user number:";
constexpr std::string_view password_prompt = "Password:";
constexpr std::string_view logoff_question = "Are you sure you want to log off";
constexpr std::string_view login_failed_note = "That did not work";  // the board's own line

constexpr const char* sysop_password = "Quill";

template <class T>
void write_records(const std::string& path, const std::vector<T>& recs)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(recs.data()), static_cast<std::streamsize>(recs.size() * sizeof(T)));
}

// The handles in the node table.
std::vector<std::string> online(const Board& b)
{
    std::vector<std::string> who;
    for (const NODEREC& r : read_records<NODEREC>(b.file("online.dat")))
        who.push_back(r.WHO.str());
    return who;
}

bool has(const std::vector<std::string>& v, std::string_view s)
{
    return std::find(v.begin(), v.end(), s) != v.end();
}

// Its fields are packed: compare copies of them, never the fields themselves.
USERREC user_on_disk(const Board& b, int n)
{
    std::vector<USERREC> users = read_records<USERREC>(b.file("data/users.lst"));
    return n < static_cast<int>(users.size()) ? users[static_cast<std::size_t>(n)] : USERREC{};
}

}  // namespace

// The sample board as every test board has it, with the SysOp named in the
// configuration.
class SessionTest : public BoardTest {
protected:
    void SetUp() override
    {
        BoardTest::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        config("SYSOPNAME", "SysOp");
    }

    void config(const std::string& field, const std::string& value)
    {
        ProcessResult r = run_program("corvcfg", {"-d", board().dir(), "config", "set", field, value});
        ASSERT_EQ(r.code, 0) << r.out;
    }

    // A node at the start menu, its first prompt shown.
    Caller start()
    {
        return at_start_menu(start_node({}));
    }

    // L at the start menu, the handle (or number) and the password: true when
    // the main menu's prompt follows.
    static bool log_in(Caller& c, std::string_view who, std::string_view password)
    {
        return c.answer("L\r", handle_prompt) && c.answer(std::string(who) + "\r", password_prompt) &&
               c.answer(std::string(password) + "\r", scan_question) && c.answer("N\r", main_prompt);
    }

    static bool apply(Caller& c, const std::string& handle, const std::string& password)
    {
        return apply_as_new_caller(c, handle, password);
    }

    std::vector<LASTREC> callers() { return read_records<LASTREC>(board().file("data/callers.dat")); }
};

// A new caller applies, logs off and calls again: the application itself is
// no login (callers.dat stays without the handle); the login by handle puts
// it on top of the list.
TEST_F(SessionTest, NewCallerAppliesLogsOffAndLogsInByHandle)
{
    {
        Caller c = start();
        ASSERT_TRUE(apply(c, "Wren", "feather")) << c.term().describe();
        for (const LASTREC& r : callers())
            EXPECT_NE(r.NAME.str(), "Wren");

        ASSERT_TRUE(c.answer("G\r", logoff_question)) << c.term().describe();
        c.term().send("Y");
        EXPECT_EQ(c.term().wait_for_exit(), 0) << c.term().describe();
    }
    // The logoff saved the newcomer level the board gave after APPLY, so the
    // login gets past main's S10.
    EXPECT_EQ(user_on_disk(board(), 2).HANDLE.str(), "Wren");
    EXPECT_EQ(int{user_on_disk(board(), 2).LVL}, 10);

    Caller c = start();
    ASSERT_TRUE(log_in(c, "Wren", "feather")) << c.term().describe();
    std::vector<LASTREC> list = callers();
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list[0].NAME.str(), "Wren");
    EXPECT_NE(node_logs(board()).find("*** Wren Logged in. ***"), std::string::npos);
}

// The SysOp logs in by user number and by his handle in another letter case;
// neither login touches the last-callers list.
TEST_F(SessionTest, SysOpLogsInByNumberOrHandleLeavingCallersAlone)
{
    LASTREC earlier{};
    earlier.NAME = "Earlier Caller";
    earlier.CALLNUM = 7;
    write_records(board().file("data/callers.dat"), std::vector<LASTREC>{earlier});
    const std::string before = read_file(board().file("data/callers.dat"));

    std::size_t logins = 0;
    for (const char* who : {"1", "sysop"}) {
        SCOPED_TRACE(who);
        Caller c = start();
        ASSERT_TRUE(log_in(c, who, sysop_password)) << c.term().describe();
        EXPECT_EQ(count_of(node_logs(board()), "*** SysOp Logged in. ***"), ++logins);
        EXPECT_EQ(read_file(board().file("data/callers.dat")), before);
    }
}

// The board's own texts begin with a capital letter, also those a menu
// command shows (its parameters reach it in lower case, so the sample board
// keeps them in include files): the greeting with the caller's handle and
// number in it, the pause line, and a new caller's file listing shows the
// columns every new account starts with.
TEST_F(SessionTest, NewCallerSeesCapitalisedTextsAndAFullFileListing)
{
    Caller c = start();
    Terminal& t = c.term();
    ASSERT_TRUE(apply(c, "Wren", "feather")) << t.describe();
    EXPECT_EQ(c.count("Welcome to the roost, Wren! You are user number 2."), 1u) << c.plain();
    EXPECT_EQ(c.count("The SysOp looks new accounts over now and then"), 1u) << c.plain();
    EXPECT_EQ(c.count("[Press a key for the main menu]"), 1u) << c.plain();
    EXPECT_EQ(c.count("welcome to the roost"), 0u);

    ASSERT_TRUE(c.answer("F\r", "Files >")) << t.describe();
    ASSERT_TRUE(c.answer("L\r", "File - (?/Help)")) << t.describe();
    // Tag letter, name (13), size (5), upload date (10), description.
    bool found = false;
    for (int row = 1; row <= 24 && !found; ++row) {
        const std::string line = t.row_text(row);
        if (line.rfind("A WELCOME.TXT", 0) != 0)
            continue;
        found = true;
        EXPECT_NE(line.find("What there is to do on the board"), std::string::npos) << line;
        EXPECT_NE(line.substr(15, 5).find('k'), std::string::npos) << "the size: " << line;
    }
    EXPECT_TRUE(found) << t.describe();
    ASSERT_TRUE(c.answer("Q\r", "[Press a key]")) << t.describe();  // no hot keys yet
}

// A failed login says nothing of its own: the next thing on the screen after
// the last answer is the board's note (its !N0 command: nobody is logged in),
// then the start prompt comes back. No login is logged or listed.
TEST_F(SessionTest, FailedLoginEndsSilently)
{
    struct Case {
        const char* name;
        const char* handle;
        const char* password;  // nullptr: no password question expected
    };
    const Case cases[] = {
        {"wrong password", "SysOp", "Quail"},
        {"unknown handle", "Nobody", nullptr},
        {"number past the last user", "9", nullptr},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Caller c = start();
        ASSERT_TRUE(c.answer("L\r", handle_prompt)) << c.term().describe();
        if (k.password) {
            ASSERT_TRUE(c.answer(std::string(k.handle) + "\r", password_prompt)) << c.term().describe();
        }
        std::size_t mark = c.mark();
        const char* last = k.password ? k.password : k.handle;
        ASSERT_TRUE(c.answer(std::string(last) + "\r", login_failed_note)) << c.term().describe();
        // The echo of the answer (masked or not), then the note at once.
        std::string shown = c.since(mark);
        std::string echo = shown.substr(0, shown.find(' '));
        EXPECT_EQ(shown.substr(echo.size() + 1, login_failed_note.size()), login_failed_note)
            << "written after the answer: " << shown;

        ASSERT_TRUE(c.answer("x", start_prompt)) << c.term().describe();
        EXPECT_EQ(c.count(main_prompt), 0u);
        EXPECT_EQ(node_logs(board()).find("Logged in"), std::string::npos);
        EXPECT_TRUE(callers().empty());
    }
}

// A hang-up at "Password:" saves nothing: the account was only being tried.
// Had the node saved the record as it read it, a change made meanwhile (here
// by the board tool, as another node would) would be undone.
TEST_F(SessionTest, HangUpAtThePasswordPromptSavesNothing)
{
    Caller c = start();
    ASSERT_TRUE(c.answer("L\r", handle_prompt)) << c.term().describe();
    ASSERT_TRUE(c.answer("SysOp\r", password_prompt)) << c.term().describe();
    ProcessResult r = run_program("corvcfg", {"-d", board().dir(), "users", "set", "SysOp", "--level", "499"});
    ASSERT_EQ(r.code, 0) << r.out;
    c.term().hang_up();
    EXPECT_EQ(c.term().wait_for_exit(), 0);
    EXPECT_EQ(int{user_on_disk(board(), 1).LVL}, 499);
    EXPECT_TRUE(online(board()).empty());
}

// An application refuses, and asks again, every answer that would make the
// account unusable or its record wrong; what is finally stored is what the
// caller typed, and he logs in with it.
TEST_F(SessionTest, ApplicationAsksAgainUntilEachAnswerFits)
{
    Caller c = start();
    Terminal& t = c.term();
    const std::pair<std::string_view, std::string_view> steps[] = {
        {"A\r", "Choose a handle"},
        {"12345\r", "at least one character that is not a digit"},
        {"  Wren Jay  \r", "is this correct"},
        {"Y", "Choose a password"},
        {"\r", "A password is needed."},
        {"elevenchars\r", "A password has at most 10 characters."},
        {"feather\r", "Type it again"},
        {"feather\r", "Your real name"},
        {"Jenny Wren\r", "Birth date"},
        {"13/45/99\r", "Please give the date as MM/DD/YY"},
        {"04/01/90\r", "Gender"},
        {"X\r", "Please answer M or F."},
        {"f\r", "Phone number"},
        {"555-1234\r", "Please type 7 to 10 digits"},
        {"5551234\r", "Screen length"},
        {"-1\r", "Please type a number from 15 to 50"},
        {"24\r", "User Note:"},
        {"hello\r", "Press a key for the main menu"},
        {"x", main_prompt},
    };
    for (const auto& [keys, then] : steps)
        ASSERT_TRUE(c.answer(std::string(keys), then)) << keys << " -> " << then << "\n" << t.describe();

    std::vector<USERREC> all = read_records<USERREC>(board().file("data/users.lst"));
    auto it = std::find_if(all.begin(), all.end(), [](const USERREC& u) { return u.HANDLE.str() == "Wren Jay"; });
    ASSERT_NE(it, all.end()) << "the handle is stored trimmed";
    EXPECT_EQ(it->PASSWORD[0].str(), "feather");
    EXPECT_EQ(it->AGE.str(), "04/01/90");
    EXPECT_EQ(it->GENDER, 'F');
    EXPECT_EQ(it->PHONE[0].str(), "5551234");
    EXPECT_EQ(+it->SCRNLENGTH, 24);

    ASSERT_TRUE(c.answer("G\r", "Are you sure you want to log off")) << t.describe();
    t.send("Y");
    ASSERT_EQ(t.wait_for_exit(), 0) << t.describe();
    Caller again = start();
    EXPECT_TRUE(log_in(again, "Wren Jay", "feather")) << again.term().describe();
}

// Each wrong password takes this node's "Logging In" entry out again; the
// third in one call ends the call, and the log names the handle tried but
// never what was typed.
TEST_F(SessionTest, ThirdWrongPasswordEndsTheCall)
{
    Caller c = start();
    Terminal& t = c.term();
    for (const char* guess : {"Guess1", "Guess2", "Guess3"}) {
        SCOPED_TRACE(guess);
        ASSERT_TRUE(c.answer("L\r", handle_prompt)) << t.describe();
        ASSERT_TRUE(c.answer("SysOp\r", password_prompt)) << t.describe();
        EXPECT_EQ(online(board()), std::vector<std::string>{"SysOp"}) << "logging in";
        if (std::string(guess) == "Guess3") {
            t.send(std::string(guess) + "\r");
            break;
        }
        ASSERT_TRUE(c.answer(std::string(guess) + "\r", login_failed_note)) << t.describe();
        EXPECT_TRUE(online(board()).empty());
        ASSERT_TRUE(c.answer("x", start_prompt)) << t.describe();
    }
    EXPECT_EQ(t.wait_for_exit(), 0) << t.describe();
    EXPECT_TRUE(online(board()).empty());
    const std::string logs = node_logs(board());
    EXPECT_NE(logs.find("3 wrong passwords for SysOp; the call ends"), std::string::npos) << logs;
    for (const char* guess : {"Guess1", "Guess2", "Guess3"})
        EXPECT_EQ(logs.find(guess), std::string::npos) << guess;
}

// G asks on the main menu. A caller who answers No stays in the menu and
// on-line (his entry stays in the node table); Yes logs him off through the
// halt path and takes the entry out.
TEST_F(SessionTest, GoodbyeAskedNoKeepsTheCallerYesLogsOff)
{
    Caller c = start();
    ASSERT_TRUE(log_in(c, "SysOp", sysop_password)) << c.term().describe();
    EXPECT_TRUE(has(online(board()), "SysOp"));

    ASSERT_TRUE(c.answer("G\r", logoff_question)) << c.term().describe();
    ASSERT_TRUE(c.answer("N", main_prompt)) << c.term().describe();
    EXPECT_TRUE(c.term().running());
    EXPECT_TRUE(has(online(board()), "SysOp"));
    EXPECT_EQ(node_logs(board()).find("Run:Halted"), std::string::npos);

    ASSERT_TRUE(c.answer("G\r", logoff_question)) << c.term().describe();
    c.term().send("Y");
    EXPECT_EQ(c.term().wait_for_exit(), 0) << c.term().describe();
    EXPECT_FALSE(has(online(board()), "SysOp"));
    EXPECT_NE(node_logs(board()).find("Run:Halted(0)"), std::string::npos) << node_logs(board());
}

// The caller drops the line at a menu: the node logs him off without the
// question. The applicant's newcomer level, set after APPLY and held in
// memory only, reaches the users list; on the next call, a login by handle,
// his node-table entry goes with the line.
TEST_F(SessionTest, HangUpLogsOffAndSavesTheUser)
{
    {
        Caller c = start();
        ASSERT_TRUE(apply(c, "Wren", "feather")) << c.term().describe();
        ASSERT_EQ(user_on_disk(board(), 2).HANDLE.str(), "Wren");
        EXPECT_EQ(int{user_on_disk(board(), 2).LVL}, 0);
        c.term().hang_up();
        EXPECT_EQ(c.term().wait_for_exit(), 0);
    }
    EXPECT_EQ(int{user_on_disk(board(), 2).LVL}, 10);
    EXPECT_EQ(int{user_on_disk(board(), 2).XLVL}, 10);

    Caller c = start();
    ASSERT_TRUE(log_in(c, "wren", "FEATHER")) << c.term().describe();
    EXPECT_TRUE(has(online(board()), "Wren"));
    int calls = user_on_disk(board(), 2).NUMCALLS;
    c.term().hang_up();
    EXPECT_EQ(c.term().wait_for_exit(), 0);
    EXPECT_FALSE(has(online(board()), "Wren"));
    EXPECT_EQ(int{user_on_disk(board(), 2).NUMCALLS}, calls + 1);
    EXPECT_EQ(count_of(node_logs(board()), "Run:Halted(0)"), 2u);
}

// W lists the node table, O shows the node screen under the standard header.
TEST_F(SessionTest, WhoAndWhoisShowTheLoggedInCaller)
{
    config("MULTINODE", "true");
    Caller c = start();
    ASSERT_TRUE(log_in(c, "SysOp", sysop_password)) << c.term().describe();
    Terminal& t = c.term();

    ASSERT_TRUE(c.answer("W\r", "Press a key")) << t.describe();
    int title = 0;
    for (int row = 1; row <= t.rows() && !title; ++row)
        if (t.row_text(row) == "Whos On-line")
            title = row;
    ASSERT_NE(title, 0) << t.describe();
    EXPECT_EQ(t.row_text(title + 1).substr(0, 35), padded("SysOp", 25) + "Menu: main") << t.describe();
    ASSERT_TRUE(c.answer("x", main_prompt)) << t.describe();

    ASSERT_TRUE(c.answer("O\r", "Press a key")) << t.describe();
    std::string screen = t.screen_text();
    std::size_t header = screen.find("Who's On-Line");
    std::size_t columns = screen.find(padded("Node", 6) + padded("Handle", 27) + padded("Activity", 25) + "Chat Status");
    ASSERT_NE(header, std::string::npos) << t.describe();
    ASSERT_NE(columns, std::string::npos) << t.describe();
    EXPECT_LT(header, columns);
    for (const std::string& line : {padded("0", 6) + padded("SysOp", 27) + padded("Idle...", 25) + "Available",
                                    padded("1", 6) + padded("SysOp", 27) + padded("Menu: main", 25) + "Available",
                                    padded("2", 6) + padded("Waiting for a caller", 52) + "Unavailable"})
        EXPECT_NE(screen.find("\n" + line + "\n"), std::string::npos) << line << "\n" << t.describe();
}

// Small menus compiled for each test; the board starts in t1, where nobody
// is logged in (level 0, N0 false).
class MenuTest : public SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        compile("t1", R"([menu]
screen = "t1.ans"
prompt = "t1>"

[[command]]
key = "R"
code = "!MLVL"
param1 = "10"

[[command]]
key = "E"
code = "@MENU"
param1 = "gate"

[[command]]
key = "P"
code = "@MENU"
param1 = "locked"

[[command]]
key = "A"
code = "@MENU"
param1 = "counted"

[[command]]
key = "D"
code = "WRITE"
param1 = "first of two"

[[command]]
key = "D"
code = "WRITE"
param1 = "second of two"

[[command]]
key = "H"
code = "!HLTX"
param1 = "3"

[[command]]
key = "M"
code = "@MENU"
param1 = "nomenu"

[[command]]
key = "U"
code = "@MENU"
param1 = "../x"
)");
        compile("locked", R"([menu]
screen = "locked.ans"
prompt = "locked>"
password = "K"

[[command]]
key = "W"
code = "WRITE"
param1 = "still here"
)");
        compile("counted", R"([menu]
screen = "counted.ans"
prompt = "counted>"

[[command]]
key = "1"
code = "WRITE"
param1 = "auto line"
param2 = "AUTO"

[[command]]
key = "2"
code = "WRITE"
param1 = "every line"
param2 = "every"

[[command]]
key = "X"
code = "WRITE"
param1 = "x line"

[[command]]
key = "Q"
code = "@MENU"
param1 = "t1"
)");
        config("STARTUPMENU", "t1");
    }

    // Compiles a menu source into the board's menu directory.
    void compile(const std::string& name, const std::string& source)
    {
        std::string path = src_.path() + "/" + name + ".toml";
        std::ofstream(path) << source;
        ProcessResult r = run_program("corvcfg", {"-d", board().dir(), "menu", "compile", path});
        ASSERT_EQ(r.code, 0) << r.out;
    }

    Caller start_t1()
    {
        Caller c(start_node({}));
        EXPECT_TRUE(c.wait_for_count("t1>", 1)) << c.term().describe();
        return c;
    }

    ScratchDir src_;
};

// A menu's access condition is tested against the caller's level; a refused
// menu says nothing and the menu the caller came from asks again.
TEST_F(MenuTest, AccessConditionOfAMenu)
{
    struct Case {
        const char* access;
        const char* shown;  // what the caller sees after R (level 10) and E
    };
    const Case cases[] = {
        {"S50", "E t1>"},
        {"S10", "E gate>"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.access);
        compile("gate", std::string("[menu]\nscreen = \"gate.ans\"\nprompt = \"gate>\"\naccess = \"") + k.access +
                            "\"\n\n[[command]]\nkey = \"Q\"\ncode = \"@MENU\"\nparam1 = \"t1\"\n");
        Caller c = start_t1();
        ASSERT_TRUE(c.answer("R\r", "t1>")) << c.term().describe();
        std::size_t mark = c.mark();
        ASSERT_TRUE(c.answer("E\r", ">")) << c.term().describe();
        EXPECT_EQ(c.since(mark), k.shown) << c.term().describe();
    }
}

// A menu that an AUTO command switches to is entered like any other: a
// refused one runs neither its AUTO commands nor a typed command, and the
// caller stays in the menu that switched.
TEST_F(MenuTest, AutoSwitchIntoAProtectedMenuIsRefused)
{
    compile("gate", R"([menu]
screen = "gate.ans"
prompt = "gate>"

[[command]]
key = "AUTOGO"
code = "@MENU"
param1 = "AUTO"
param2 = "vault"

[[command]]
key = "Q"
code = "@MENU"
param1 = "t1"
)");
    compile("vault", R"([menu]
screen = "vault.ans"
prompt = "vault>"
access = "S50"

[[command]]
key = "AUTOSAY"
code = "WRITE"
param1 = "vault auto ran"
param2 = "AUTO"

[[command]]
key = "W"
code = "WRITE"
param1 = "vault command ran"
)");
    Caller c = start_t1();
    ASSERT_TRUE(c.answer("R\r", "t1>")) << c.term().describe();  // level 10, below S50
    ASSERT_TRUE(c.answer("E\r", "gate>")) << c.term().describe();
    ASSERT_TRUE(c.answer("W\r", "gate>")) << c.term().describe();
    EXPECT_EQ(c.count("vault"), 0u) << c.term().describe();
    EXPECT_TRUE(c.answer("Q\r", "t1>")) << c.term().describe();
}

// A menu password is asked on the way in: a wrong one leads back, the right
// one (any case) lets the caller in, and commands that keep him in the menu
// do not ask again.
TEST_F(MenuTest, PasswordAskedOnceOnTheWayIn)
{
    Caller c = start_t1();
    ASSERT_TRUE(c.answer("P\r", password_prompt)) << c.term().describe();
    ASSERT_TRUE(c.answer("z\r", "t1>")) << c.term().describe();
    EXPECT_EQ(c.count("locked>"), 0u);

    ASSERT_TRUE(c.answer("P\r", password_prompt)) << c.term().describe();
    ASSERT_TRUE(c.answer("k\r", "locked>")) << c.term().describe();
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(c.answer("W\r", "locked>")) << c.term().describe();
    EXPECT_EQ(c.count("still here"), 2u);
    EXPECT_EQ(c.count(password_prompt), 2u);
}

// Every command on the typed key runs, in file order.
TEST_F(MenuTest, CommandsSharingAKeyAllRun)
{
    Caller c = start_t1();
    std::size_t mark = c.mark();
    ASSERT_TRUE(c.answer("D\r", "t1>")) << c.term().describe();
    EXPECT_EQ(c.since(mark), "D first of two second of two t1>");
}

// AUTO commands run once when the menu is entered by @MENU, EVERY commands
// before each prompt.
TEST_F(MenuTest, AutoOnEntryEveryBeforeEachPrompt)
{
    Caller c = start_t1();
    ASSERT_TRUE(c.answer("A\r", "counted>")) << c.term().describe();
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(c.answer("X\r", "counted>")) << c.term().describe();
    EXPECT_EQ(c.count("auto line"), 1u);
    EXPECT_EQ(c.count("every line"), 3u);
    EXPECT_EQ(c.count("x line"), 2u);

    ASSERT_TRUE(c.answer("Q\r", "t1>")) << c.term().describe();
    ASSERT_TRUE(c.answer("A\r", "counted>")) << c.term().describe();
    EXPECT_EQ(c.count("auto line"), 2u);
    EXPECT_EQ(c.count("every line"), 4u);
}

// Commands that end the process at once: nothing goes to the node log.
TEST_F(MenuTest, HaltAndMissingMenuEndAtOnce)
{
    struct Case {
        const char* key;
        int code;
        std::string shown;  // on the screen before the end, "" for nothing to look for
    };
    const Case cases[] = {
        {"H", 3, ""},
        {"M", 2, "Menu .DAT File: " + board().file("menudata/") + "nomenu not found!"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.key);
        Caller c = start_t1();
        const std::string logs = node_logs(board());
        c.term().send(std::string(k.key) + "\r");
        EXPECT_EQ(c.term().wait_for_exit(), k.code) << c.term().describe();
        if (!k.shown.empty()) {
            EXPECT_TRUE(c.term().wait_for_text(k.shown, 0ms)) << c.term().describe();
        }
        EXPECT_EQ(node_logs(board()), logs);
    }
}

// @MENU to a name with directory parts is refused with a log line and the
// caller stays, even with a valid menu there: nothing outside the menu
// directory is entered.
TEST_F(MenuTest, MenuNameLeavingTheMenuDirectoryIsRefused)
{
    compile("x", "[menu]\nscreen = \"x.ans\"\nprompt = \"escaped>\"\n");
    for (const char* ext : {".mnu", ".dat"})
        fs::rename(board().file("menudata/x") + ext, board().file(std::string("x") + ext));

    Caller c = start_t1();
    std::size_t mark = c.mark();
    ASSERT_TRUE(c.answer("U\r", "t1>")) << c.term().describe();
    EXPECT_EQ(c.since(mark), "U t1>");
    EXPECT_NE(node_logs(board()).find("../x"), std::string::npos) << node_logs(board());

    ASSERT_TRUE(c.answer("D\r", "t1>")) << c.term().describe();
    EXPECT_EQ(c.count("escaped>"), 0u);
    EXPECT_TRUE(c.term().running());
}
