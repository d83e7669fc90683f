/*
 * Runs real servers as child processes for the end-to-end sessions and gives the client commands
 * that reach them. SshServer and TelnetServer each hand start_listening a function that builds a
 * Daemon for a given port; the Daemon is kept once the kernel's table shows that port listening.
 * When none comes up, daemon_ stays empty and error_ holds the reason along with what the program
 * wrote. The clients' arguments use port_, so they mean something only after a constructor has
 * succeeded.
 */
#include "tests/e2e/daemons.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "tests/unit/run_process.h"

#ifndef CORV_SOURCE_DIR
#error "CORV_SOURCE_DIR names the source tree (for scripts/)"
#endif

extern char** environ;

namespace e2e {

namespace {

using Clock = std::chrono::steady_clock;

std::string read_all(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// True when a socket of 127.0.0.1 or of every address listens on `port`:
// read from the kernel's table, so that looking makes no connection (a
// connection would start a caller's session on a telnet server).
bool listening_on(int port)
{
    std::ifstream in("/proc/net/tcp");
    std::string line;
    std::getline(in, line);  // the column names
    // The table writes ports as four upper-case hex digits: port 2323 is looked for as ":0913".
    char want[16];
    std::snprintf(want, sizeof want, ":%04X", port);
    while (std::getline(in, line)) {
        std::istringstream f(line);
        std::string slot, local, remote, state;
        f >> slot >> local >> remote >> state;
        if (state != "0A")  // LISTEN
            continue;
        std::string addr = local.substr(0, local.find(':'));
        if (local.substr(local.find(':')) == want && (addr == "0100007F" || addr == "00000000"))
            return true;
    }
    return false;
}

// Starts the daemon that make() gives for a free port, again on another
// port when it cannot have the first (somebody took it in the meantime).
template <class Make>
std::unique_ptr<Daemon> start_listening(int& port, std::string& error, Make make)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        port = free_port();
        std::unique_ptr<Daemon> d = make(port);
        if (d->wait_until_listening(port))
            return d;
        // The log is read here, while the Daemon still exists. The text stays in `error` even if a
        // later attempt succeeds, which is why the constructors clear it afterwards.
        error = "it did not listen on port " + std::to_string(port) + "; it wrote:\n" + d->log();
        // A daemon that exited may have lost the port to another process, so a new port is worth
        // trying. One still running has used up its whole timeout, and another port would not
        // help.
        if (d->running())
            break;
    }
    return nullptr;
}

}  // namespace

// The first path that is a regular file this user may execute, or an empty string when there is
// none; the order of the list is the order of preference.
std::string installed(std::initializer_list<const char*> paths)
{
    for (const char* p : paths) {
        struct stat st {};
        if (stat(p, &st) == 0 && S_ISREG(st.st_mode) && access(p, X_OK) == 0)
            return p;
    }
    return "";
}

// Binds to port 0, which makes the kernel choose an unused port, and reads the choice back with
// getsockname. The socket is closed before returning, so the port is not reserved and the caller
// must be ready to find it taken. Returns 0 on failure.
int free_port()
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    close(fd);
    return port;
}

// Tries the lock without waiting; closing the descriptor gives up a lock just taken. A file that
// does not exist counts as free, any other failure to open it as held.
bool lock_is_free(const std::string& path)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT;
    bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
    close(fd);
    return free;
}

// Each entry of `env` changes the inherited environment: "NAME=value" replaces or adds the
// variable, a bare "NAME" removes it.
Daemon::Daemon(const std::string& program, const std::vector<std::string>& args, const std::vector<std::string>& env)
{
    std::vector<std::string> envs;
    for (char** e = environ; *e; ++e)
        envs.emplace_back(*e);
    for (const auto& entry : env) {
        std::string name = entry.substr(0, entry.find('='));
        // The "=" is part of the comparison, so an entry for TERM leaves TERMINFO alone.
        std::erase_if(envs, [&](const std::string& e) { return e.compare(0, name.size() + 1, name + "=") == 0; });
        if (entry.find('=') != std::string::npos)
            envs.push_back(entry);
    }
    // These arrays point into envs, path and args, which must not change from here on. They are
    // built before the fork so that the child has no memory to allocate.
    std::vector<char*> envp, argv;
    for (auto& e : envs)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string path = program;
    argv.push_back(path.data());
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::string log = dir_.path() + "/log";

    pid_t pid = fork();
    if (pid == 0) {
        // A session of its own: no controlling terminal, and one group to stop.
        setsid();
        int in = open("/dev/null", O_RDONLY);
        int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0)
            _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        dup2(out, 2);
        execve(path.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    // If fork failed this is -1, which running() and the destructor take as nothing to watch or
    // stop.
    pid_ = pid;
}

Daemon::~Daemon()
{
    if (pid_ <= 0)
        return;
    // The negative pid addresses the whole group that setsid made, so the daemon's own children
    // get the signal too.
    kill(-pid_, SIGTERM);
    auto deadline = Clock::now() + std::chrono::seconds(5);
    while (!exited_ && Clock::now() < deadline) {
        if (waitpid(pid_, nullptr, WNOHANG) == pid_)
            exited_ = true;
        else
            std::this_thread::sleep_for(10ms);
    }
    // Sent even when the daemon itself has exited, for children in its group that outlived it. The
    // wait below then reaps the daemon unless that was done already.
    kill(-pid_, SIGKILL);
    if (!exited_)
        waitpid(pid_, nullptr, 0);
}

bool Daemon::running()
{
    if (pid_ <= 0 || exited_)
        return false;
    // A successful wait reaps the child and its pid may be reused, so exited_ records it and the
    // pid is not waited for again.
    if (waitpid(pid_, nullptr, WNOHANG) == pid_)
        exited_ = true;
    return !exited_;
}

bool Daemon::wait_until_listening(int port, std::chrono::milliseconds timeout)
{
    auto deadline = Clock::now() + timeout;
    for (;;) {
        // Checked on every round, so a daemon that dies at startup is reported at once and not
        // after the full timeout.
        if (!running())
            return false;
        if (listening_on(port))
            return true;
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(10ms);
    }
}

std::string Daemon::log() const { return read_all(dir_.path() + "/log"); }

// OpenSSH

namespace {

const char* const sshd_path = "/usr/sbin/sshd";
const char* const ssh_keygen_path = "/usr/bin/ssh-keygen";

std::string ssh_path() { return installed({"/usr/bin/ssh"}); }

std::string user_name()
{
    const passwd* pw = getpwuid(getuid());
    return pw ? pw->pw_name : "";
}

}  // namespace

std::string SshServer::missing()
{
    std::string m;
    if (installed({sshd_path}).empty())
        m += "openssh-server (sshd) ";
    if (ssh_path().empty() || installed({ssh_keygen_path}).empty())
        m += "openssh-client (ssh, ssh-keygen) ";
    return m;
}

SshServer::SshServer(const std::string& command)
{
    const std::string d = dir_.path();
    for (const char* key : {"/host_key", "/caller_key"}) {
        ProcessResult r = run_path(ssh_keygen_path, {"-q", "-t", "ed25519", "-N", "", "-f", d + key});
        if (r.code != 0) {
            error_ = "ssh-keygen failed: " + r.out;
            return;
        }
    }
    // sshd refuses to start as root without its privilege separation
    // directory, which a machine that never ran sshd has not made.
    if (getuid() == 0)
        mkdir("/run/sshd", 0755);

    std::string quoted;
    // The command stands between double quotes in authorized_keys; an unescaped quote inside it
    // would end the option early.
    for (char c : command) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    // "restrict" turns off everything a key may do and "pty" gives back the terminal. The
    // temporary stream closes at the end of the statement, so the file is complete before sshd
    // starts.
    std::ofstream(d + "/authorized_keys")
        << "restrict,pty,command=\"" << quoted << "\" " << read_all(d + "/caller_key.pub");

    daemon_ = start_listening(port_, error_, [&](int port) {
        // Written anew for each attempt, since the port differs.
        std::ofstream(d + "/sshd_config") << "Port " << port << "\n"
                                          << "ListenAddress 127.0.0.1\n"
                                          << "HostKey " << d << "/host_key\n"
                                          << "PidFile none\n"
                                          << "AuthorizedKeysFile " << d << "/authorized_keys\n"
                                          << "AuthenticationMethods publickey\n"
                                          << "PasswordAuthentication no\n"
                                          << "KbdInteractiveAuthentication no\n"
                                          << "UsePAM no\n"
                                          // The keys lie in a temporary directory of /tmp.
                                          << "StrictModes no\n"
                                          // Run as root, the forced command is what lets root in.
                                          << "PermitRootLogin forced-commands-only\n"
                                          << "AllowUsers " << user_name() << "\n"
                                          << "DisableForwarding yes\n"
                                          << "PermitTunnel no\n"
                                          << "PermitUserRC no\n"
                                          << "PermitUserEnvironment no\n"
                                          << "PrintMotd no\n"
                                          << "PrintLastLog no\n";
        // -D keeps sshd in the foreground, so the pid the Daemon watches is the server's; -e sends
        // its messages to stderr, and so into the log.
        return std::make_unique<Daemon>(sshd_path, std::vector<std::string>{"-D", "-e", "-f", d + "/sshd_config"});
    });
    if (daemon_)
        error_.clear();
    else
        error_ = "sshd: " + error_;
}

std::string SshServer::client() const { return ssh_path(); }

std::vector<std::string> SshServer::client_args() const
{
    // -tt asks for a terminal even if ssh's own input is not one, and -F /dev/null keeps the
    // user's ssh settings out. The host key is new for each server, so it is neither checked nor
    // remembered. BatchMode makes ssh fail where it would otherwise stop to ask for a password.
    return {"-tt",
            "-F",
            "/dev/null",
            "-p",
            std::to_string(port_),
            "-i",
            dir_.path() + "/caller_key",
            "-o",
            "IdentitiesOnly=yes",
            "-o",
            "StrictHostKeyChecking=no",
            "-o",
            "UserKnownHostsFile=/dev/null",
            "-o",
            "BatchMode=yes",
            "-o",
            "LogLevel=ERROR",
            user_name() + "@127.0.0.1"};
}

// telnet

namespace {

std::string telnet_path() { return installed({"/usr/bin/telnet", "/usr/bin/inetutils-telnet"}); }

}  // namespace

std::string TelnetServer::missing()
{
    std::string m;
    if (installed({"/usr/sbin/telnetd"}).empty())
        m += "inetutils-telnetd (telnetd) ";
    if (installed({"/usr/bin/socat"}).empty())
        m += "socat ";
    if (telnet_path().empty())
        m += "inetutils-telnet (telnet) ";
    return m;
}

TelnetServer::TelnetServer(const std::string& board, const std::vector<std::string>& env)
{
    // The port goes in as an argument, so unlike sshd there is no file to write for each attempt.
    daemon_ = start_listening(port_, error_, [&](int port) {
        return std::make_unique<Daemon>(
            std::string(CORV_SOURCE_DIR) + "/scripts/serve",
            std::vector<std::string>{"telnet", std::to_string(port), "--bind", "127.0.0.1", "-d", board}, env);
    });
    if (daemon_)
        error_.clear();
    else
        error_ = "scripts/serve: " + error_;
}

std::string TelnetServer::client() const { return telnet_path(); }

std::vector<std::string> TelnetServer::client_args() const { return {"127.0.0.1", std::to_string(port_)}; }

}  // namespace e2e
