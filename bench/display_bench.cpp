// Showing a display file, whole process against whole process: `cat` of a
// 64 KB ANSI screen file onto a pty, and the board tool showing the same file
// through the node's console and output channel (`corvcfg -d BOARD show
// FILE`). In both the parent only drains the pty, so the difference is what
// the node's interpreter and screen model cost per screen a caller sees.
//
//   build/bin/display_bench            # all, with the show/cat ratio at the end
//   build/bin/display_bench --benchmark_filter=Cat
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#ifndef CORV_BIN_DIR
#error "CORV_BIN_DIR names the directory of the built programs"
#endif

extern char** environ;

namespace {

constexpr std::size_t file_size = 64 * 1024;

// A screen file as ANSI artists draw them: 79-column rows ending CR LF,
// colour changes, cursor-forward gaps, CP437 blocks and line drawing. No
// pipe character: the board would read it as a colour code.
std::string make_display_file()
{
    std::uint32_t seed = 1996;
    auto rnd = [&seed](std::uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    const std::string glyphs =
        "\xb0\xb1\xb2\xdb\xdc\xdd\xde\xdf"                      // blocks and shades
        "\xc4\xb3\xda\xbf\xc0\xd9\xc3\xb4\xc2\xc1\xc5"          // single lines
        "\xcd\xba\xc9\xbb\xc8\xbc\xcc\xb9\xcb\xca\xce"          // double lines
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 .,:-";
    std::string out;
    while (out.size() < file_size) {
        int col = 0;
        while (col < 79) {
            std::uint32_t pick = rnd(100);
            if (pick < 20) {
                out += "\x1b[" + std::string(rnd(2) ? "1;" : "0;") + std::to_string(30 + rnd(8)) + ";" +
                       std::to_string(40 + rnd(8)) + "m";
            } else if (pick < 25) {
                int n = 1 + static_cast<int>(rnd(std::min(6, 79 - col)));
                out += "\x1b[" + std::to_string(n) + "C";
                col += n;
            } else {
                int run = std::min(1 + static_cast<int>(rnd(8)), 79 - col);
                char g = glyphs[rnd(static_cast<std::uint32_t>(glyphs.size()))];
                for (int i = 0; i < run; ++i)
                    out += rnd(4) ? g : glyphs[rnd(static_cast<std::uint32_t>(glyphs.size()))];
                col += run;
            }
        }
        out += "\r\n";
    }
    out += "\x1b[0m";
    return out;
}

// A board in a short temporary directory (the board stores its paths in 40
// characters) with the display file in it; removed at exit.
struct Setup {
    std::string tmp, board, file, error;
    std::size_t bytes = 0;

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
        file = board + "/bench.ans";
        std::string data = make_display_file();
        bytes = data.size();
        std::ofstream(file, std::ios::binary) << data;
    }
    ~Setup()
    {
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

struct PtyRun {
    int code = -1;         // exit code, 128 + signal; -1 when it had to be killed
    std::size_t bytes = 0;  // what it wrote to the pty
    std::string head;      // the first part of it, for messages
};

// Runs argv on a fresh 80x24 pty (its controlling terminal, as a caller's
// would be) and drains the pty until the program has ended.
PtyRun run_on_pty(const std::vector<std::string>& args, const char* charset)
{
    PtyRun res;
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string s = *e;
        if (s.rfind("TERM=", 0) != 0 && s.rfind("LANG=", 0) != 0 && s.rfind("LC_ALL=", 0) != 0 &&
            s.rfind("CORVANTIS_CHARSET=", 0) != 0)
            env.push_back(s);
    }
    env.push_back("TERM=xterm");
    env.push_back("LANG=C.UTF-8");
    env.push_back(std::string("CORVANTIS_CHARSET=") + charset);
    std::vector<char*> envp, argv;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> a = args;
    for (auto& s : a)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    winsize ws{};
    ws.ws_row = 24;
    ws.ws_col = 80;
    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0)
        return res;
    pid_t pid = fork();
    if (pid == 0) {
        close(master);
        if (login_tty(slave) != 0)
            _exit(126);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    close(slave);
    if (pid < 0) {
        close(master);
        return res;
    }
    // Drain until the line is closed (EIO) or the program is stuck: a program
    // waiting for a key would otherwise hold the benchmark for ever.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    char buf[16384];
    bool stuck = false;
    for (;;) {
        pollfd p{master, POLLIN, 0};
        int r = poll(&p, 1, 1000);
        if (r > 0) {
            ssize_t n = read(master, buf, sizeof buf);
            if (n > 0) {
                res.bytes += static_cast<std::size_t>(n);
                if (res.head.size() < 2000)
                    res.head.append(buf, static_cast<std::size_t>(n));
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            break;  // EIO: the program's side is closed and drained
        }
        if (std::chrono::steady_clock::now() > deadline) {
            stuck = true;
            break;
        }
    }
    if (stuck)
        kill(-pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    close(master);
    if (!stuck)
        res.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return res;
}

void report(benchmark::State& state, std::size_t out_bytes)
{
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * setup().bytes));
    state.counters["file_bytes"] = static_cast<double>(setup().bytes);
    state.counters["pty_bytes"] = static_cast<double>(out_bytes);
}

void BM_Cat(benchmark::State& state)
{
    if (!setup().error.empty()) {
        state.SkipWithError(setup().error.c_str());
        return;
    }
    std::size_t out = 0;
    for (auto _ : state) {
        PtyRun r = run_on_pty({"/bin/cat", setup().file}, "utf8");
        if (r.code != 0) {
            state.SkipWithError("cat failed");
            return;
        }
        out = r.bytes;
    }
    report(state, out);
}

void BM_Show(benchmark::State& state, const char* charset)
{
    static std::string message;
    if (!setup().error.empty()) {
        state.SkipWithError(setup().error.c_str());
        return;
    }
    const std::vector<std::string> cmd = {std::string(CORV_BIN_DIR) + "/corvcfg", "-d", setup().board, "show",
                                          setup().file};
    // Once, untimed: the verb may not be there in an older board tool.
    PtyRun probe = run_on_pty(cmd, charset);
    if (probe.code != 0) {
        if (probe.head.find("usage:") != std::string::npos)
            message = "skipped: this corvcfg has no 'show' verb (it printed its usage)";
        else
            message = "corvcfg show exited with " + std::to_string(probe.code) + ": " + probe.head.substr(0, 300);
        state.SkipWithError(message.c_str());
        return;
    }
    std::size_t out = 0;
    for (auto _ : state) {
        PtyRun r = run_on_pty(cmd, charset);
        if (r.code != 0) {
            message = "corvcfg show exited with " + std::to_string(r.code);
            state.SkipWithError(message.c_str());
            return;
        }
        out = r.bytes;
    }
    report(state, out);
}

BENCHMARK(BM_Cat)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Show, utf8, "utf8")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Show, cp437, "cp437")->UseRealTime()->Unit(benchmark::kMillisecond);

// The console report, plus the mean wall time per run of each benchmark for
// the ratio printed at the end (from the runs, or from the "mean" aggregates
// when only those are reported). Every benchmark here reports milliseconds.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs) {
            if (r.error_occurred)
                continue;
            if (r.run_type == Run::RT_Iteration)
                add(runs_, r);
            else if (r.aggregate_name == "mean")
                add(means_, r);
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void print_ratios() const
    {
        const auto& ms = runs_.empty() ? means_ : runs_;
        auto cat = ms.find("BM_Cat");
        for (const char* show : {"BM_Show/utf8", "BM_Show/cp437"}) {
            auto it = ms.find(show);
            if (cat == ms.end() || it == ms.end()) {
                std::printf("%s / BM_Cat: not measured in this run\n", show);
                continue;
            }
            double c = cat->second.first / cat->second.second, s = it->second.first / it->second.second;
            std::printf("%s / BM_Cat: %.2f (%.2f ms against %.2f ms per %zu-byte screen file)\n", show, s / c, s, c,
                        setup().bytes);
        }
    }

private:
    using Times = std::map<std::string, std::pair<double, int>>;  // sum of ms, count
    static void add(Times& t, const Run& r)
    {
        auto& [sum, count] = t[r.run_name.function_name];
        sum += r.GetAdjustedRealTime();
        ++count;
    }
    Times runs_, means_;
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratios();
    benchmark::Shutdown();
    return 0;
}
