/*
 * Starts an outside program by fork and execv, and blocks until it ends. The interpreter route
 * builds an argument list and brackets the plain spawn with the console's flush, suspend and
 * resume. The spawn ignores SIGINT and SIGQUIT for the node before the fork and puts the old
 * actions back last.
 */
#include "platform/process.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/console.h"

namespace {

void write_errno(int fd, int err)
{
    ssize_t r;
    do {
        r = ::write(fd, &err, sizeof err);
    } while (r < 0 && errno == EINTR);
}

}  // namespace

RunResult spawn_and_wait(const std::vector<std::string>& args)
{
    RunResult res;
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    int pipefd[2];
    if (pipe2(pipefd, O_CLOEXEC) != 0) {
        res.start_errno = errno;
        return res;
    }

    // While the program runs it owns the terminal: Ctrl-C or Ctrl-\ typed
    // there are for it, not for the node waiting on it.
    struct sigaction ignore{}, old_int{}, old_quit{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &old_int);
    sigaction(SIGQUIT, &ignore, &old_quit);

    pid_t pid = fork();
    if (pid == 0) {
        // Ignored signals stay ignored across execv, so without this reset Ctrl-C would not stop
        // the program either.
        struct sigaction dfl{};
        dfl.sa_handler = SIG_DFL;
        sigemptyset(&dfl.sa_mask);
        sigaction(SIGINT, &dfl, nullptr);
        sigaction(SIGQUIT, &dfl, nullptr);
        ::close(pipefd[0]);
        execv(argv[0], argv.data());
        write_errno(pipefd[1], errno);
        // Leaves without running the exit handlers or flushing the stdio buffers copied from the
        // node.
        _exit(127);
    }
    // Saved at once, since the close that follows may change errno.
    int fork_errno = errno;
    ::close(pipefd[1]);

    if (pid < 0) {
        res.start_errno = fork_errno;
    } else {
        int child_errno = 0;
        ssize_t r;
        do {
            // Blocks until the exec is decided: success closes the child's write end and gives 0
            // bytes, failure delivers one int. The node's own write end must be closed by now, or
            // the end of input would never come.
            r = ::read(pipefd[0], &child_errno, sizeof child_errno);
        } while (r < 0 && errno == EINTR);
        pid_t w;
        do {
            w = waitpid(pid, &res.status, 0);
        } while (w < 0 && errno == EINTR);
        if (r == static_cast<ssize_t>(sizeof child_errno))
            res.start_errno = child_errno;
        else if (w < 0)
            res.start_errno = errno;
    }
    ::close(pipefd[0]);
    sigaction(SIGINT, &old_int, nullptr);
    sigaction(SIGQUIT, &old_quit, nullptr);
    return res;
}

RunResult run_through_interpreter(const std::string& command)
{
    std::vector<std::string> args;
    if (const char* comspec = std::getenv("COMSPEC"); comspec != nullptr && *comspec != '\0')
        args = {comspec, "/C", command};
    else
        args = {"/bin/sh", "-c", command};
    console_flush();
    console_suspend();
    RunResult res = spawn_and_wait(args);
    console_resume();
    return res;
}
