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

// What a program run for a test gets besides its arguments: its working
// directory, its environment ("NAME=VALUE" sets a variable, a bare "NAME"
// removes it), its standard input (nothing: /dev/null), and whether it runs
// in a session of its own, without a controlling terminal (as from cron).
struct RunSetting {
    std::string cwd = ".";
    std::vector<std::string> env;
    const std::string* input = nullptr;
    bool own_session = false;
};

inline ProcessResult run_with(const std::string& path, const std::vector<std::string>& args, const RunSetting& how)
{
    int pipefd[2], in[2] = {-1, -1};
    ProcessResult res;
    if (pipe(pipefd) != 0 || (how.input && pipe(in) != 0))
        return res;
    pid_t pid = fork();
    if (pid == 0) {
        if (how.own_session)
            setsid();
        dup2(pipefd[1], 1);
        dup2(pipefd[1], 2);
        close(pipefd[0]);
        close(pipefd[1]);
        if (how.input) {
            dup2(in[0], 0);
            close(in[0]);
            close(in[1]);
        } else {
            int devnull = open("/dev/null", O_RDONLY);
            dup2(devnull, 0);
        }
        if (chdir(how.cwd.c_str()) != 0)
            _exit(120);
        for (const auto& e : how.env)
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
    if (how.input) {
        close(in[0]);
        (void)!write(in[1], how.input->data(), how.input->size());
        close(in[1]);
    }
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

inline ProcessResult run_path(const std::string& path, const std::vector<std::string>& args,
                              const std::string& cwd = ".", const std::vector<std::string>& env = {})
{
    return run_with(path, args, RunSetting{cwd, env, nullptr, false});
}

inline ProcessResult run_program(const std::string& program, const std::vector<std::string>& args,
                                 const std::string& cwd = ".", const std::vector<std::string>& env = {})
{
    return run_path(bin_path(program), args, cwd, env);
}
