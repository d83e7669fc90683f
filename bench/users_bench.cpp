// The users list of a big board: rebuilding the index (every node start-up)
// against reading the list file whole, as `cat users.lst > /dev/null` would,
// and looking up the last user's handle. Run by hand: build/bin/users_bench.
// The ratio printed at the end is what to watch: rebuilding should cost
// little more than the one read of the list it cannot avoid.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/cnfgrec.h"
#include "core/recfile.h"
#include "core/records.h"
#include "users/users.h"
#include "bench/ratio_reporter.h"

namespace {

constexpr int USERS = 10000;
std::string list_file;

// The list is made once: the signature and the SysOp by the node's own
// routine, then the other users written after them.
bool make_board(const std::string& dir)
{
    setup_config_in(dir);
    std::filesystem::create_directories(CNF->DATADIR.str());
    INITUSERLIST("users");
    list_file = CNF->DATADIR.str() + "users.lst";
    std::vector<USERREC> users(USERS - 1);
    for (int i = 0; i < USERS - 1; ++i) {
        users[static_cast<std::size_t>(i)].USERVERSION = 65;
        users[static_cast<std::size_t>(i)].HANDLE = "Caller number " + std::to_string(i + 2);
    }
    RecordFile<USERREC> f(list_file, OpenMode::ReadWrite);
    if (!f.is_open())
        return false;
    f.seek(2);
    for (const USERREC& u : users)
        if (!f.write(u))
            return false;
    REBUILDINDEX("users");
    return f.count() == USERS + 1;
}

void BM_ReadListWhole(benchmark::State& state)
{
    std::vector<char> buf(128 * 1024);
    long long bytes = 0;
    for (auto _ : state) {
        int fd = ::open(list_file.c_str(), O_RDONLY);
        ssize_t r;
        while ((r = ::read(fd, buf.data(), buf.size())) > 0)
            bytes += r;
        ::close(fd);
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_ReadListWhole)->Unit(benchmark::kMicrosecond);

void BM_RebuildIndex(benchmark::State& state)
{
    for (auto _ : state)
        REBUILDINDEX("users");
    state.SetBytesProcessed(static_cast<long long>(state.iterations()) * (USERS + 1) *
                            static_cast<long long>(sizeof(USERREC)));
}
BENCHMARK(BM_RebuildIndex)->Unit(benchmark::kMicrosecond);

void BM_FindLastUser(benchmark::State& state)
{
    OPENUSERS("users");
    const std::string last = "caller number " + std::to_string(USERS);
    for (auto _ : state) {
        int n = FINDUSER(last);
        if (n != USERS)
            state.SkipWithError("the last user was not found");
        benchmark::DoNotOptimize(n);
    }
    CLOSEUSERS();
}
BENCHMARK(BM_FindLastUser)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    return run_benchmarks_on(
        argc, argv, "users_bench",
        [](const std::string& dir) {
            return make_board(dir);
        },
        [](std::map<std::string, double>& t) {
            if (t.count("BM_ReadListWhole") && t.count("BM_RebuildIndex") && t["BM_ReadListWhole"] > 0)
                std::printf("\nREBUILDINDEX of %d users / reading users.lst whole: %.2fx (target: within 2x)\n", USERS,
                            t["BM_RebuildIndex"] / t["BM_ReadListWhole"]);
        });
}
