// Callers from another machine, played on the loopback address: SSH through
// OpenSSH's sshd with a forced command, telnet through the system's telnetd
// (scripts/serve), each called with the real client running in the pty.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/records.h"
#include "tests/e2e/caller.h"
#include "tests/e2e/daemons.h"
#include "tests/e2e/harness.h"
#include "tests/unit/run_process.h"

using namespace e2e;
namespace fs = std::filesystem;

namespace {

enum class Via { Ssh, Telnet };

constexpr const char* sysop_password = "Quill";

std::vector<std::string> online(const Board& b)
{
    std::vector<std::string> who;
    for (const NODEREC& r : read_records<NODEREC>(b.file("online.dat")))
        who.push_back(r.WHO.str());
    return who;
}

bool is_online(const Board& b, std::string_view handle)
{
    std::vector<std::string> who = online(b);
    return std::find(who.begin(), who.end(), handle) != who.end();
}

// True once `done` holds, looking again every few milliseconds.
template <class Pred>
bool eventually(Pred done, std::chrono::milliseconds timeout = default_timeout)
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

bool log_in(Caller& c)
{
    return c.answer("L\r", "Handle or user number:") && c.answer("SysOp\r", "Password:") &&
           c.answer(std::string(sysop_password) + "\r", scan_question) && c.answer("N\r", main_prompt);
}

}  // namespace

class RemoteCall : public BoardTest, public ::testing::WithParamInterface<Via> {
protected:
    void SetUp() override
    {
        std::string missing = GetParam() == Via::Ssh ? SshServer::missing() : TelnetServer::missing();
        if (!missing.empty())
            GTEST_SKIP() << "not installed: " << missing << "(scripts/test installs them)";
        BoardTest::SetUp();
    }

    void TearDown() override
    {
        // The clients go, and their connections with them; every node then
        // ends by its hang-up path before the server and the board go.
        callers_.clear();
        if (!server_)
            return;
        for (int n = 1; n <= 5; ++n) {
            std::string lock = board().file("work/node." + std::to_string(n) + ".lock");
            EXPECT_TRUE(eventually([&] { return lock_is_free(lock); })) << "node " << n << " did not end";
        }
        server_.reset();
    }

    // The server for the board; callers' nodes are the corvants in `bin`.
    void serve(const std::string& bin = CORV_BIN_DIR)
    {
        if (GetParam() == Via::Ssh) {
            server_ = std::make_unique<SshServer>("CORVANTIS_BIN='" + bin + "' exec '" CORV_SOURCE_DIR "/scripts/node' -d '" +
                                                  board().dir() + "' -ANSI -8BIT");
        } else {
            // scripts/serve gives callers -ANSI -8BIT by itself.
            server_ = std::make_unique<TelnetServer>(board().dir(), std::vector<std::string>{"CORVANTIS_BIN=" + bin});
        }
        ASSERT_EQ(server_->error(), "");
    }

    // A caller: the client on a terminal of its own.
    Terminal& call(const TermOptions& opts = {})
    {
        callers_.push_back(std::make_unique<Terminal>(server_->client(), server_->client_args(), board().dir(), opts));
        EXPECT_TRUE(callers_.back()->started());
        return *callers_.back();
    }

    std::unique_ptr<Server> server_;
    std::vector<std::unique_ptr<Terminal>> callers_;
};

// A caller reaches the first screen in his terminal's character set (a
// modern client over SSH, a BBS terminal type over telnet), logs in, is seen
// from a second caller on node 2, logs off, and his terminal is left as it
// was.
TEST_P(RemoteCall, LogsInIsSeenFromAnotherNodeAndLogsOffClean)
{
    ProcessResult added = run_program("corvcfg", {"-d", board().dir(), "node", "add", "2"});
    ASSERT_EQ(added.code, 0) << added.out;
    serve();
    ASSERT_FALSE(HasFatalFailure());

    TermOptions opts;
    const bool pc = GetParam() == Via::Telnet;
    if (pc) {
        opts.charset = Charset::Cp437;
        opts.env = {"TERM=ansi-bbs"};
    }
    Terminal& a = call(opts);
    Caller c(a);
    ASSERT_TRUE(c.wait_for_count(start_prompt, 1)) << a.describe() << "\n" << server_->log();
    // The start screen's banner, as bytes of the caller's character set.
    EXPECT_NE(a.output().find(pc ? "\xdc\xdb\xdb\xdb" : "▄███"), std::string::npos);
    EXPECT_NE(a.screen_text().find("▄██████▄"), std::string::npos) << a.describe();
    ASSERT_TRUE(log_in(c)) << a.describe();

    Terminal& b = call();
    Caller other(b);
    ASSERT_TRUE(other.wait_for_count(start_prompt, 1)) << b.describe();
    ASSERT_TRUE(other.answer("W\r", "Press a key")) << b.describe();
    EXPECT_NE(b.screen_text().find("\n" + padded("SysOp", 25) + "Menu: main"), std::string::npos) << b.describe();

    ASSERT_TRUE(c.answer("G\r", "Are you sure you want to log off")) << a.describe();
    a.send("Y");
    EXPECT_EQ(a.wait_for_exit(), 0) << a.describe();
    EXPECT_EQ(a.terminal_mode_changes(), "");
    EXPECT_TRUE(a.pen_is_default());
    EXPECT_FALSE(is_online(board(), "SysOp"));
    EXPECT_EQ(count_of(node_logs(board()), "Run:Halted(0)"), 1u);
}

// The connection drops under a logged-in caller: his node logs him off by
// the hang-up path within moments, and the node is free for the next one.
TEST_P(RemoteCall, DroppedConnectionLogsOffAndFreesTheNode)
{
    serve();
    ASSERT_FALSE(HasFatalFailure());
    Terminal& a = call();
    Caller c(a);
    ASSERT_TRUE(c.wait_for_count(start_prompt, 1)) << a.describe() << "\n" << server_->log();
    ASSERT_TRUE(log_in(c)) << a.describe();
    const std::string lock = board().file("work/node.1.lock");
    EXPECT_TRUE(is_online(board(), "SysOp"));
    EXPECT_FALSE(lock_is_free(lock));

    a.hang_up();
    EXPECT_TRUE(eventually([&] { return !is_online(board(), "SysOp"); })) << "still on-line";
    EXPECT_TRUE(eventually([&] { return lock_is_free(lock); })) << "node 1 still busy";
    EXPECT_EQ(count_of(node_logs(board()), "Run:Halted(0)"), 1u);

    Terminal& next = call();
    Caller n(next);
    EXPECT_TRUE(n.wait_for_count(start_prompt, 1)) << next.describe();
    EXPECT_FALSE(lock_is_free(lock));
}

// What the node is started with on the server side: a pty of the caller's
// size, the caller's terminal type, the character set chosen from it, and
// the line's speed. A stand-in node shows them.
TEST_P(RemoteCall, NodeGetsTheCallersTerminal)
{
    ScratchDir bin;
    std::string probe = bin.path() + "/corvants";
    std::ofstream(probe) << "#!/bin/sh\n"
                            "printf 'probe size=%s term=%s charset=%s\\r\\n' \"$(stty size)\" \"$TERM\" "
                            "\"$CORVANTIS_CHARSET\"\n"
                            "printf 'probe args=%s\\r\\n' \"$*\"\n"
                            "read answer\n";
    fs::permissions(probe, fs::perms::owner_all);
    fs::create_symlink(std::string(CORV_BIN_DIR) + "/corv-node", bin.path() + "/corv-node");
    serve(bin.path());
    ASSERT_FALSE(HasFatalFailure());

    struct Case {
        int cols, rows;
        const char* term;
        Charset charset;
        const char* shown;
    };
    const Case cases[] = {
        {100, 30, "xterm", Charset::Utf8, "probe size=30 100 term=xterm charset=utf8"},
        {80, 25, "ansi-bbs", Charset::Cp437, "probe size=25 80 term=ansi-bbs charset=cp437"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.shown);
        TermOptions opts;
        opts.cols = k.cols;
        opts.rows = k.rows;
        opts.charset = k.charset;
        opts.env = {std::string("TERM=") + k.term};
        Terminal& t = call(opts);
        EXPECT_TRUE(t.wait_for_text(k.shown)) << t.describe() << "\n" << server_->log();
        EXPECT_TRUE(t.wait_for_text("probe args=-ANSI -8BIT -B 38400")) << t.describe();
        t.send("\r");
        EXPECT_EQ(t.wait_for_exit(), 0) << t.describe();
        EXPECT_EQ(t.terminal_mode_changes(), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Daemons, RemoteCall, ::testing::Values(Via::Ssh, Via::Telnet),
                         [](const auto& info) { return info.param == Via::Ssh ? "Ssh" : "Telnet"; });
