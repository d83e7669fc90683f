// A call over telnet on the loopback address, from connecting to the first
// screen: the board served by `scripts/serve telnet` (socat, telnetd, the
// start script, corvants showing its start menu) against a trivial program
// that prints the same prompt, started by the same telnetd under the same
// socat. The difference is what a caller waits for the board itself; the
// start script with a stand-in node in place of corvants shows its share.
//
//   build/bin/telnet_bench          # all three, with the ratios at the end (goal: within 1.5x)
//
// Needs socat and GNU inetutils telnetd (scripts/serve says what is missing).
// The client is a small one of its own that answers the daemon's option
// negotiation as a terminal program does (terminal type, window size) and
// stops at the prompt; only that wait is timed. After a call through the
// start script, the bench waits, untimed, until it has ended and freed node 1.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/ratio_reporter.h"

#ifndef CORV_BIN_DIR
#error "CORV_BIN_DIR names the directory of the built programs"
#endif
#ifndef CORV_SOURCE_DIR
#error "CORV_SOURCE_DIR names the source tree (for scripts/)"
#endif

namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* prompt = "Start >";

int free_port()
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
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

// Listening, as the kernel's table says (looking makes no call).
bool listening_on(int port)
{
    std::ifstream in("/proc/net/tcp");
    std::string line;
    std::getline(in, line);
    char want[24];
    std::snprintf(want, sizeof want, "0100007F:%04X", port);
    while (std::getline(in, line)) {
        std::istringstream f(line);
        std::string slot, local, remote, state;
        f >> slot >> local >> remote >> state;
        if (local == want && state == "0A")
            return true;
    }
    return false;
}

// A server in a process group of its own, stopped with the bench.
struct Server {
    pid_t pid = -1;
    int port = 0;

    bool start(const std::vector<std::string>& args, const std::string& node_bin = "")
    {
        std::vector<char*> argv;
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        pid = fork();
        if (pid == 0) {
            setsid();
            if (!node_bin.empty())
                setenv("CORVANTIS_BIN", node_bin.c_str(), 1);
            int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
            execv(argv[0], argv.data());
            _exit(127);
        }
        auto deadline = Clock::now() + std::chrono::seconds(10);
        while (!listening_on(port)) {
            if (Clock::now() > deadline || waitpid(pid, nullptr, WNOHANG) == pid)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }
    void stop()
    {
        if (pid > 0) {
            kill(-pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        pid = -1;
    }
    ~Server() { stop(); }
};

struct Setup {
    std::string tmp, board, error;
    Server board_server, script_server, trivial_server;

    Setup()
    {
        char tmpl[] = "/tmp/corvbXXXXXX";
        if (!mkdtemp(tmpl)) {
            error = "mkdtemp failed";
            return;
        }
        tmp = tmpl;
        board = tmp + "/bbs";
        std::string cmd = std::string(CORV_BIN_DIR) + "/corvcfg init " + board + " >/dev/null 2>&1";
        if (std::system(cmd.c_str()) != 0) {
            error = "corvcfg init " + board + " failed";
            return;
        }
        // The trivial program: the prompt, then it waits for the caller.
        std::string trivial = tmp + "/trivial";
        std::ofstream(trivial) << "#!/bin/sh\nprintf '" << prompt << "'\nread answer\n";
        std::filesystem::permissions(trivial, std::filesystem::perms::owner_all);
        // The same as the node, for the start script's own share.
        std::filesystem::create_directories(tmp + "/standin");
        std::filesystem::copy_file(trivial, tmp + "/standin/corvants");
        std::filesystem::permissions(tmp + "/standin/corvants", std::filesystem::perms::owner_all);
        std::filesystem::create_symlink(std::string(CORV_BIN_DIR) + "/corv-node", tmp + "/standin/corv-node");

        // The board as a caller gets it from the first try in the guide.
        auto serve = [&](Server& s, const std::string& node_bin) {
            s.port = free_port();
            return s.start({"/bin/bash", std::string(CORV_SOURCE_DIR) + "/scripts/serve", "telnet",
                            std::to_string(s.port), "--bind", "127.0.0.1", "-d", board},
                           node_bin);
        };
        if (!serve(board_server, CORV_BIN_DIR) || !serve(script_server, tmp + "/standin")) {
            error = "scripts/serve did not listen (run it by hand to see what it misses)";
            return;
        }
        // The trivial program under telnetd as scripts/serve runs it.
        trivial_server.port = free_port();
        if (!trivial_server.start({"/usr/bin/socat",
                                   "TCP-LISTEN:" + std::to_string(trivial_server.port) + ",bind=127.0.0.1,reuseaddr,nodelay,fork",
                                   "EXEC:/usr/sbin/telnetd -h -E " + trivial + ",nofork"})) {
            error = "socat with telnetd did not listen";
            return;
        }
    }
    ~Setup()
    {
        board_server.stop();
        script_server.stop();
        trivial_server.stop();
        std::error_code ec;
        if (!tmp.empty())
            std::filesystem::remove_all(tmp, ec);
    }
};

Setup& setup()
{
    static Setup s;
    return s;
}

// Telnet bytes
constexpr unsigned char IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;
constexpr unsigned char ECHO = 1, SGA = 3, TTYPE = 24, NAWS = 31;

// The text without its colour and cursor sequences.
std::string plain(const std::string& raw)
{
    std::string s;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '\x1b') {
            s += raw[i];
        } else if (i + 1 < raw.size() && raw[i + 1] == '[') {
            i += 2;
            while (i < raw.size() && !(raw[i] >= 0x40 && raw[i] <= 0x7e))
                ++i;
        }
    }
    return s;
}

// Calls 127.0.0.1:port and reads until the prompt has come; the answers to
// the daemon's options are those of a terminal program: a terminal type, an
// 80x24 window, the server echoing. False when the prompt never came.
bool call_until_prompt(int port)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return false;
    }
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    auto send = [fd](std::initializer_list<unsigned char> bytes) {
        std::string s(bytes.begin(), bytes.end());
        return ::write(fd, s.data(), s.size()) == static_cast<ssize_t>(s.size());
    };
    std::string text;  // what is shown, options taken out
    std::vector<unsigned char> in;
    std::size_t at = 0;
    auto deadline = Clock::now() + std::chrono::seconds(20);
    bool found = false;
    while (!found && Clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 1000) <= 0)
            continue;
        unsigned char buf[4096];
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0)
            break;
        in.insert(in.end(), buf, buf + n);
        while (at < in.size()) {
            if (in[at] != IAC) {
                text += static_cast<char>(in[at++]);
                continue;
            }
            if (at + 1 >= in.size())
                break;
            unsigned char cmd = in[at + 1];
            if (cmd == SB) {
                std::size_t end = at + 2;
                while (end + 1 < in.size() && !(in[end] == IAC && in[end + 1] == SE))
                    ++end;
                if (end + 1 >= in.size())
                    break;
                if (at + 3 < in.size() && in[at + 2] == TTYPE && in[at + 3] == 1)  // SEND
                    send({IAC, SB, TTYPE, 0, 'X', 'T', 'E', 'R', 'M', IAC, SE});
                at = end + 2;
                continue;
            }
            if (cmd == DO || cmd == DONT || cmd == WILL || cmd == WONT) {
                if (at + 2 >= in.size())
                    break;
                unsigned char opt = in[at + 2];
                if (cmd == DO && opt == TTYPE)
                    send({IAC, WILL, TTYPE});
                else if (cmd == DO && opt == NAWS)
                    send({IAC, WILL, NAWS, IAC, SB, NAWS, 0, 80, 0, 24, IAC, SE});
                else if (cmd == DO)
                    send({IAC, WONT, opt});
                else if (cmd == WILL)
                    send({IAC, static_cast<unsigned char>(opt == ECHO || opt == SGA ? DO : DONT), opt});
                at += 3;
                continue;
            }
            at += 2;
        }
        found = plain(text).find(prompt) != std::string::npos;
    }
    close(fd);
    return found;
}

bool node_is_free(const std::string& board)
{
    int fd = open((board + "/work/node.1.lock").c_str(), O_RDONLY);
    if (fd < 0)
        return true;
    bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
    close(fd);
    return free;
}

// `node` when the call takes a node: the next call waits, untimed, until the
// one before has ended (the node logs the hung-up caller off) and freed it.
void run(benchmark::State& state, int port, bool node)
{
    if (!setup().error.empty()) {
        state.SkipWithError(setup().error.c_str());
        return;
    }
    for (auto _ : state) {
        auto start = Clock::now();
        bool ok = call_until_prompt(port);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        if (!ok) {
            state.SkipWithError("the prompt did not come");
            break;
        }
        while (node && !node_is_free(setup().board))
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void BM_TelnetTrivialProgram(benchmark::State& state) { run(state, setup().trivial_server.port, false); }
void BM_TelnetStartScript(benchmark::State& state) { run(state, setup().script_server.port, true); }
void BM_TelnetBoardFirstScreen(benchmark::State& state) { run(state, setup().board_server.port, true); }

// Several repetitions: the ratio takes the least disturbed of them.
BENCHMARK(BM_TelnetTrivialProgram)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(5);
BENCHMARK(BM_TelnetStartScript)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(5);
BENCHMARK(BM_TelnetBoardFirstScreen)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(5);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    signal(SIGPIPE, SIG_IGN);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto& t = reporter.per_iteration;
    const double trivial = t.count("BM_TelnetTrivialProgram") ? t["BM_TelnetTrivialProgram"] : 0;
    if (trivial > 0 && t.count("BM_TelnetStartScript"))
        std::printf("\nthe start script with a stand-in node / trivial program: %.2fx\n",
                    t["BM_TelnetStartScript"] / trivial);
    if (trivial > 0 && t.count("BM_TelnetBoardFirstScreen"))
        std::printf("first screen of the board / trivial program, over telnet: %.2fx (goal: within 1.5x)\n",
                    t["BM_TelnetBoardFirstScreen"] / trivial);
    benchmark::Shutdown();
    return 0;
}
