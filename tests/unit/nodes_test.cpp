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
    EXPECT_EQ(e[0].FLAG, 0);
}

TEST_F(Nodes, UpdateMatchesAnyCaseAndStoresTheGivenOne)
{
    NODEUPDATE("Quill", "Logging In", NodeOp::Add);
    NODEUPDATE("Rook", "Logging In", NodeOp::Add);
    pin_clock(local_time(21, 45));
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
    NODEUPDATE("Nobody", "Menu: main", NodeOp::Update);
    read_whole_file("online.dat", after);
    EXPECT_EQ(before, after) << "a handle without an entry changes nothing";
}

TEST_F(Nodes, EveryEntryOfAHandleIsUpdatedAndRemoved)
{
    NODEUPDATE("Quill", "Logging In", NodeOp::Add);
    NODEUPDATE("Rook", "Logging In", NodeOp::Add);
    NODEUPDATE("quill", "Logged In", NodeOp::Add);
    NODEUPDATE("Quill", "Reading Message", NodeOp::Update);
    std::vector<NODEREC> e = entries();
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[0].ACTION.str(), "Reading Message");
    EXPECT_EQ(e[2].ACTION.str(), "Reading Message");
    EXPECT_EQ(e[1].ACTION.str(), "Logging In");

    NODEUPDATE("QUILL", "", NodeOp::Remove);
    EXPECT_EQ(handles(), std::vector<std::string>{"Rook"});
    NODEUPDATE("Rook", "", NodeOp::Remove);
    ASSERT_TRUE(fs::exists("online.dat"));
    EXPECT_EQ(fs::file_size("online.dat"), 0u) << "removing the only entry leaves an empty table";
    EXPECT_FALSE(fs::exists("online.tmp"));
}

TEST_F(Nodes, RemovalKeepsTheLinkToTheSharedTable)
{
    link_nodes(2);
    NODEUPDATE("Quill", "Logging In", NodeOp::Add);  // creates the shared table through the link
    NODEUPDATE("Rook", "Logging In", NodeOp::Add);
    fs::current_path(node_dir(2));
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
// table, each in its own directory, while a sixth caller stays on-line. With
// the table's operations serialised no entry is lost or left behind.
TEST_F(Nodes, FiveNodesAtOnceLoseNothing)
{
    constexpr int nodes = 5, rounds = 50;
    link_nodes(nodes);
    NODEUPDATE("Sixth Caller", "Menu: main", NodeOp::Add);

    std::vector<pid_t> kids;
    for (int n = 1; n <= nodes; ++n) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            if (chdir(node_dir(n).c_str()) != 0)
                _exit(90);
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

TEST_F(Nodes, WhoListsEveryEntry)
{
    NODEUPDATE("Quill", "Logging In", NodeOp::Add);
    NODEUPDATE("Rook", "Menu: main", NodeOp::Add);
    WHO();
    EXPECT_EQ(line(1), "Whos On-line");
    EXPECT_EQ(line(2), "Quill                    Logging In                    3/5/24    9:30 pm");
    EXPECT_EQ(line(3), "Rook                     Menu: main                    3/5/24    9:30 pm");
    EXPECT_EQ(line(4), "");
}

TEST_F(Nodes, WhoIsOnLine)
{
    for (const char* h : {"Quill", "Rook", "Wren", "Finch", "Robin", "Left Behind"})
        NODEUPDATE(h, "Menu: main", NodeOp::Add);
    WHOIS();
    EXPECT_EQ(line(1), "Who's On-Line");
    EXPECT_EQ(line(2), "Node  Handle                     Activity                 Chat Status");
    EXPECT_EQ(line(3), "");
    EXPECT_EQ(line(4), "0     Ann Reed                   Idle...                  Available");
    EXPECT_EQ(line(5), "") << "a single-node board shows no node lines";

    CONCLEAR();
    CNF->MULTINODE = true;
    WHOIS();
    EXPECT_EQ(line(5), "1     Quill                      Menu: main               Available");
    EXPECT_EQ(line(9), "5     Robin                      Menu: main               Available");
    EXPECT_EQ(line(10), "") << "only five nodes";

    CONCLEAR();
    NODEUPDATE("Rook", "", NodeOp::Remove);
    NODEUPDATE("Wren", "", NodeOp::Remove);
    WHOIS();
    EXPECT_EQ(line(4), "0     Ann Reed                   Idle...                  Available");
    EXPECT_EQ(line(5), "1     Quill                      Menu: main               Available");
    EXPECT_EQ(line(6), "2     Finch                      Menu: main               Available");
    EXPECT_EQ(line(7), "3     Robin                      Menu: main               Available");
    EXPECT_EQ(line(8), "4     Left Behind                Menu: main               Available");
    EXPECT_EQ(line(9), "5     Waiting for a caller                                Unavailable");
    EXPECT_EQ(line(10), "");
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
