// Doors and several nodes as a caller meets them: the node started by the
// start script, the sample door opened from the menu, run by the script and
// left again into the menu DOOR; and two nodes of one board sharing one node
// table across their callers' logoffs; and five nodes at once.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/records.h"
#include "tests/e2e/caller.h"
#include "tests/e2e/harness.h"
#include "tests/unit/run_process.h"

using namespace e2e;
namespace fs = std::filesystem;

namespace {

constexpr std::string_view doors_prompt = "Doors >";
constexpr std::string_view back_prompt = "Back from the door >";

std::vector<std::string> online(const Board& b)
{
    std::vector<std::string> who;
    for (const NODEREC& r : read_records<NODEREC>(b.file("online.dat")))
        who.push_back(r.WHO.str());
    return who;
}

int mode_of(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> v;
    std::size_t at = 0;
    for (std::size_t nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1)
        v.push_back(text.substr(at, nl - at));
    return v;
}

// The start script for node n of the board, with the switches of the demo.
std::unique_ptr<Terminal> start_script(const Board& b, int n)
{
    TermOptions opts;
    opts.env = {std::string("CORVANTIS_BIN=") + CORV_BIN_DIR};
    return std::make_unique<Terminal>(std::string(CORV_SOURCE_DIR) + "/scripts/node",
                                      std::vector<std::string>{"-d", b.dir(), "-n", std::to_string(n), "-ANSI",
                                                               "-8BIT"},
                                      b.dir(), opts);
}

bool log_off(Caller& c)
{
    if (!c.answer("G\r", "Are you sure you want to log off"))
        return false;
    c.term().send("Y");
    return c.term().wait_for_exit() == 0;
}

// The node table seen through node n's directory is the board's one file.
void expect_one_table(const Board& b, int n)
{
    const std::string link = b.file("nodes/" + std::to_string(n) + "/online.dat");
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link))) << link;
    std::error_code ec;
    EXPECT_TRUE(fs::equivalent(link, b.file("online.dat"), ec)) << link;
    EXPECT_FALSE(fs::exists(b.file("online.tmp")));
    EXPECT_FALSE(fs::exists(b.file("nodes/" + std::to_string(n) + "/online.tmp")));
}

}  // namespace

class DoorsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(board_.create()) << board_.init_output(); }
    Board board_;
};

// The sample board's door from the main menu: the node writes the drop file
// and DOOR.BAT and ends with 31, keeping the caller on-line; the start script
// runs the door, which greets the caller by his handle and waits for a key;
// the node comes back for him in the menu DOOR. R there goes into the same
// door again, Enter on to the main menu, and the caller logs off as usual.
TEST_F(DoorsTest, SampleDoorRoundTripThroughTheStartScript)
{
    auto t = start_script(board_, 1);
    Caller c(*t);
    ASSERT_TRUE(c.wait_for_count(start_prompt, 1)) << t->describe();
    ASSERT_TRUE(log_in(c, "SysOp", "Quill")) << t->describe();
    ASSERT_TRUE(c.answer("J\r", doors_prompt)) << t->describe();
    EXPECT_NE(t->screen_text().find("1 Hello"), std::string::npos) << t->describe();

    ASSERT_TRUE(c.answer("1\r", "Hello, SysOp!")) << t->describe();
    const std::string drop = board_.file("doors/hi/DORINFO1.DEF");
    std::vector<std::string> lines = lines_of(read_file(drop));
    ASSERT_EQ(lines.size(), 13u);
    EXPECT_EQ(lines[6], "SysOp");
    EXPECT_EQ(mode_of(drop), 0600);
    EXPECT_EQ(lines_of(read_file(board_.file("DOOR.BAT"))),
              (std::vector<std::string>{"CD " + board_.dir() + "/doors/hi/", "CALL hi.sh", "CD " + board_.dir() + "/",
                                        "CVPRO.BAT /U 1 /REMOTE /ANSI /M DOOR"}));
    // Handed to the door, the caller is still on-line.
    EXPECT_EQ(online(board_), std::vector<std::string>{"SysOp"});
    std::string logs = node_logs(board_);
    EXPECT_EQ(count_of(logs, "Opening Door: Hello"), 1u);
    EXPECT_EQ(count_of(logs, "Run:Halted(31)"), 1u);

    ASSERT_TRUE(c.answer("x", back_prompt)) << t->describe();
    EXPECT_NE(t->screen_text().find("Welcome back, SysOp"), std::string::npos) << t->describe();
    EXPECT_EQ(online(board_), std::vector<std::string>{"SysOp"});

    // RDOOR: the same DOOR.BAT once more.
    ASSERT_TRUE(c.answer("R\r", "Hello, SysOp!")) << t->describe();
    ASSERT_TRUE(c.answer("x", back_prompt)) << t->describe();
    EXPECT_EQ(count_of(node_logs(board_), "Run:Halted(31)"), 2u);

    ASSERT_TRUE(c.answer("\r", main_prompt)) << t->describe();
    ASSERT_TRUE(log_off(c)) << t->describe();
    EXPECT_TRUE(online(board_).empty());
    EXPECT_EQ(t->terminal_mode_changes(), "");
}

// Node 2 added with the board tool, started with the command it printed,
// beside node 1 started by the start script: each caller sees the other in
// the one node table, which stays one file (the board's, a link in node 2's
// directory) through every logoff. A door opened on node 2 leaves its
// DOOR.BAT in node 2's directory and comes back there.
TEST_F(DoorsTest, TwoNodesShareOneNodeTableAcrossLogoffs)
{
    ProcessResult added = run_program("corvcfg", {"-d", board_.dir(), "node", "add", "2"});
    ASSERT_EQ(added.code, 0) << added.out;
    const std::string said = "Start it with: ";
    std::size_t at = added.out.find(said);
    ASSERT_NE(at, std::string::npos) << added.out;
    std::string command = added.out.substr(at + said.size());
    command = command.substr(0, command.find('\n'));

    auto one = start_script(board_, 1);
    Caller a(*one);
    ASSERT_TRUE(a.wait_for_count(start_prompt, 1)) << one->describe();
    ASSERT_TRUE(log_in(a, "SysOp", "Quill")) << one->describe();

    auto two = std::make_unique<Terminal>("/bin/sh", std::vector<std::string>{"-c", command}, "/");
    Caller b(*two);
    ASSERT_TRUE(b.wait_for_count(start_prompt, 1)) << command << "\n" << two->describe();
    ASSERT_TRUE(apply_as_new_caller(b, "Wren", "nest1234")) << two->describe();
    ASSERT_TRUE(b.answer("W\r", "Press a key")) << two->describe();
    std::string seen = two->screen_text();
    EXPECT_NE(seen.find(padded("SysOp", 25) + "Menu: main"), std::string::npos) << two->describe();
    EXPECT_NE(seen.find(padded("Wren", 25) + "Menu: main"), std::string::npos) << two->describe();
    ASSERT_TRUE(b.answer("x", main_prompt)) << two->describe();
    expect_one_table(board_, 2);

    ASSERT_TRUE(log_off(a)) << one->describe();
    EXPECT_EQ(online(board_), std::vector<std::string>{"Wren"});
    expect_one_table(board_, 2);

    ASSERT_TRUE(b.answer("J\r", doors_prompt)) << two->describe();
    ASSERT_TRUE(b.answer("1\r", "Hello, Wren!")) << two->describe();
    EXPECT_TRUE(fs::exists(board_.file("nodes/2/DOOR.BAT")));
    EXPECT_FALSE(fs::exists(board_.file("DOOR.BAT")));
    EXPECT_NE(read_file(board_.file("nodes/2/DOOR.BAT")).find("\nCD " + board_.dir() + "/nodes/2/\n"),
              std::string::npos);
    // The newcomer level the start menu gave Wren in memory went with her
    // through the door: the node that came back let her into the menu DOOR.
    ASSERT_TRUE(b.answer("x", back_prompt)) << two->describe();
    ASSERT_TRUE(b.answer("\r", main_prompt)) << two->describe();
    EXPECT_EQ(online(board_), std::vector<std::string>{"Wren"});
    ASSERT_TRUE(log_off(b)) << two->describe();
    EXPECT_TRUE(online(board_).empty());
    expect_one_table(board_, 2);

    // Node 1 again, for Wren this time: the table is still the shared one.
    auto again = start_script(board_, 1);
    Caller c(*again);
    ASSERT_TRUE(c.wait_for_count(start_prompt, 1)) << again->describe();
    ASSERT_TRUE(log_in(c, "Wren", "nest1234")) << again->describe();
    EXPECT_EQ(online(board_), std::vector<std::string>{"Wren"});
    ASSERT_TRUE(log_off(c)) << again->describe();
    EXPECT_TRUE(online(board_).empty());
    expect_one_table(board_, 2);
}

// One account, one session: a second login of an account on-line on
// another node is refused and leaves that node's entry alone.
TEST_F(DoorsTest, SecondLoginOfAnAccountOnLineElsewhereIsRefused)
{
    ProcessResult added = run_program("corvcfg", {"-d", board_.dir(), "node", "add", "2"});
    ASSERT_EQ(added.code, 0) << added.out;
    auto one = start_script(board_, 1);
    Caller a(*one);
    ASSERT_TRUE(a.wait_for_count(start_prompt, 1)) << one->describe();
    ASSERT_TRUE(log_in(a, "SysOp", "Quill")) << one->describe();

    auto two = start_script(board_, 2);
    Caller b(*two);
    ASSERT_TRUE(b.wait_for_count(start_prompt, 1)) << two->describe();
    ASSERT_TRUE(b.answer("L\r", "Handle or user number:")) << two->describe();
    ASSERT_TRUE(b.answer("SysOp\r", "SysOp is on-line on another node right now.")) << two->describe();
    EXPECT_EQ(b.count("Password:"), 0u) << "no password asked";
    EXPECT_EQ(online(board_), std::vector<std::string>{"SysOp"});
    ASSERT_TRUE(log_off(a)) << one->describe();
    EXPECT_TRUE(online(board_).empty());
}

// Five nodes at once, each started by the start script: four new callers
// apply while the SysOp is on node 1, every node's line of the node list
// shows its own caller, and all five leave together, taking their entries
// and nobody else's with them.
TEST_F(DoorsTest, FiveNodesAtOnce)
{
    for (int n = 2; n <= 5; ++n) {
        ProcessResult added = run_program("corvcfg", {"-d", board_.dir(), "node", "add", std::to_string(n)});
        ASSERT_EQ(added.code, 0) << added.out;
    }
    std::vector<std::unique_ptr<Terminal>> nodes;
    std::vector<Caller> callers;
    for (int n = 1; n <= 5; ++n)
        nodes.push_back(start_script(board_, n));
    for (int n = 1; n <= 5; ++n) {
        callers.emplace_back(*nodes[n - 1]);
        ASSERT_TRUE(callers.back().wait_for_count(start_prompt, 1)) << nodes[n - 1]->describe();
    }
    ASSERT_TRUE(log_in(callers[0], "SysOp", "Quill")) << nodes[0]->describe();
    for (int n = 2; n <= 5; ++n)
        ASSERT_TRUE(apply_as_new_caller(callers[n - 1], "Caller " + std::to_string(n), "pass" + std::to_string(n)))
            << nodes[n - 1]->describe();

    Caller& sysop = callers[0];
    ASSERT_TRUE(sysop.answer("O\r", "Press a key")) << nodes[0]->describe();
    const std::string screen = nodes[0]->screen_text();
    EXPECT_NE(screen.find("\n" + padded("1", 6) + padded("SysOp", 27) + "Menu: main"), std::string::npos) << screen;
    for (int n = 2; n <= 5; ++n)
        EXPECT_NE(screen.find("\n" + padded(std::to_string(n), 6) + padded("Caller " + std::to_string(n), 27) +
                              "Menu: main"),
                  std::string::npos)
            << n << "\n" << screen;
    ASSERT_TRUE(sysop.answer("x", main_prompt)) << nodes[0]->describe();
    EXPECT_EQ(online(board_).size(), 5u);

    for (Caller& c : callers)
        ASSERT_TRUE(c.answer("G\r", "Are you sure you want to log off")) << c.term().describe();
    for (auto& t : nodes)
        t->send("Y");
    for (auto& t : nodes)
        EXPECT_EQ(t->wait_for_exit(), 0) << t->describe();
    EXPECT_TRUE(online(board_).empty());
    std::vector<std::string> handles;
    for (const USERREC& u : read_records<USERREC>(board_.file("data/users.lst")))
        handles.push_back(u.HANDLE.str());
    for (int n = 2; n <= 5; ++n)
        EXPECT_EQ(std::count(handles.begin(), handles.end(), "Caller " + std::to_string(n)), 1) << n;
    for (int n = 2; n <= 5; ++n)
        expect_one_table(board_, n);
}
