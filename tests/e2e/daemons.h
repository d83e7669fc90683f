// Servers that callers reach the board through, started by a test on the
// loopback address: OpenSSH's sshd with a configuration, host key and
// authorized key of its own, and telnet through scripts/serve (the system's
// telnetd under socat). Each runs in its own process group and is stopped and
// reaped when its object goes, so a failing test leaves nothing running.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"

namespace e2e {

// The first of `paths` that is an executable file; "" when none is.
std::string installed(std::initializer_list<const char*> paths);

// A TCP port of 127.0.0.1 that nothing listens on at the moment.
int free_port();

// True when a lock on `path` could be taken now (nobody holds it).
bool lock_is_free(const std::string& path);

// A program in the background with its output in a file.
class Daemon {
public:
    // "NAME=VALUE" in `env` sets a variable on top of ours, a bare "NAME"
    // removes it.
    Daemon(const std::string& program, const std::vector<std::string>& args, const std::vector<std::string>& env = {});
    ~Daemon();
    Daemon(const Daemon&) = delete;
    Daemon& operator=(const Daemon&) = delete;

    bool running();
    // True once something accepts connections on 127.0.0.1:port; false when
    // the program has ended or the timeout has passed.
    bool wait_until_listening(int port, std::chrono::milliseconds timeout = default_timeout);
    // What it wrote on standard output and error.
    std::string log() const;

private:
    ScratchDir dir_;
    pid_t pid_ = -1;
    bool exited_ = false;
};

// A server a test calls the board through, and the client that calls it.
class Server {
public:
    virtual ~Server() = default;
    // "" when the server is up; else why not.
    const std::string& error() const { return error_; }
    int port() const { return port_; }
    virtual std::string client() const = 0;
    virtual std::vector<std::string> client_args() const = 0;
    std::string log() const { return daemon_ ? daemon_->log() : ""; }

protected:
    std::string error_;
    int port_ = 0;
    std::unique_ptr<Daemon> daemon_;
};

// sshd for the current user, whose one authorized key runs `command` (with
// the user's shell) and nothing else, on a terminal of the client's size.
class SshServer : public Server {
public:
    // What is missing to run it (Debian packages); "" when nothing is.
    static std::string missing();
    explicit SshServer(const std::string& command);
    ~SshServer() override { daemon_.reset(); }  // before its files go
    std::string client() const override;
    std::vector<std::string> client_args() const override;

private:
    ScratchDir dir_;
};

// `scripts/serve telnet PORT` for `board`, with `env` on top of ours.
class TelnetServer : public Server {
public:
    static std::string missing();
    TelnetServer(const std::string& board, const std::vector<std::string>& env);
    std::string client() const override;
    std::vector<std::string> client_args() const override;
};

}  // namespace e2e
