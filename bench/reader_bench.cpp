// The readers as a caller meets them, on the capture console: reading
// forward through an area of 1,000 messages (MREAD, N at every bar), and a
// newscan of 50 areas of 1,000 messages each in which everything is new
// (MNEWS ALL, N at every bar, no post after each area). Each against `cat`
// of the same files to /dev/null, run in the same process. Run by hand:
// build/bin/reader_bench. The ratios printed at the end are what to watch
// (goal: within 2x).
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/cnfgrec.h"
#include "core/recfile.h"
#include "core/records.h"
#include "core/stats.h"
#include "core/vars.h"
#include "msgbase/area_list.h"
#include "msgbase/areas.h"
#include "msgbase/reader.h"
#include "msgbase/storage.h"
#include "platform/console.h"
#include "platform/keys.h"
#include "term/output.h"
#include "users/users.h"
#include "bench/ratio_reporter.h"

namespace {

constexpr int MESSAGES = 1000;
constexpr int AREAS = 50;
std::vector<std::string> read_files;  // the area read forward
std::vector<std::string> scan_files;  // every area's files

std::string area_name(int n) { return "Area " + std::to_string(n); }

// An area's files written straight, as a board that has lived a while holds
// them: 1,000 messages of twelve lines.
bool make_area(int n)
{
    const MsgBaseFiles f = MsgBase::area(area_name(n), 1).files();
    RecordFile<MSGHDR> hf(f.hdr, OpenMode::Create);
    RecordFile<MSGTXT> tf(f.txt, OpenMode::Create);
    auto t = std::make_unique<MSGTXT>();
    t->NUMLINES = 12;
    for (int i = 0; i < 12; ++i)
        t->TEXT[i] = "A line of a message, about as long as the lines people write.";
    for (int k = 0; k < MESSAGES; ++k) {
        MSGHDR h{};
        h.FROM = "Caller number " + std::to_string(k % 97);
        h.SENDTO = "All";
        h.TITLE = "Subject " + std::to_string(k);
        h.ID = k;
        h.WHEN = 1000 + k;
        if (!hf.write(h) || !tf.write(*t))
            return false;
    }
    for (const std::string* p : {&f.hdr, &f.txt})
        (n == 1 ? read_files : scan_files).push_back(*p);
    if (n == 1)
        for (const std::string* p : {&f.hdr, &f.txt})
            scan_files.push_back(*p);
    return true;
}

bool make_board(const std::string& dir)
{
    setup_config_in(dir);
    for (const auto* d : {&CNF->DATADIR, &CNF->MSGDIR, &CNF->MENUDIR, &CNF->SYSLOGDIR})
        std::filesystem::create_directories(d->str());
    std::filesystem::current_path(dir);  // the node table
    static SessionRecords records;       // for the whole run
    CURUFILE = "users";
    INITUSERLIST("users");
    LOADSTATS();
    UREC->HANDLE = "Reader";
    UREC->LVL = 10;
    UREC->SCRNLENGTH = 24;
    set_new_user_colours(*UREC);
    UNUM = 2;
    CURCONF = 1;
    RecordFile<BOARDREC> list(area_list_path(), OpenMode::Create);
    for (int n = 1; n <= AREAS; ++n) {
        BOARDREC a = new_area_defaults("SysOp");
        a.AREACMD = "A" + std::to_string(n);
        a.AREANAME = area_name(n);
        a.FLAGS = "";
        a.POSTFLAGS = "";
        a.MAXMSGS = 32000;
        if (!list.append(a) || !make_area(n))
            return false;
    }
    list.close();
    CHANGEAREA(1, false);
    console_take_captured();
    return true;
}

// Sets every caller's last-read entry of every area back to nothing read.
void forget_reading()
{
    for (int n = 1; n <= AREAS; ++n)
        MAKEINDEX(MsgBase::area(area_name(n), 1));
    console_take_captured();
}

void cat(const std::vector<std::string>& files, benchmark::State& state)
{
    pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> argv{const_cast<char*>("cat")};
        for (const std::string& f : files)
            argv.push_back(const_cast<char*>(f.c_str()));
        argv.push_back(nullptr);
        if (!freopen("/dev/null", "w", stdout))
            _exit(127);
        execvp("cat", argv.data());
        _exit(127);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        state.SkipWithError("cat failed");
}

void BM_CatOneArea(benchmark::State& state)
{
    for (auto _ : state)
        cat(read_files, state);
}
BENCHMARK(BM_CatOneArea)->Unit(benchmark::kMillisecond);

void BM_ReadForward(benchmark::State& state)
{
    const std::string keys = "\r" + std::string(MESSAGES, 'N');
    for (auto _ : state) {
        console_push_keys(keys);
        CHANGEAREA(1, false);
        read_messages();
        if (CONKEYWAITING())
            state.SkipWithError("the reader stopped early");
        state.PauseTiming();
        console_take_captured();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ReadForward)->Unit(benchmark::kMillisecond);

// What storage alone costs of that: READMSG of every message in turn.
void BM_ReadMsgForward(benchmark::State& state)
{
    const MsgBase base = MsgBase::area(area_name(1), 1);
    MSGHDR h{};
    auto t = std::make_unique<MSGTXT>();
    for (auto _ : state)
        for (long k = 0; k < MESSAGES; ++k)
            if (READMSG(base, h, *t, k) != MsgRead::Ok)
                state.SkipWithError("READMSG failed");
}
BENCHMARK(BM_ReadMsgForward)->Unit(benchmark::kMillisecond);

void BM_CatAllAreas(benchmark::State& state)
{
    for (auto _ : state)
        cat(scan_files, state);
}
BENCHMARK(BM_CatAllAreas)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_NewscanAllAreas(benchmark::State& state)
{
    std::string keys;
    for (int n = 0; n < AREAS; ++n)
        keys += std::string(MESSAGES, 'N') + "n";
    for (auto _ : state) {
        state.PauseTiming();
        forget_reading();
        console_push_keys(keys);
        state.ResumeTiming();
        newscan(true);
        if (CONKEYWAITING())
            state.SkipWithError("the newscan stopped early");
        state.PauseTiming();
        console_take_captured();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_NewscanAllAreas)->Unit(benchmark::kMillisecond)->Iterations(2);

// The common case: the caller has read everything, so the scan reads the
// headers and the index of each area and no text.
void BM_NewscanNothingNew(benchmark::State& state)
{
    std::string keys;
    for (int n = 0; n < AREAS; ++n)
        keys += std::string(MESSAGES, 'N') + "n";
    forget_reading();
    console_push_keys(keys);
    newscan(true);  // everything read once, before the timing starts
    console_take_captured();
    for (auto _ : state) {
        newscan(true);
        state.PauseTiming();
        if (console_take_captured().find("Newscan Messages") != std::string::npos)
            state.SkipWithError("something was new");
        state.ResumeTiming();
    }
}
BENCHMARK(BM_NewscanNothingNew)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv)
{
    return run_benchmarks_on(
        argc, argv, "reader_bench",
        [](const std::string& dir) {
            console_open_capture();
            EMULATION = Emulation::Ansi;
            OUTTARGET = OutputTarget::Both;
            init_output();
            init_message_areas();
            return make_board(dir);
        },
        [](std::map<std::string, double>& t) {
            std::printf("\nAgainst cat of the same files (goal: within 2x):\n");
            if (t.count("BM_ReadForward") && t.count("BM_CatOneArea") && t["BM_CatOneArea"] > 0)
                std::printf("  reading forward through %d messages: %.2fx\n", MESSAGES,
                            t["BM_ReadForward"] / t["BM_CatOneArea"]);
            if (t.count("BM_ReadMsgForward") && t.count("BM_CatOneArea") && t["BM_CatOneArea"] > 0)
                std::printf("  READMSG of the same 1000 messages (storage alone): %.2fx\n",
                            t["BM_ReadMsgForward"] / t["BM_CatOneArea"]);
            if (t.count("BM_NewscanAllAreas") && t.count("BM_CatAllAreas") && t["BM_CatAllAreas"] > 0)
                std::printf("  newscan of %d areas of %d messages, all new: %.2fx\n", AREAS, MESSAGES,
                            t["BM_NewscanAllAreas"] / t["BM_CatAllAreas"]);
            if (t.count("BM_NewscanNothingNew") && t.count("BM_CatAllAreas") && t["BM_CatAllAreas"] > 0)
                std::printf("  newscan of the same areas, nothing new: %.3fx\n", t["BM_NewscanNothingNew"] / t["BM_CatAllAreas"]);
        });
}
