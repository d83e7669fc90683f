// The file base at size: listing an area of 10,000 files page by page (the
// caller pressing Next on every page's bar, every column shown) and FINDFILE
// of a name in none of 20 areas (every list read to its end), each against
// reading the same files with `cat FILES > /dev/null`. Run by hand:
// build/bin/filebase_bench. The ratios printed at the end are what to watch.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/cnfgrec.h"
#include "core/recfile.h"
#include "core/records.h"
#include "core/vars.h"
#include "filebase/farea_list.h"
#include "filebase/fareas.h"
#include "filebase/listing.h"
#include "platform/console.h"
#include "platform/keys.h"
#include "term/output.h"
#include "bench/ratio_reporter.h"

extern char** environ;

namespace {

constexpr int LISTED = 10000;     // files of the listed area
constexpr int AREAS = 20;         // areas searched
constexpr int PER_AREA = 2000;    // files of each searched area
std::vector<std::string> listed_files, searched_files;

bool make_board(const std::string& dir)
{
    setup_config_in(dir);
    std::filesystem::create_directories(CNF->UPLOADDIR.str());
    static SessionRecords records;  // for the whole run
    UREC->HANDLE = "Reader";
    UREC->LVL = 20;
    for (BoolByte& b : UREC->FILELIST)
        b = true;
    UNUM = 2;
    CURCONF = 1;
    init_file_areas();
    std::vector<FAREAREC> areas;
    for (int a = 1; a <= AREAS; ++a) {
        FAREAREC r{};
        r.AREA = "Area " + std::to_string(a);
        r.PATH = dir + "/files/";
        r.FLAGS = "S10";
        r.DOWNLOAD = true;
        r.NUMFILES = static_cast<std::int16_t>(a == 1 ? LISTED : PER_AREA);
        if (!append_farea(r))
            return false;
        const std::string list = file_list_path(a, CURCONF);
        (a == 1 ? listed_files : searched_files).push_back(list);
        RecordFile<FFILEREC> f(list, OpenMode::Create);
        for (int k = 0; k < (a == 1 ? LISTED : PER_AREA); ++k) {
            FFILEREC e{};
            e.FILENAME = "F" + std::to_string(a) + "X" + std::to_string(k) + ".ZIP";
            e.PATH = r.PATH.str() + e.FILENAME.str();
            e.FROM = "Caller number " + std::to_string(k % 97);
            e.FSIZE = k * 13 % 4000;
            e.POINTS = static_cast<std::int16_t>(k % 10);
            e.DESCRIPTION = "A file about as long as descriptions are written";
            if (!f.append(e))
                return false;
        }
    }
    searched_files.insert(searched_files.begin(), listed_files[0]);
    return true;
}

void run_cat(benchmark::State& state, const std::vector<std::string>& files)
{
    std::vector<char*> argv{const_cast<char*>("cat")};
    for (const auto& f : files)
        argv.push_back(const_cast<char*>(f.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    for (auto _ : state) {
        pid_t pid;
        if (posix_spawn(&pid, "/bin/cat", &fa, nullptr, argv.data(), environ) != 0) {
            state.SkipWithError("cannot start cat");
            break;
        }
        int status = 0;
        waitpid(pid, &status, 0);
    }
    posix_spawn_file_actions_destroy(&fa);
}

void BM_CatListedArea(benchmark::State& state) { run_cat(state, listed_files); }
BENCHMARK(BM_CatListedArea)->Unit(benchmark::kMillisecond);

void BM_CatSearchedAreas(benchmark::State& state) { run_cat(state, searched_files); }
BENCHMARK(BM_CatSearchedAreas)->Unit(benchmark::kMillisecond);

// Every page of the area, Next on each bar; what was drawn is taken away
// after each pass, as a terminal would.
void BM_ListArea(benchmark::State& state)
{
    CHANGEFILEAREA(1);
    const std::string keys((LISTED + files_per_page - 1) / files_per_page, 'N');
    for (auto _ : state) {
        console_push_keys(keys);
        FLIST();
        benchmark::DoNotOptimize(console_take_captured());
    }
}
BENCHMARK(BM_ListArea)->Unit(benchmark::kMillisecond);

void BM_FindFileAllAreas(benchmark::State& state)
{
    for (auto _ : state) {
        std::string found = FINDFILE("NOSUCH.ZIP", true);
        if (!found.empty())
            state.SkipWithError("found a file that is not there");
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_FindFileAllAreas)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    return run_benchmarks_on(
        argc, argv, "filebase_bench",
        [](const std::string& dir) {
            console_open_capture();
            EMULATION = Emulation::Ansi;
            OUTTARGET = OutputTarget::Both;
            init_output();
            if (!make_board(dir))
                return false;
            console_take_captured();
            return true;
        },
        [](std::map<std::string, double>& t) {
            std::printf("\nAgainst reading the same files with cat (target: within 2x):\n");
            if (t.count("BM_ListArea") && t["BM_CatListedArea"] > 0)
                std::printf("  listing an area of %d files:      %.2fx\n", LISTED, t["BM_ListArea"] / t["BM_CatListedArea"]);
            if (t.count("BM_FindFileAllAreas") && t["BM_CatSearchedAreas"] > 0)
                std::printf("  FINDFILE across %d areas (%d files): %.2fx\n", AREAS, LISTED + (AREAS - 1) * PER_AREA,
                            t["BM_FindFileAllAreas"] / t["BM_CatSearchedAreas"]);
        });
}
