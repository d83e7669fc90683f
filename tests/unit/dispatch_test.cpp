// The dispatcher runs a code through whichever module's table holds it; a
// code no table holds does nothing and is logged once per session.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>

#include "core/cnfgrec.h"
#include "core/commands.h"
#include "core/gensubs.h"
#include "core/recfile.h"
#include "core/records.h"
#include "core/vars.h"
#include "menus/dispatch.h"
#include "tests/unit/temp_dir.h"

namespace {

// Collects the calls in order, so one comparison checks which commands ran, how often and with
// what parameters.
std::string ran;

void remember(const Command& c) { ran += c.code + "(" + c.p1 + "," + c.p2 + ") "; }

// Each table holds a single code, so ECHO2 can run only if the search goes on past the first
// table.
constexpr std::array<CommandEntry, 1> first{{{"ECHO1", remember}}};
constexpr std::array<CommandEntry, 1> second{{{"ECHO2", remember}}};

// Fields not set here stay zero from the initialisation.
COMMANDREC command(const char* code, const char* p1 = "", const char* p2 = "")
{
    COMMANDREC c{};
    c.COMM = code;
    c.PARAM1 = p1;
    c.PARAM2 = p2;
    return c;
}

}  // namespace

TEST(Dispatch, CodesOfEveryTableRunUnknownOnesAreLoggedOnce)
{
    SessionRecords records;
    TempDir dir;
    setup_config_in(dir.path());
    std::filesystem::create_directories(CNF->SYSLOGDIR.str());
    const std::array<CommandTable, 2> tables{CommandTable(first), CommandTable(second)};
    set_command_tables(tables);
    ran.clear();

    DISPATCH(command("echo1", "A", "b"));
    DISPATCH(command("ECHO2"));
    for (int i = 0; i < 3; ++i)
        DISPATCH(command("NOPE9"));
    DISPATCH(command("NOPE8"));

    // The code "echo1" arrives in upper case and its parameter "A" in lower case; the four unknown
    // codes add nothing.
    EXPECT_EQ(ran, "ECHO1(a,b) ECHO2(,) ");
    std::string log;
    ASSERT_TRUE(read_whole_file(CNF->SYSLOGDIR.str() + log_file_name(NOW()), log));
    auto count = [&](const std::string& what) {
        std::size_t n = 0;
        for (std::size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1))
            ++n;
        return n;
    };
    // Three dispatches of NOPE9 leave one line, and NOPE8 still gets its own, so the limit applies
    // to each code separately.
    EXPECT_EQ(count("unknown command code NOPE9"), 1u) << log;
    EXPECT_EQ(count("unknown command code NOPE8"), 1u) << log;
    EXPECT_EQ(count("ECHO"), 0u) << log;
    // Empties the shared setting, since the tables belong to this test alone.
    set_command_tables({});
}
