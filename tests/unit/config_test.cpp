/*
 * Checks the files kept on disk: the configuration record, the running statistics, record files in
 * general and the lock files. The configuration tests write a file through written_config and read
 * its bytes back at fixed offsets, so a shifted field shows up at once. The statistics tests
 * compare the copy in memory, SYSSTATS, with the record on disk, also while several processes
 * count together. The record file tests append a torn record by hand to see that only whole ones
 * are counted and read. Nearly all of them work in a temporary directory of their own.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/cnfgrec.h"
#include "core/lockfile.h"
#include "core/recfile.h"
#include "core/stats.h"
#include "core/vars.h"
#include "tests/unit/temp_dir.h"

namespace {

// Two directories take part: the file is written into dir, while sysdir is only the path from
// which the directory fields inside the record are built. WRITECONFIG leaves CNF null, so a test
// that wants the record afterwards has to set it up again or read it back.
std::string written_config(const std::string& dir, const std::string& sysdir)
{
    setup_config_in(sysdir);
    std::string file = dir + "/config.dat";
    EXPECT_TRUE(WRITECONFIG(file));
    EXPECT_EQ(CNF, nullptr);
    std::string bytes;
    EXPECT_TRUE(read_whole_file(file, bytes));
    return bytes;
}

// A string field is a length byte followed by its characters. The cast keeps a length above 127
// from turning negative, and so into a huge count, where char is signed.
std::string cstr_at(const std::string& b, std::size_t off) { return b.substr(off + 1, static_cast<unsigned char>(b[off])); }

// Copied with memcpy because the offset in the buffer need not be aligned for a 16-bit read. The
// value is taken in the byte order of the machine running the test.
std::int16_t i16_at(const std::string& b, std::size_t off)
{
    std::int16_t v;
    std::memcpy(&v, b.data() + off, 2);
    return v;
}

}  // namespace

TEST(Config, WrittenDefaultsByteForByte)
{
    TempDir dir;
    std::string b = written_config(dir.path(), "/bbs");
    ASSERT_EQ(b.size(), 2588u);
    EXPECT_EQ(b[0], 1);
    // One hundred 16-bit values in a row, the last at 2318 + 2 * 99 = 2516.
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(i16_at(b, 2318 + 2 * static_cast<std::size_t>(i)), 60) << i;
    EXPECT_EQ(cstr_at(b, 264), "/bbs/");
    EXPECT_EQ(cstr_at(b, 306), "/bbs/messages/");
    EXPECT_EQ(cstr_at(b, 390), "/bbs/logs/");
    EXPECT_EQ(cstr_at(b, 600), "/bbs/includes/");
    EXPECT_EQ(cstr_at(b, 642), "dszxfer.log");
    EXPECT_EQ(cstr_at(b, 684), "/bbs/data/");
    EXPECT_EQ(cstr_at(b, 768), "/bbs/menudata/");
    EXPECT_EQ(cstr_at(b, 810), "Corvantis");
    EXPECT_EQ(cstr_at(b, 852), "Quill");
    EXPECT_EQ(cstr_at(b, 1146), "ATZ|~~ATV1E1H0M0N1L1S0=1S1=1|");
    EXPECT_EQ(static_cast<unsigned char>(b[1145]), 2);
    EXPECT_EQ(static_cast<std::uint16_t>(i16_at(b, 1314)), 19200);
    EXPECT_EQ(cstr_at(b, 1382), "6:00 pm");
    EXPECT_EQ(b[1407], 1);
    EXPECT_EQ(cstr_at(b, 1410), "1");
    // The eighth entry: each takes 11 bytes, a length byte and ten characters, so 1410 + 7 * 11 =
    // 1487. The eight end at 1498, where the next array begins with entries of 26 bytes.
    EXPECT_EQ(cstr_at(b, 1410 + 7 * 11), "8");
    EXPECT_EQ(cstr_at(b, 1498 + 7 * 26), "Request Chat");
    EXPECT_EQ(cstr_at(b, 1728), "startup");
    EXPECT_EQ(cstr_at(b, 1894), "New User Application");
    EXPECT_EQ(cstr_at(b, 1894 + 4 * 81), "Unused");
    EXPECT_EQ(b[2300], 1);
    EXPECT_EQ(b[2301], 0);
    EXPECT_EQ(i16_at(b, 2306), 500);
    EXPECT_EQ(i16_at(b, 2584), 25);
    EXPECT_EQ(b[2586], 1);
    // The padding bytes are written as zeros.
    for (std::size_t pad : {1, 83, 165, 261, 305, 1103, 1313, 1409, 1727, 2305, 2581})
        EXPECT_EQ(b[pad], 0) << pad;
}

TEST(Config, DirectoryDefaults)
{
    TempDir dir;
    // A directory that already ends in a slash gets no second one.
    std::string root = written_config(dir.path(), "/");
    EXPECT_EQ(cstr_at(root, 264), "/");
    EXPECT_EQ(cstr_at(root, 306), "/messages/");

    // A 38-character directory: SYSDIR takes 39, MSGDIR is cut at 40.
    std::string long_dir = "/" + std::string(37, 'd');
    ASSERT_EQ(long_dir.size(), 38u);
    std::string b = written_config(dir.path(), long_dir);
    // The field holds 40 characters. 38 and the added slash make 39 and fit whole; for the next
    // field only the "m" of "messages/" still fits, and the rest is dropped without an error.
    EXPECT_EQ(cstr_at(b, 264), long_dir + "/");
    EXPECT_EQ(cstr_at(b, 306), long_dir + "/m");
}

TEST(Config, ReadconfigRefusesAShortFile)
{
    SessionRecords records;  // releases the configuration the test sets up
    TempDir dir;
    std::string file = dir.path() + "/config.dat";
    std::string half(1000, '\0');
    ASSERT_TRUE(write_file_replacing(file, half.data(), half.size()));
    // Starting from null, the check after the refused read shows that no half-filled record was
    // left in CNF.
    CNF = nullptr;
    EXPECT_FALSE(READCONFIG(file));
    EXPECT_EQ(CNF, nullptr);
    EXPECT_FALSE(READCONFIG(dir.path() + "/missing.dat"));

    setup_config_in("/bbs");
    ASSERT_TRUE(WRITECONFIG(file));
    // WRITECONFIG has let go of the record, so the directory checked next can only come from the
    // file.
    ASSERT_TRUE(READCONFIG(file));
    EXPECT_EQ(CNF->SYSDIR.view(), "/bbs/");
}

TEST(Stats, CreatedWhenMissingThenKept)
{
    SessionRecords records;  // releases the configuration the test sets up
    TempDir dir;
    setup_config_in(dir.path());
    std::filesystem::create_directories(CNF->DATADIR.str());
    std::string file = CNF->DATADIR.str() + "STATUS.DAT";
    SYSSTATS.TOTALCALLS = 99;  // whatever was in memory before
    LOADSTATS();
    EXPECT_TRUE(stats_loaded());
    EXPECT_EQ(+SYSSTATS.TOTALCALLS, 0);
    EXPECT_NE(+SYSSTATS.FIRSTDAY, 0);
    std::string bytes;
    ASSERT_TRUE(read_whole_file(file, bytes));
    EXPECT_EQ(bytes.size(), sizeof(STATUSREC));

    for (int i = 0; i < 10; ++i) {
        update_stats([](STATUSREC& s) {
            ++s.TOTALCALLS;
            ++s.CALLSTODAY;
        });
        EXPECT_EQ(+SYSSTATS.TOTALCALLS, i + 1);
        STATUSREC on_disk{};
        RecordFile<STATUSREC> f(file, OpenMode::Read);
        ASSERT_TRUE(f.read(on_disk));
        // Each update must reach the disk at once, and the count of 1 below shows that it
        // overwrites the single record instead of appending another.
        EXPECT_EQ(+on_disk.TOTALCALLS, i + 1);
        EXPECT_EQ(f.count(), 1);
    }
    // Memory is blanked first, so the 10 calls found after loading must come from the file.
    SYSSTATS = STATUSREC{};
    LOADSTATS();
    EXPECT_EQ(+SYSSTATS.CALLSTODAY, 10);

    // The halt path's save writes nothing back: a copy in memory could only
    // lose what other nodes counted meanwhile.
    SYSSTATS.TOTALCALLS = 1;
    SAVESTATS();
    EXPECT_EQ(+SYSSTATS.TOTALCALLS, 10);
}

TEST(Stats, FiveNodesCountingAtOnceLoseNothing)
{
    SessionRecords records;
    TempDir dir;
    setup_config_in(dir.path());
    std::filesystem::create_directories(CNF->DATADIR.str());
    // Makes the file before the fork, so that the children only update it and do not each find it
    // missing.
    LOADSTATS();
    constexpr int nodes = 5, calls = 200;
    std::vector<pid_t> kids;
    for (int k = 0; k < nodes; ++k) {
        pid_t pid = fork();
        if (pid == 0) {
            // Every child starts with the same copy of SYSSTATS and does not see what the others
            // add. If an update counted up from that copy and not from the record on disk, the
            // total would fall short of 5 * 200 = 1000.
            for (int i = 0; i < calls; ++i)
                update_stats([](STATUSREC& s) { ++s.TOTALCALLS; });
            // Leaves without running destructors or exit handlers: the child must not clean up the
            // directory its parent still uses, nor go on into the remaining tests.
            _exit(0);
        }
        kids.push_back(pid);
    }
    for (pid_t pid : kids) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // The children counted in their own processes, so the parent's copy is still the one from
    // before the fork.
    reload_stats();
    EXPECT_EQ(+SYSSTATS.TOTALCALLS, nodes * calls);
}

TEST(RecFile, CountSeekReadWriteTruncate)
{
    TempDir dir;
    std::string file = dir.path() + "/nodes.dat";
    RecordFile<NODEREC> f(file, OpenMode::Create);
    ASSERT_TRUE(f.is_open());
    for (int i = 0; i < 3; ++i) {
        NODEREC n{};
        n.WHO = "node" + std::to_string(i);
        ASSERT_TRUE(f.append(n));
    }
    EXPECT_EQ(f.count(), 3);
    NODEREC n{};
    ASSERT_TRUE(f.read_at(1, n));
    EXPECT_EQ(n.WHO.view(), "node1");
    EXPECT_EQ(f.pos(), 2);
    // Records are numbered from 0, so with three of them number 3 is the first past the end.
    EXPECT_FALSE(f.read_at(3, n));
    EXPECT_EQ(f.error(), 100);
    EXPECT_EQ(n.WHO.view(), "node1");  // untouched by the failed read
    ASSERT_TRUE(f.truncate(2));
    EXPECT_EQ(f.count(), 2);
    // Closed before the file is replaced by its path below; the checks on the torn tail open it
    // anew.
    f.close();

    // A torn tail (half a record) is not counted and not read.
    {
        std::string bytes;
        ASSERT_TRUE(read_whole_file(file, bytes));
        bytes.append(50, 'x');
        ASSERT_TRUE(write_file_replacing(file, bytes.data(), bytes.size()));
    }
    RecordFile<NODEREC> g(file, OpenMode::Read);
    EXPECT_EQ(g.count(), 2);
    EXPECT_FALSE(g.read_at(2, n));

    RecordFile<NODEREC> missing(dir.path() + "/none.dat", OpenMode::Read);
    EXPECT_FALSE(missing.is_open());
    // A failed open is kept as an error to ask for, not thrown, and a later read replaces it with
    // its own code.
    EXPECT_EQ(missing.error(), 2);
    EXPECT_FALSE(missing.read(n));
    EXPECT_EQ(missing.error(), 103);
}

TEST(RecFile, WalkVisitsWholeRecordsInBlocksAndStopsWhenAsked)
{
    TempDir dir;
    std::string file = dir.path() + "/nodes.dat";
    {
        RecordFile<NODEREC> f(file, OpenMode::Create);
        for (int i = 0; i < 7; ++i) {
            NODEREC n{};
            n.WHO = "node" + std::to_string(i);
            ASSERT_TRUE(f.append(n));
        }
    }
    // Half a record at the end: a node died while writing it.
    std::string bytes;
    ASSERT_TRUE(read_whole_file(file, bytes));
    bytes.append(sizeof(NODEREC) / 2, 'x');
    ASSERT_TRUE(write_file_replacing(file, bytes.data(), bytes.size()));

    RecordFile<NODEREC> f(file, OpenMode::Read);
    struct Case {
        long first, last, block;
        std::string seen;
    };
    // The range runs from first up to but not including last, and -1 means to the end: 2 to 5
    // visits 2, 3 and 4. The block size changes only how many records are fetched together, never
    // which are visited.
    const Case cases[] = {
        {0, -1, 3, "0123456"},  // blocks of 3, 3 and 1; the torn tail is not visited
        {2, 5, 2, "234"},
        {5, 99, 64, "56"},      // a range past the end stops at the last whole record
        {7, -1, 3, ""},
    };
    for (const Case& c : cases) {
        std::string seen;
        EXPECT_TRUE(f.walk([&](long n, const NODEREC& r) {
            EXPECT_EQ(r.WHO.str(), "node" + std::to_string(n));
            seen += std::to_string(n);
        }, c.first, c.last, c.block));
        EXPECT_EQ(seen, c.seen) << c.first << ".." << c.last;
    }
    std::string until;
    // A visitor that returns true ends the walk after the current record, and walk still reports
    // success. With blocks of two, record 5 shares a block with 4 and yet is not visited. The
    // visitor above returns nothing and so sees the whole range.
    EXPECT_TRUE(f.walk([&](long n, const NODEREC&) {
        until += std::to_string(n);
        return n == 4;
    }, 0, -1, 2));
    EXPECT_EQ(until, "01234");
    EXPECT_EQ(f.read_all().size(), 7u);
}

TEST(LockFile, PolicyOnFailure)
{
    TempDir dir;
    // A lock file in a directory that does not exist can be neither made nor
    // locked.
    const std::string nowhere = dir.path() + "/missing/base.lck";
    {
        // Proceed and Refuse both return to the caller without the lock, so held() is what tells
        // whether it was taken.
        LockFile proceed(nowhere, LockKind::Exclusive, LockFailure::Proceed);
        EXPECT_FALSE(proceed.held());
        LockFile refuse(nowhere, LockKind::Shared, LockFailure::Refuse);
        EXPECT_FALSE(refuse.held());
    }
    // Fatal ends the process with status 2; EXPECT_EXIT runs the statement in a child process, so
    // the test itself carries on.
    EXPECT_EXIT(LockFile(nowhere, LockKind::Exclusive, LockFailure::Fatal), ::testing::ExitedWithCode(2), "");

    // Where it can be made, it is, and held; a shared lock can be turned
    // exclusive.
    LockFile ok(dir.path() + "/base.lck", LockKind::Shared, LockFailure::Fatal);
    EXPECT_TRUE(ok.held());
    EXPECT_TRUE(std::filesystem::exists(dir.path() + "/base.lck"));
    ok.make_exclusive();
    EXPECT_TRUE(ok.held());
}
