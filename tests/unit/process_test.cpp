// Outside programs: what a run reports, and the terminal handed to the
// program in the mode the node found it and taken back afterwards.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/process.h"
#include "tests/unit/temp_dir.h"

namespace {

std::string slurp(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace

TEST(Process, StartFailuresAreToldApartFromTheProgramsOwnEnd)
{
    TempDir dir;
    const std::string plain = dir.path() + "/plain";  // not executable
    const std::string text = dir.path() + "/text";    // executable, but no program
    std::ofstream(plain) << "data\n";
    std::ofstream(text) << "just words\n";
    chmod(text.c_str(), 0755);

    struct Case {
        const char* what;
        std::vector<std::string> argv;
        int start_errno;
        int exit_code;  // when it ran and exited
        int signal;     // when it ran and a signal ended it
    };
    const Case cases[] = {
        {"exit code", {"/bin/sh", "-c", "exit 3"}, 0, 3, 0},
        {"arguments as given", {"/bin/sh", "-c", "test \"$0 $1\" = 'a b c'", "a", "b c"}, 0, 0, 0},
        {"killed by a signal", {"/bin/sh", "-c", "kill -USR1 $$"}, 0, -1, SIGUSR1},
        {"missing", {dir.path() + "/missing"}, ENOENT, -1, 0},
        {"a file below a file", {plain + "/x"}, ENOTDIR, -1, 0},
        {"not executable", {plain}, EACCES, -1, 0},
        {"not a program", {text}, ENOEXEC, -1, 0},
    };
    for (const Case& c : cases) {
        RunResult r = spawn_and_wait(c.argv);
        EXPECT_EQ(r.start_errno, c.start_errno) << c.what;
        if (c.start_errno != 0)
            continue;
        if (c.signal != 0) {
            ASSERT_TRUE(WIFSIGNALED(r.status)) << c.what;
            EXPECT_EQ(WTERMSIG(r.status), c.signal) << c.what;
        } else {
            ASSERT_TRUE(WIFEXITED(r.status)) << c.what;
            EXPECT_EQ(WEXITSTATUS(r.status), c.exit_code) << c.what;
        }
    }
}

// On a pty: the node's raw mode is lifted for the program (it sees the line
// as the node found it) and is back when the program has ended.
TEST(Process, TheProgramGetsTheTerminalInItsOwnMode)
{
    TempDir dir;
    const std::string seen = dir.path() + "/seen";
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    termios before{};
    ASSERT_EQ(tcgetattr(slave, &before), 0);

    // The pty's own output is read on the side so that nothing blocks.
    pid_t pid = fork();
    if (pid == 0) {
        dup2(slave, 0);
        dup2(slave, 1);
        close(slave);
        close(master);
        unsetenv("COMSPEC");
        console_open();
        termios t{};
        bool raw_before = tcgetattr(0, &t) == 0 && !(t.c_lflag & ICANON);
        RunResult r = run_through_interpreter("stty -g > '" + seen + "'");
        bool raw_after = tcgetattr(0, &t) == 0 && !(t.c_lflag & ICANON) && !(t.c_lflag & ECHO);
        console_close();
        _exit(r.start_errno == 0 && raw_before && raw_after ? 0 : 1);
    }
    close(slave);
    ASSERT_GT(pid, 0);
    int status = 0;
    for (;;) {
        char buf[256];
        ssize_t n = read(master, buf, sizeof buf);  // ends with EIO once the child is gone
        if (n > 0 || (n < 0 && errno == EINTR))
            continue;
        break;
    }
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    close(master);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "raw mode on, then off for the program, then on again";

    // stty -g: the input, output, control and local flags in hexadecimal.
    std::string modes = slurp(seen);
    unsigned long iflag = 0, oflag = 0, cflag = 0, lflag = 0;
    ASSERT_EQ(std::sscanf(modes.c_str(), "%lx:%lx:%lx:%lx", &iflag, &oflag, &cflag, &lflag), 4) << modes;
    EXPECT_EQ(iflag, before.c_iflag);
    EXPECT_EQ(oflag, before.c_oflag);
    EXPECT_EQ(cflag, before.c_cflag);
    EXPECT_EQ(lflag, before.c_lflag);
}
