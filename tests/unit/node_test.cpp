// The node's command line, start-up and halt, through the real program.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "core/records.h"
#include "core/recfile.h"
#include "core/startup.h"
#include "tests/unit/board_fixture.h"
#include "tests/unit/file_helpers.h"

using NodeStartup = BoardTest;

TEST_F(NodeStartup, HelpScreenAnywhereExits255WithoutLog)
{
    for (auto args : std::vector<std::vector<std::string>>{{"-?"}, {"-h"}, {"-B", "2400", "-ANSI", "-H"}, {"-M", "-?"}}) {
        ProcessResult r = node(args);
        EXPECT_EQ(r.code, 255) << args.back();
        EXPECT_TRUE(has(r.out, "Corvantis:BBS Command Line Help"));
        EXPECT_TRUE(has(r.out, "-NOANSI  Don't Use ANSI"));
    }
    EXPECT_EQ(logs(), "");
}

TEST_F(NodeStartup, SessionStartsWithoutArguments)
{
    ProcessResult r = node({});
    EXPECT_EQ(r.code, 0) << r.out;
    // Start-up ran: the statistics exist, and the node left through the halt path.
    EXPECT_TRUE(std::filesystem::exists(file("data/STATUS.DAT")));
    std::string log = logs();
    EXPECT_TRUE(has(log, "|03\xfe Corvantis:PRO Run:Halted(0) * "));
    EXPECT_TRUE(has(log, "|03\xfe Dispose: Config|07\n"));
    EXPECT_TRUE(has(log, "|03\xfe Dispose: User Records|07\n"));
    EXPECT_TRUE(has(log, "|03\xfe Dispose: Strings|07\n"));
}

TEST_F(NodeStartup, NoSessionWithoutAUserAndMenu)
{
    // -U without -M, -U 0, and a -U value too large for a number: no session,
    // exit 0 without the halt path.
    for (auto args : std::vector<std::vector<std::string>>{{"-U", "5"}, {"-u", "0", "-m", "main"}, {"-U", "99999999"}, {"-U"}}) {
        ProcessResult r = node(args);
        EXPECT_EQ(r.code, 0) << args[0];
    }
    EXPECT_FALSE(has(logs(), "Run:Halted"));
    EXPECT_TRUE(std::filesystem::exists(file("data/STATUS.DAT")));
}

TEST_F(NodeStartup, ConfigFileSwitchIsReplacedAtStartup)
{
    // -C names a file that does not exist; start-up reads ./config.dat anyway.
    ProcessResult r = node({"-C", "elsewhere.dat", "-F", "other", "-N", "3", "-LOCAL"});
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(has(logs(), "Run:Halted(0)"));
}

TEST_F(NodeStartup, BatchListIsRemoved)
{
    std::ofstream(file("BATCH.LST")) << "old queue\n";
    ASSERT_EQ(node({}).code, 0);
    EXPECT_FALSE(std::filesystem::exists(file("BATCH.LST")));
}

TEST_F(NodeStartup, MissingOrShortConfigExits255)
{
    std::filesystem::rename(file("config.dat"), file("config.bak"));
    ProcessResult r = node({});
    EXPECT_EQ(r.code, 255);
    EXPECT_FALSE(has(r.out, "CONFIG.DAT not found"));  // the trace shows nothing

    std::string bytes;
    ASSERT_TRUE(read_whole_file(file("config.bak"), bytes));
    bytes.resize(2587);
    ASSERT_TRUE(write_file_replacing(file("config.dat"), bytes.data(), bytes.size()));
    EXPECT_EQ(node({}).code, 255);
    EXPECT_EQ(logs(), "");
}

TEST_F(NodeStartup, MissingOrShortStringsExit255AndKeepTheCounters)
{
    // Counters from earlier sessions must survive a failed start-up.
    ASSERT_EQ(node({}).code, 0);
    STATUSREC st{};
    {
        RecordFile<STATUSREC> f(file("data/STATUS.DAT"), OpenMode::ReadWrite);
        ASSERT_TRUE(f.read_at(0, st));
        st.TOTALCALLS = 1234;
        ASSERT_TRUE(f.write_at(0, st));
    }

    std::filesystem::rename(file("data/strings.dat"), file("data/strings.bak"));
    ProcessResult r = node({});
    EXPECT_EQ(r.code, 255);
    EXPECT_TRUE(has(r.out, "\xfe " + board() + "/data/STRINGS.DAT was not found"));
    EXPECT_TRUE(has(r.out, "  You must run CONFIG.EXE first"));
    EXPECT_TRUE(has(logs(), "Run:Halted(255)"));

    std::string bytes;
    ASSERT_TRUE(read_whole_file(file("data/strings.bak"), bytes));
    bytes.resize(23327);
    ASSERT_TRUE(write_file_replacing(file("data/strings.dat"), bytes.data(), bytes.size()));
    EXPECT_EQ(node({}).code, 255);

    RecordFile<STATUSREC> f(file("data/STATUS.DAT"), OpenMode::Read);
    ASSERT_TRUE(f.read_at(0, st));
    EXPECT_EQ(+st.TOTALCALLS, 1234);
}

TEST_F(NodeStartup, MissingLogDirectoryIsNoCrash)
{
    std::filesystem::remove_all(file("logs"));
    EXPECT_EQ(node({}).code, 0);
    EXPECT_FALSE(std::filesystem::exists(file("logs")));
}

// The users list holds every caller's password and config.dat the SysOp's:
// the board tool and the node make both for their owner alone.
TEST_F(NodeStartup, FilesWithSecretsAreTheOwnersAlone)
{
    ASSERT_EQ(node({}).code, 0);
    for (const char* f : {"config.dat", "data/users.lst"}) {
        struct stat st {};
        ASSERT_EQ(stat(file(f).c_str(), &st), 0) << f;
        EXPECT_EQ(st.st_mode & 0777, 0600u) << f;
    }
    struct stat st {};
    ASSERT_EQ(stat(file("data/strings.dat").c_str(), &st), 0);
    EXPECT_NE(st.st_mode & 0044, 0u) << "files without secrets stay readable";
}

TEST(CommandLine, SpeedIsUnsignedAndKeptInItsField)
{
    const std::pair<const char*, unsigned> cases[] = {
        {"2400", 2400}, {"38400", 38400}, {"57600", 57600}, {"65535", 65535},
        {"115200", 65535}, {"99999999999999999999", 65535}, {"", 0}, {"abc", 0}, {"-5", 0}, {"12a", 0},
    };
    for (const auto& [arg, speed] : cases)
        EXPECT_EQ(speed_value(arg), speed) << arg;
    EXPECT_EQ(walk_command_line({"-B", "57600", "-ANSI"}).baud, 57600);
}

// A direct login that names nobody (past the end of the list, or a free
// slot) ends with a code of its own and a log line, so the start script
// can tell it from a logoff.
TEST_F(NodeStartup, DirectLoginOfNobodyHasItsOwnExitCode)
{
    ASSERT_EQ(node({}).code, 0);  // the users list: the signature and the SysOp
    {
        RecordFile<USERREC> lst(file("data/users.lst"), OpenMode::ReadWrite);
        ASSERT_TRUE(lst.append(USERREC{}));  // number 2, a free slot
    }
    for (const char* n : {"2", "9"}) {
        ProcessResult r = node({"-U", n, "-M", "main"});
        EXPECT_EQ(r.code, EXIT_NO_SUCH_USER) << n;
        EXPECT_TRUE(has(logs(), std::string("Direct login: user ") + n + " is not in the users list")) << n;
    }
}
