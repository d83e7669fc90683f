// The node table: adds, updates and removals in online.dat (also through a
// link to a shared table and from several processes at once), and the
// who's-on-line and SysOp-available screens.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "core/cnfgrec.h"
#include "core/gensubs.h"
#include "core/recfile.h"
#include "core/vars.h"
#include "multinode/nodes.h"
#include "platform/console.h"
#include "term/output.h"
#include "tests/unit/temp_dir.h"

namespace fs = std::filesystem;

namespace {

std::time_t local_time(int hour, int minute)
{
    tm t{};
    t.tm_year = 124;
    t.tm_mon = 2;
    t.tm_mday = 5;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_isdst = -1;
    return mktime(&t);
}

std::vector<NODEREC> entries(const std::string& path = "online.dat")
{
    RecordFile<NODEREC> f;
    std::vector<NODEREC> v;
    if (!f.open(path, OpenMode::Read))
        return v;
    NODEREC r;
    while (f.read(r))
        v.push_back(r);
    return v;
}

std::vector<std::string> handles(const std::string& path = "online.dat")
{
    std::vector<std::string> v;
    for (const NODEREC& r : entries(path))
        v.push_back(r.WHO.str());
    return v;
}

class Nodes : public ::testing::Test {
protected:
    // The session records (UREC and MYSTR blank; CNF from the set-up below).
    SessionRecords records_;

    void SetUp() override
    {
        old_cwd_ = fs::current_path();
        fs::create_directories(node_dir(1));
        fs::current_path(node_dir(1));
        console_open_capture();
        EMULATION = Emulation::None;
        OUTTARGET = OutputTarget::Both;
        init_output();
        setup_config_in(dir_.path());
        CNF->SYSOPNAME = "Ann Reed";
        pin_clock(local_time(21, 30));
        init_nodes();
    }
    void TearDown() override
    {
        fs::current_path(old_cwd_);
        console_close();
        pin_clock(0);
    }
    std::string node_dir(int n) const { return dir_.path() + "/node" + std::to_string(n); }
    std::string shared() const { return dir_.path() + "/shared"; }
    // Node directories whose online.dat links to the shared table.
    void link_nodes(int count)
    {
        fs::create_directories(shared());
        for (int n = 1; n <= count; ++n) {
            fs::create_directories(node_dir(n));
            fs::create_symlink("../shared/online.dat", node_dir(n) + "/online.dat");
        }
    }
    static std::string line(int r)
    {
        std::string s = con_row_text(r);
        s.erase(s.find_last_not_of(' ') + 1);
        return s;
    }

    TempDir dir_;
    fs::path old_cwd_;
};

TEST_F(Nodes, FirstAddCreatesTheTable)
{
    NODE = 3;
    NODEUPDATE("Quill", "", static_cast<NodeOp>('X'));  // any other op only makes sure the table exists
    ASSERT_TRUE(fs::exists("online.dat"));
    EXPECT_EQ(fs::file_size("online.dat"), 0u);

    NODEUPDATE("Quill", "Logging In", NodeOp::Add);
    EXPECT_EQ(fs::file_size("online.dat"), sizeof(NODEREC));
    std::vector<NODEREC> e = entries();
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].WHO.str(), "Quill");
    EXPECT_EQ(e[0].ACTION.str(), "Logging In");
    EXPECT_EQ(PACKEDTIME{e[0].WHEN}, NOW());
    EXPECT_EQ(e[0].FLAG, 3) << "the entry carries its node's number";
}

TEST_F(Nodes, EachNodeUpdatesItsOwnEntryOnly)
{
    NODE = 1;
    NODEUPDATE("Quill", "Logging In", NodeOp::Add);
    NODE = 2;
    NODEUPDATE("Rook", "Logging In", NodeOp::Add);
    pin_clock(local_time(21, 45));
    NODE = 1;
    NODEUPDATE("QUILL", "Menu: main", NodeOp::Update);
    std::vector<NODEREC> e = entries();
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].WHO.str(), "QUILL");
    EXPECT_EQ(e[0].ACTION.str(), "Menu: main");
    EXPECT_EQ(PACKEDTIME{e[0].WHEN}, NOW());
    EXPECT_EQ(e[1].WHO.str(), "Rook");
    EXPECT_EQ(e[1].ACTION.str(), "Logging In");
    EXPECT_NE(PACKEDTIME{e[1].WHEN}, NOW());

    std::string before, after;
    read_whole_file("online.dat", before);
    NODE = 3;
    NODEUPDATE("Rook", "Menu: main", NodeOp::Update);
    read_whole_file("online.dat", after);
    EXPECT_EQ(before, after) << "a node without an entry changes nothing, whatever handle it names";
}

// The same handle on two nodes (one of them stale, or the second login of a
// board that allows it): a node's add, update and removal leave the other
// node's entry alone. An add replaces the node's own entry.
TEST_F(Nodes, ANodeRemovesOnlyItsOwnEntry)
{
    NODE = 1;
    NODEUPDATE("Quill", "Logging In", NodeOp::Add);
    NODE = 2;
    NODEUPDATE("Quill", "Menu: main", NodeOp::Add);
    NODE = 3;
    NODEUPDATE("Rook", "Logging In", NodeOp::Add);
    NODEUPDATE("Rook", "Logged In", NodeOp::Add);
    EXPECT_EQ(handles(), (std::vector<std::string>{"Quill", "Quill", "Rook"}));

    NODE = 1;
    NODEUPDATE("Quill", "", NodeOp::Remove);
    std::vector<NODEREC> e = entries();
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].WHO.str(), "Quill");
    EXPECT_EQ(e[0].FLAG, 2) << "the other node's session of the same handle stays";
    EXPECT_EQ(e[1].ACTION.str(), "Logged In");

    NODE = 2;
    NODEUPDATE("", "", NodeOp::Remove);
    NODE = 3;
    NODEUPDATE("", "", NodeOp::Remove);
    ASSERT_TRUE(fs::exists("online.dat"));
    EXPECT_EQ(fs::file_size("online.dat"), 0u) << "removing the only entry leaves an empty table";
    EXPECT_FALSE(fs::exists("online.tmp"));
}

TEST_F(Nodes, RemovalKeepsTheLinkToTheSharedTable)
{
    link_nodes(2);
    NODE = 1;
    NODEUPDATE("Quill", "Logging In", NodeOp::Add);  // creates the shared table through the link
    fs::current_path(node_dir(2));
    NODE = 2;
    NODEUPDATE("Rook", "Logging In", NodeOp::Add);
    fs::current_path(node_dir(1));
    NODE = 1;
    NODEUPDATE("Quill", "", NodeOp::Remove);
    for (int n : {1, 2}) {
        std::string link = node_dir(n) + "/online.dat";
        ASSERT_TRUE(fs::is_symlink(link)) << n;
        EXPECT_EQ(fs::read_symlink(link), "../shared/online.dat");
        EXPECT_EQ(handles(link), std::vector<std::string>{"Rook"}) << n;
        EXPECT_FALSE(fs::exists(node_dir(n) + "/online.tmp")) << n;
    }
    EXPECT_EQ(handles(shared() + "/online.dat"), std::vector<std::string>{"Rook"});
    EXPECT_FALSE(fs::exists(shared() + "/online.tmp"));
}

TEST_F(Nodes, FailedFileOperationsEndTheNodeWithTheRuntimeError)
{
    // Neither screen can go on without the table: file not found.
    EXPECT_EXIT(WHO(), ::testing::ExitedWithCode(2), "");
    CNF->MULTINODE = true;
    EXPECT_EXIT(WHOIS(), ::testing::ExitedWithCode(2), "");
    // A table that cannot be opened for writing: access denied.
    fs::create_directory("online.dat");
    EXPECT_EXIT(NODEUPDATE("Quill", "Logging In", NodeOp::Add), ::testing::ExitedWithCode(5), "");
}

// Five nodes log callers in, move them about and log them off in one shared
// table, each in its own directory, while a caller of another node stays
// on-line. With the table's operations serialised no entry is lost or left
// behind.
TEST_F(Nodes, FiveNodesAtOnceLoseNothing)
{
    constexpr int nodes = 5, rounds = 50;
    link_nodes(nodes);
    NODE = nodes + 1;
    NODEUPDATE("Sixth Caller", "Menu: main", NodeOp::Add);

    std::vector<pid_t> kids;
    for (int n = 1; n <= nodes; ++n) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            if (chdir(node_dir(n).c_str()) != 0)
                _exit(90);
            NODE = static_cast<std::uint8_t>(n);
            std::string me = "Caller " + std::to_string(n);
            for (int r = 0; r < rounds; ++r) {
                NODEUPDATE(me, "Logging In", NodeOp::Add);
                int mine = 0;
                for (const std::string& h : handles())
                    mine += h == me;
                if (mine != 1)
                    _exit(91);  // our own entry was lost (or doubled)
                NODEUPDATE(me, "Menu: main", NodeOp::Update);
                NODEUPDATE(me, "", NodeOp::Remove);
            }
            _exit(0);
        }
        kids.push_back(pid);
    }
    for (pid_t pid : kids) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }
    EXPECT_EQ(handles(shared() + "/online.dat"), std::vector<std::string>{"Sixth Caller"});
    EXPECT_TRUE(fs::is_symlink("online.dat"));
}

// A second login of an account is refused only while the other node that
// has it is really running: an entry left by a node that was killed outright
// locks nobody out. A starting node clears what it left behind itself.
TEST_F(Nodes, OnLineElsewhereOnlyWhileThatNodeRuns)
{
    int ready[2], done[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(done), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        NODE = 2;
        claim_node();
        NODEUPDATE("Quill", "Menu: main", NodeOp::Add);
        char c = 1;
        if (write(ready[1], &c, 1) != 1)
            _exit(90);
        if (read(done[0], &c, 1) != 1)  // until the parent has looked
            _exit(91);
        _exit(0);  // killed, in effect: no logoff, the entry stays behind
    }
    char c;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    NODE = 1;
    claim_node();
    EXPECT_TRUE(on_line_elsewhere("QUILL"));
    EXPECT_FALSE(on_line_elsewhere("Rook"));
    NODE = 2;
    EXPECT_FALSE(on_line_elsewhere("Quill")) << "a node never counts its own entry";
    NODE = 1;

    ASSERT_EQ(write(done[1], &c, 1), 1);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_EQ(handles(), std::vector<std::string>{"Quill"});
    EXPECT_FALSE(on_line_elsewhere("Quill")) << "node 2 is not running any more";

    NODE = 2;
    claim_node();
    EXPECT_TRUE(handles().empty()) << "node 2, starting again, takes out what it left behind";
    for (int fd : {ready[0], ready[1], done[0], done[1]})
        close(fd);
}

TEST_F(Nodes, WhoListsEveryEntry)
{
    NODE = 1;
    NODEUPDATE("Quill", "Logging In", NodeOp::Add);
    NODE = 2;
    NODEUPDATE("Rook", "Menu: main", NodeOp::Add);
    WHO();
    EXPECT_EQ(line(1), "Whos On-line");
    EXPECT_EQ(line(2), "Quill                    Logging In                    3/5/24    9:30 pm");
    EXPECT_EQ(line(3), "Rook                     Menu: main                    3/5/24    9:30 pm");
    EXPECT_EQ(line(4), "");
}

TEST_F(Nodes, WhoIsOnLineByNodeNumber)
{
    const std::pair<int, const char*> callers[] = {{4, "Quill"}, {1, "Rook"}, {2, "Wren"}, {5, "Robin"}};
    for (const auto& [n, h] : callers) {
        NODE = static_cast<std::uint8_t>(n);
        NODEUPDATE(h, "Menu: main", NodeOp::Add);
    }
    // An entry written by software that kept no node number.
    {
        RecordFile<NODEREC> f("online.dat", OpenMode::ReadWrite);
        NODEREC old{};
        old.WHO = "Left Behind";
        old.ACTION = "Menu: main";
        ASSERT_TRUE(f.append(old));
    }
    WHOIS();
    EXPECT_EQ(line(1), "Who's On-Line");
    EXPECT_EQ(line(2), "Node  Handle                     Activity                 Chat Status");
    EXPECT_EQ(line(3), "");
    EXPECT_EQ(line(4), "0     Ann Reed                   Idle...                  Available");
    EXPECT_EQ(line(5), "") << "a single-node board shows no node lines";

    CONCLEAR();
    CNF->MULTINODE = true;
    NODE = 2;
    NODEUPDATE("", "", NodeOp::Remove);
    WHOIS();
    EXPECT_EQ(line(4), "0     Ann Reed                   Idle...                  Available");
    EXPECT_EQ(line(5), "1     Rook                       Menu: main               Available");
    EXPECT_EQ(line(6), "2     Waiting for a caller                                Unavailable");
    EXPECT_EQ(line(7), "3     Waiting for a caller                                Unavailable");
    EXPECT_EQ(line(8), "4     Quill                      Menu: main               Available");
    EXPECT_EQ(line(9), "5     Robin                      Menu: main               Available");
    EXPECT_EQ(line(10), "") << "only five nodes";
}

TEST_F(Nodes, SysopAvailableStrictlyBetweenInAndOut)
{
    CNF->SYSOPIN = "8:00 am";
    CNF->SYSOPOUT = "10:00 pm";
    MYSTR->SYSOPIN = "|11The SysOp is in";
    MYSTR->SYSOPOUT = "|12The SysOp is out";
    struct Case {
        int hour, minute;
        const char* shown;
    };
    const Case cases[] = {
        {21, 30, "The SysOp is in"}, {8, 0, "The SysOp is out"}, {8, 1, "The SysOp is in"},
        {7, 59, "The SysOp is out"}, {22, 0, "The SysOp is out"}, {0, 0, "The SysOp is out"},
    };
    for (const Case& c : cases) {
        CONCLEAR();
        pin_clock(local_time(c.hour, c.minute));
        AVAIL();
        EXPECT_EQ(line(1), c.shown) << c.hour << ":" << c.minute;
    }
}

}  // namespace
