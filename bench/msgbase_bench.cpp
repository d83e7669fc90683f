// A message area of 10,000 messages: counting it (without the deleted ones),
// a newscan pass for one caller (which messages are new) and packing it,
// each against reading the base's two files once, as
// `cat GeneralDi.HDR GeneralDi.001 > /dev/null` would. Run by hand:
// build/bin/msgbase_bench. The ratios printed at the end are what to watch:
// counting and the newscan read only the headers and the index, so they
// should cost no more than the one read of the base; a pack reads the base
// and writes it again.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/cnfgrec.h"
#include "core/recfile.h"
#include "core/records.h"
#include "core/vars.h"
#include "msgbase/storage.h"
#include "platform/console.h"
#include "users/users.h"
#include "bench/ratio_reporter.h"

namespace {

constexpr int MESSAGES = 10000;
constexpr int USERS = 1000;
constexpr std::string_view AREA = "General Discussion";
constexpr std::uint8_t CONF = 1;
MsgBase general;
MsgBaseFiles base;

// The users list (the index gets one entry per user; the caller is the last,
// so every lookup reads the whole index) and the base, posted message by
// message through APPENDMSG. The caller has read the first half.
bool make_board(const std::string& dir)
{
    setup_config_in(dir);
    std::filesystem::create_directories(CNF->DATADIR.str());
    std::filesystem::create_directories(CNF->MSGDIR.str());
    CURUFILE = "users";
    INITUSERLIST("users");
    {
        RecordFile<USERREC> f(CNF->DATADIR.str() + "users.lst", OpenMode::ReadWrite);
        if (!f.is_open() || !f.seek(2))
            return false;
        auto u = std::make_unique<USERREC>();
        u->USERVERSION = 65;
        for (int n = 2; n <= USERS; ++n) {
            u->HANDLE = "Caller number " + std::to_string(n);
            if (!f.write(*u))
                return false;
        }
    }
    REBUILDINDEX("users");
    static SessionRecords records;  // for the whole run
    UREC->HANDLE = "Caller number " + std::to_string(USERS);

    general = MsgBase::area(AREA, CONF);
    base = general.files();
    auto txt = std::make_unique<MSGTXT>();
    txt->NUMLINES = 12;
    for (int i = 0; i < 12; ++i)
        txt->TEXT[i] = "A line of a message, about as long as the lines people write.";
    for (int k = 0; k < MESSAGES; ++k) {
        MSGHDR h{};
        h.FROM = "Caller number " + std::to_string(2 + k % (USERS - 1));
        h.SENDTO = "All";
        h.TITLE = "Subject " + std::to_string(k);
        if (APPENDMSG(general, h, *txt) != k)
            return false;
    }
    MSGHDR h = read_headers(general, MESSAGES / 2 - 1, 1).at(0);
    return last_read(general) == -1 &&
           MARKREAD(general, h, MESSAGES / 2 - 1, true, false) == MsgWrite::Ok &&
           last_read(general) == MESSAGES / 2 - 1;
}

void BM_ReadBaseWhole(benchmark::State& state)
{
    std::vector<char> buf(128 * 1024);
    long long bytes = 0;
    for (auto _ : state) {
        for (const std::string* name : {&base.hdr, &base.txt}) {
            int fd = ::open(name->c_str(), O_RDONLY);
            ssize_t r;
            while ((r = ::read(fd, buf.data(), buf.size())) > 0)
                bytes += r;
            ::close(fd);
        }
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_ReadBaseWhole)->Unit(benchmark::kMillisecond);

// What any pack must at least do: read both files and write them anew.
void BM_CopyBaseWhole(benchmark::State& state)
{
    std::vector<char> buf(128 * 1024);
    for (auto _ : state) {
        for (const std::string* name : {&base.hdr, &base.txt}) {
            const std::string copy = *name + ".copy";
            int in = ::open(name->c_str(), O_RDONLY);
            int out = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ssize_t r;
            while ((r = ::read(in, buf.data(), buf.size())) > 0)
                if (::write(out, buf.data(), static_cast<std::size_t>(r)) != r)
                    state.SkipWithError("cannot write the copy");
            ::close(in);
            ::close(out);
            std::rename(copy.c_str(), (*name + ".old").c_str());
        }
    }
}
BENCHMARK(BM_CopyBaseWhole)->Unit(benchmark::kMillisecond);

void BM_CountMsgs(benchmark::State& state)
{
    for (auto _ : state) {
        int n = COUNTMSGS(general, false);
        if (n != MESSAGES)
            state.SkipWithError("wrong count");
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_CountMsgs)->Unit(benchmark::kMillisecond);

// The caller's last-read entry once, then every header against it.
void BM_Newscan(benchmark::State& state)
{
    for (auto _ : state) {
        const int last = last_read(general);
        int fresh = 0;
        for (const MSGHDR& h : read_headers(general))
            fresh += last < h.ID ? 1 : 0;
        if (fresh != MESSAGES / 2)
            state.SkipWithError("wrong number of new messages");
        benchmark::DoNotOptimize(fresh);
    }
}
BENCHMARK(BM_Newscan)->Unit(benchmark::kMillisecond);

// Nothing is deleted or skipped: every pass copies the whole base.
void BM_Pack(benchmark::State& state)
{
    for (auto _ : state)
        if (!PACKBASE(general, 0))
            state.SkipWithError("pack failed");
    if (COUNTMSGS(general, true) != MESSAGES)
        state.SkipWithError("the pack lost messages");
}
BENCHMARK(BM_Pack)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    return run_benchmarks_on(
        argc, argv, "msgbase_bench",
        [](const std::string& dir) {
            console_open_capture();  // the index's progress line goes nowhere
            if (!make_board(dir))
                return false;
            console_take_captured();
            return true;
        },
        [](std::map<std::string, double>& t) {
            if (t.count("BM_ReadBaseWhole") && t["BM_ReadBaseWhole"] > 0) {
                std::printf("\nA base of %d messages, against reading its two files once:\n", MESSAGES);
                const std::pair<const char*, const char*> rows[] = {
                    {"BM_CountMsgs", "COUNTMSGS without deleted (target: within 3x)"},
                    {"BM_Newscan", "newscan of one caller     (target: within 3x)"},
                    {"BM_Pack", "PACKBASE, skip 0          (reads and writes it all)"},
                };
                for (const auto& [name, what] : rows)
                    if (t.count(name))
                        std::printf("  %s: %.3fx\n", what, t[name] / t["BM_ReadBaseWhole"]);
                if (t.count("BM_Pack") && t.count("BM_CopyBaseWhole") && t["BM_CopyBaseWhole"] > 0)
                    std::printf("  PACKBASE against copying both files once: %.2fx\n",
                                t["BM_Pack"] / t["BM_CopyBaseWhole"]);
            }
        });
}
