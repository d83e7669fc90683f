// How a call ends when nobody logs off: the node told to stop by a signal,
// killed by one, or started without a terminal at all.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "core/records.h"
#include "tests/e2e/caller.h"
#include "tests/e2e/harness.h"

using namespace e2e;

namespace {

std::vector<std::string> online(const Board& b)
{
    std::vector<std::string> who;
    for (const NODEREC& r : read_records<NODEREC>(b.file("online.dat")))
        who.push_back(r.WHO.str());
    return who;
}

bool has(const std::vector<std::string>& v, const std::string& s) { return std::find(v.begin(), v.end(), s) != v.end(); }

}  // namespace

using EndingTest = BoardTest;

// SIGTERM, SIGINT and SIGHUP end the call as a dropped line does: the caller
// leaves the node table, the node halts through its halt path (logged) with
// exit code 0, and the terminal gets its own mode back.
TEST_F(EndingTest, StopSignalsEndTheCallLikeAHangUp)
{
    struct Case {
        int sig;
        bool logged_in;
    };
    const Case cases[] = {{SIGTERM, true}, {SIGINT, false}, {SIGHUP, false}};
    std::size_t halts = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(strsignal(c.sig));
        Caller caller(start_node({}));
        ASSERT_TRUE(caller.wait_for_count(start_prompt, 1)) << caller.term().describe();
        if (c.logged_in) {
            // The board's SysOp, user 1, logs in.
            ASSERT_TRUE(caller.answer("L\r", "Handle or user number:") && caller.answer("1\r", "Password:") &&
                        caller.answer("Quill\r", scan_question) && caller.answer("N\r", main_prompt))
                << caller.term().describe();
            ASSERT_TRUE(has(online(board()), "SysOp"));
        }
        caller.term().send_signal(c.sig);
        EXPECT_EQ(caller.term().wait_for_exit(), 0) << caller.term().describe();
        EXPECT_EQ(count_of(node_logs(board()), "Run:Halted(0)"), ++halts) << node_logs(board());
        EXPECT_FALSE(has(online(board()), "SysOp"));
        EXPECT_EQ(caller.term().terminal_mode_changes(), "");
        EXPECT_TRUE(caller.term().pen_is_default());
    }
}

// Every other signal that ends the process still gives the terminal back
// before it dies.
TEST_F(EndingTest, OtherSignalsRestoreTheTerminalBeforeTheNodeDies)
{
    for (int sig : {SIGALRM, SIGUSR1, SIGUSR2, SIGQUIT, SIGPIPE, SIGABRT}) {
        SCOPED_TRACE(strsignal(sig));
        Caller caller(start_node({}));
        ASSERT_TRUE(caller.wait_for_count(start_prompt, 1)) << caller.term().describe();
        ASSERT_NE(caller.term().terminal_mode_changes(), "") << "the node's raw mode";
        caller.term().send_signal(sig);
        EXPECT_EQ(caller.term().wait_for_exit(), 128 + sig) << caller.term().describe();
        EXPECT_EQ(caller.term().terminal_mode_changes(), "");
        EXPECT_TRUE(caller.term().pen_is_default());
    }
}

namespace {

// Runs corvants in dir with its output and error on /dev/null and its input a
// pipe nobody writes to (a caller who never types), then one of the three
// closed. Its exit code; -1 when it has not ended within the harness's time
// limit (it is killed then).
int run_with_closed_fd(int closed, const std::string& dir)
{
    const std::string path = program_path("corvants");
    int idle[2];  // the node's keys: the write end stays open, silent
    int done[2];  // the write end is the node's: it closes when the node ends
    if (pipe2(idle, O_CLOEXEC) != 0)
        return -1;
    if (pipe2(done, O_CLOEXEC) != 0) {
        close(idle[0]);
        close(idle[1]);
        return -1;
    }
    pid_t pid = fork();
    if (pid == 0) {
        int null_fd = open("/dev/null", O_RDWR);
        dup2(idle[0], 0);
        dup2(null_fd, 1);
        dup2(null_fd, 2);
        close(closed);
        fcntl(done[1], F_SETFD, 0);  // kept across exec
        if (chdir(dir.c_str()) != 0)
            _exit(126);
        execl(path.c_str(), "corvants", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(idle[0]);
    close(done[1]);
    int code = -1;
    if (pid > 0) {
        pollfd p{done[0], POLLIN, 0};
        int ready = poll(&p, 1, static_cast<int>(default_timeout.count()));
        if (ready <= 0)
            kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        if (ready > 0)
            code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    close(idle[1]);
    close(done[0]);
    return code;
}

}  // namespace

// A node whose terminal is not there when it starts (input or output closed)
// has no caller: it halts as on a hang-up instead of reading its own files
// as keys or drawing into them.
TEST_F(EndingTest, NoTerminalAtStartHaltsAsOnHangUp)
{
    std::size_t halts = 0;
    for (int closed : {0, 1}) {
        SCOPED_TRACE(closed == 0 ? "input closed" : "output closed");
        EXPECT_EQ(run_with_closed_fd(closed, board().dir()), 0);
        std::string logs = node_logs(board());
        EXPECT_EQ(count_of(logs, "Run:Halted(0)"), ++halts) << logs;
        EXPECT_EQ(logs.find('\x1b'), std::string::npos) << "screen output landed in the log";
    }
}
