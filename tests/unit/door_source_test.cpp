// The board tool's side of doors, through the real program: the door list
// compiled from its source and dumped back, the shipped sample door, the
// CALLINFO password setting, and the command node add prints.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/cnfgrec.h"
#include "core/records.h"
#include "tests/unit/board_fixture.h"
#include "tests/unit/file_helpers.h"

namespace fs = std::filesystem;

namespace {

std::vector<DOORREC> read_doors(const std::string& path)
{
    std::string bytes = slurp(path);
    std::vector<DOORREC> v(bytes.size() / sizeof(DOORREC));
    if (!v.empty())
        std::memcpy(v.data(), bytes.data(), v.size() * sizeof(DOORREC));
    return v;
}

CONFIGREC read_config(const std::string& path)
{
    CONFIGREC c{};
    EXPECT_TRUE(read_config_file(path, c)) << path;
    return c;
}

}  // namespace

using DoorSource = BoardTest;

// A new board has the sample door: its record in DOORS.DAT, pointing into
// the board's doors directory, and its script copied there from the sources.
TEST_F(DoorSource, InitInstallsTheSampleDoor)
{
    std::vector<DOORREC> doors = read_doors(file("data/DOORS.DAT"));
    ASSERT_EQ(doors.size(), 1u);
    const DOORREC& d = doors[0];
    EXPECT_EQ(d.NAME.str(), "Hello");
    EXPECT_EQ(d.FLAGS.str(), "S10");
    EXPECT_EQ(d.DOORPATH.str(), board() + "/doors/hi/");
    EXPECT_EQ(d.BATCHNAME.str(), "hi.sh");
    EXPECT_EQ(d.DOORTYPE, 1);
    EXPECT_EQ(static_cast<int>(d.NUMUSED), 0);
    std::string script = slurp(file("doors/hi/hi.sh"));
    EXPECT_FALSE(script.empty());
    EXPECT_EQ(script, slurp(std::string(CORV_SOURCE_DIR) + "/board/doors/hi/hi.sh"));
}

// Dump and compile give the same bytes back: a door in the doors directory,
// a deleted one keeping its place, and one elsewhere with its use count.
TEST_F(DoorSource, DumpAndCompileRoundTrip)
{
    std::vector<DOORREC> doors = read_doors(file("data/DOORS.DAT"));
    ASSERT_EQ(doors.size(), 1u);
    DOORREC gone, far;
    std::memset(&gone, 0, sizeof gone);
    std::memset(&far, 0, sizeof far);
    far.NAME = "Trade \"Wars\"";
    far.DESCRIPTION = "Space \xc4 trading";
    far.FLAGS = "S50 FA";
    far.DOORPATH = "doors\\trade\\";
    far.BATCHNAME = "TRADE.BAT";
    far.DOORTYPE = 6;
    far.NUMUSED = 4;
    doors.push_back(gone);
    doors.push_back(far);
    std::string original(reinterpret_cast<const char*>(doors.data()), doors.size() * sizeof(DOORREC));
    put(file("data/DOORS.DAT"), original);

    ProcessResult dump = run_program("corvcfg", {"-d", board(), "doors", "dump"});
    ASSERT_EQ(dump.code, 0) << dump.out;
    EXPECT_TRUE(has(dump.out, "dir         = \"hi\"\n")) << dump.out;
    EXPECT_TRUE(has(dump.out, "path        = \"doors\\\\trade\\\\\"\n")) << dump.out;
    EXPECT_TRUE(has(dump.out, "door 2 was deleted")) << dump.out;
    std::string src = tmp_path() + "/doors.toml";
    put(src, dump.out);
    fs::remove(file("data/DOORS.DAT"));
    ProcessResult compiled = run_program("corvcfg", {"-d", board(), "doors", "compile", src});
    ASSERT_EQ(compiled.code, 0) << compiled.out;
    EXPECT_TRUE(has(compiled.out, "(3 doors)")) << compiled.out;
    EXPECT_EQ(slurp(file("data/DOORS.DAT")), original);
}

// A faulty source writes nothing and says where and why.
TEST_F(DoorSource, CompileRefusesFaultyDoors)
{
    const std::string before = slurp(file("data/DOORS.DAT"));
    ASSERT_FALSE(before.empty());
    const std::string ok = "name = \"X\"\nbatch = \"x.sh\"\n";
    struct Case {
        std::string body;
        const char* says;
    };
    const std::vector<Case> cases = {
        {ok + "dir = \"../elsewhere\"\n", "not a directory inside"},
        {ok + "dir = \"/abs\"\n", "not a directory inside"},
        {ok + "dir = \"hi\"\npath = \"/srv/hi/\"\n", "dir or path, not both"},
        {"name = \"X\"\ndir = \"hi\"\n", "no batch file"},
        {"name = \"X\"\nbatch = \"x.sh\"\n", "no directory"},
        {"name = \"X\"\ndir = \"hi\"\nbatch = \"../x.sh\"\n", "not a plain file name"},
        {ok + "dir = \"" + std::string(30, 'd') + "\"\n", "choose a shorter name"},
        {"name = \"" + std::string(26, 'n') + "\"\nbatch = \"x.sh\"\ndir = \"hi\"\n", "at most 25"},
        {ok + "dir = \"hi\"\ntype = 300\n", "0 to 255"},
        {ok + "dir = \"hi\"\ntype = \"1\"\n", "whole number"},
        {ok + "dir = \"hi\"\nkind = 1\n", "unknown key 'kind'"},
    };
    std::string src = tmp_path() + "/bad.toml";
    for (const Case& k : cases) {
        SCOPED_TRACE(k.body);
        // Faults stand out after a good door, too.
        put(src, "[[door]]\nname = \"Good\"\ndir = \"hi\"\nbatch = \"hi.sh\"\n\n[[door]]\n" + k.body);
        ProcessResult r = run_program("corvcfg", {"-d", board(), "doors", "compile", src});
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(has(r.out, k.says)) << r.out;
        // The line named is one of the faulty door's (6 to 10), not the good one's.
        std::size_t at = r.out.find("bad.toml:");
        ASSERT_NE(at, std::string::npos) << r.out;
        int line = std::atoi(r.out.c_str() + at + 9);
        EXPECT_GE(line, 6) << r.out;
        EXPECT_LE(line, 10) << r.out;
        EXPECT_EQ(slurp(file("data/DOORS.DAT")), before);
    }
}

// board install brings the shipped door programs back but keeps the
// SysOp's own door list.
TEST_F(DoorSource, BoardInstallKeepsTheDoorList)
{
    std::string src = tmp_path() + "/mine.toml";
    put(src, "[[door]]\nname = \"Mine\"\npath = \"/srv/mine/\"\nbatch = \"go.sh\"\ntype = 3\n");
    ASSERT_EQ(run_program("corvcfg", {"-d", board(), "doors", "compile", src}).code, 0);
    const std::string mine = slurp(file("data/DOORS.DAT"));
    fs::remove(file("doors/hi/hi.sh"));

    ProcessResult r = run_program("corvcfg", {"-d", board(), "board", "install"});
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(slurp(file("data/DOORS.DAT")), mine);
    EXPECT_EQ(read_doors(file("data/DOORS.DAT"))[0].NAME.str(), "Mine");
    EXPECT_TRUE(fs::exists(file("doors/hi/hi.sh")));
}

// The CALLINFO password setting is off on a new board; set on and off by
// name it is a word in RESERVED, in the board's config.dat and every node's
// copy, and other words there stay.
TEST_F(DoorSource, CallinfoPasswordSetting)
{
    ASSERT_EQ(run_program("corvcfg", {"-d", board(), "node", "add", "2"}).code, 0);
    ProcessResult show = run_program("corvcfg", {"-d", board(), "config", "show"});
    EXPECT_TRUE(has(show.out, "CALLINFOPASSWORD     = false\n")) << show.out;
    EXPECT_EQ(read_config(file("config.dat")).RESERVED.str(), "");

    ASSERT_EQ(run_program("corvcfg", {"-d", board(), "config", "set", "RESERVED", "other-words"}).code, 0);
    ProcessResult on = run_program("corvcfg", {"-d", board(), "config", "set", "callinfopassword", "true"});
    ASSERT_EQ(on.code, 0) << on.out;
    EXPECT_TRUE(has(on.out, "CALLINFOPASSWORD = true")) << on.out;
    for (const char* cfg : {"config.dat", "nodes/2/config.dat"})
        EXPECT_EQ(read_config(file(cfg)).RESERVED.str(), "other-words callinfo-password") << cfg;
    show = run_program("corvcfg", {"-d", board(), "config", "show"});
    EXPECT_TRUE(has(show.out, "CALLINFOPASSWORD     = true\n")) << show.out;

    ASSERT_EQ(run_program("corvcfg", {"-d", board(), "config", "set", "CALLINFOPASSWORD", "off"}).code, 0);
    EXPECT_EQ(read_config(file("nodes/2/config.dat")).RESERVED.str(), "other-words");
    ProcessResult bad = run_program("corvcfg", {"-d", board(), "config", "set", "CALLINFOPASSWORD", "maybe"});
    EXPECT_EQ(bad.code, 1);
    EXPECT_TRUE(has(bad.out, "true or false")) << bad.out;
}

// node add names the start script with the board, the node and a modern
// terminal's switches (the e2e tests run the command as printed).
TEST_F(DoorSource, NodeAddPrintsTheStartCommand)
{
    ProcessResult r = run_program("corvcfg", {"-d", board(), "node", "add", "3"});
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_TRUE(has(r.out, "Start it with: ")) << r.out;
    EXPECT_TRUE(has(r.out, std::string(CORV_SOURCE_DIR) + "/scripts/node -d " + board() + " -n 3 -ANSI -8BIT\n"))
        << r.out;
    EXPECT_FALSE(has(r.out, "&& corvants")) << r.out;
}
