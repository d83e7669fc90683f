// Runs one of the board's programs for a test: arguments, working directory
// and environment in; exit code and output out.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#ifndef CORV_BIN_DIR
#error "CORV_BIN_DIR names the directory of the built programs"
#endif

struct ProcessResult {
    int code = -1;  // exit code, or 128 + signal
    std::string out;
};

inline std::string bin_path(const std::string& program) { return std::string(CORV_BIN_DIR) + "/" + program; }

// Runs the program at `path`; "NAME=VALUE" in `env` sets a variable, a bare
// "NAME" removes it.
inline ProcessResult run_path(const std::string& path, const std::vector<std::string>& args,
                              const std::string& cwd = ".", const std::vector<std::string>& env = {})
{
    int pipefd[2];
    ProcessResult res;
    if (pipe(pipefd) != 0)
        return res;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(pipefd[1], 1);
        dup2(pipefd[1], 2);
        close(pipefd[0]);
        close(pipefd[1]);
        int devnull = open("/dev/null", O_RDONLY);
        dup2(devnull, 0);
        if (chdir(cwd.c_str()) != 0)
            _exit(120);
        for (const auto& e : env)
            putenv(const_cast<char*>(e.c_str()));
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(path.c_str()));
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(path.c_str(), argv.data());
        _exit(121);
    }
    close(pipefd[1]);
    char buf[4096];
    ssize_t n;
    while ((n = read(pipefd[0], buf, sizeof buf)) > 0)
        res.out.append(buf, static_cast<std::size_t>(n));
    close(pipefd[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    res.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return res;
}

inline ProcessResult run_program(const std::string& program, const std::vector<std::string>& args,
                                 const std::string& cwd = ".", const std::vector<std::string>& env = {})
{
    return run_path(bin_path(program), args, cwd, env);
}
