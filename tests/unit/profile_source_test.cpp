// Profile sources and their installation, through the real board tool.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/records.h"
#include "tests/unit/board_fixture.h"
#include "tests/unit/file_helpers.h"

namespace {

// Runs the corvcfg program against the fixture's board and judges it by its exit code, its output
// and the bytes it leaves in data/profiles.dat. A test writes TOML into the temporary directory,
// has it compiled through tool(), which names the board ahead of the subcommand, and reads the
// data file back. That file carries over from step to step within a test, so the order of the
// compile, dump and install calls matters. Good sources must survive a round trip and a board
// install; faulty ones must leave the file as it was.
class ProfileTool : public BoardTest {
protected:
    ProcessResult tool(std::vector<std::string> args)
    {
        args.insert(args.begin(), {"-d", board()});
        return run_program("corvcfg", args);
    }
};

// The shipped profiles are installed with the board; a dump compiles back to
// the same bytes, and the fields sit where the node reads them.
TEST_F(ProfileTool, CompileDumpRoundTrip)
{
    std::string shipped = slurp(file("data/profiles.dat"));
    ASSERT_EQ(shipped.size() % sizeof(PROFILEREC), 0u);
    // The install check at the end compiles a single record and tells it from the shipped file by
    // size, so the shipped file must hold more than one.
    ASSERT_GE(shipped.size() / sizeof(PROFILEREC), 2u);
    PROFILEREC first;
    std::memcpy(&first, shipped.data(), sizeof first);
    EXPECT_EQ(first.NAME.str(), "Validated");
    EXPECT_EQ(+first.ACLVL, 10);

    put(tmp_path() + "/p.toml",
        "[[profile]]\n"
        "name = \"Trusted \\u00ab1\\u00bb\"\n"  // « » are CP437 0xAE 0xAF
        "level = 40\nfile_level = -3\nfile_points = 300\nflags = \"ba\"\nnote = \"n\"\n"
        "expires = 2031-02-28\nupdown_ratio = 4\nkb_ratio = 5\npcr = 6\ntime_limit = 120\n"
        "\n[[profile]]\nname = \"Bare\"\n");
    ProcessResult r = tool({"profiles", "compile", tmp_path() + "/p.toml"});
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_TRUE(has(r.out, "(2 profiles)")) << r.out;
    std::string bytes = slurp(file("data/profiles.dat"));
    ASSERT_EQ(bytes.size(), 2 * sizeof(PROFILEREC));
    // The literal is split because a hex escape takes every hex digit after it: unsplit, the 1
    // would be read as part of \xae.
    expect_cstr(bytes, 0, 25, "Trusted \xae" "1\xaf");
    auto i16 = [&](std::size_t off) {
        // Low byte first. The casts to unsigned char stop sign extension: FD FF joins to 0xFFFD,
        // which is -3 as an int16.
        return static_cast<std::int16_t>(static_cast<unsigned char>(bytes[off]) |
                                         static_cast<unsigned char>(bytes[off + 1]) << 8);
    };
    EXPECT_EQ(i16(26), 40);
    EXPECT_EQ(i16(28), -3);
    EXPECT_EQ(i16(30), 300);
    expect_cstr(bytes, 32, 25, "BA");
    expect_cstr(bytes, 58, 25, "n");
    std::int32_t exp;
    std::memcpy(&exp, bytes.data() + 84, 4);
    // The date is the high half: years since 1980 from bit 9, month from bit 5, then the day, so
    // 51, 2 and 28 give 26204.
    EXPECT_EQ(static_cast<std::uint32_t>(exp) >> 16, (51u << 9) | (2u << 5) | 28u) << "2031-02-28, packed";
    EXPECT_EQ(i16(88), 4);
    EXPECT_EQ(i16(90), 5);
    EXPECT_EQ(i16(92), 6);
    EXPECT_EQ(i16(94), 120);
    EXPECT_EQ(bytes.substr(96 + 26), std::string(96 - 26, '\0')) << "a bare profile is zero past its name";

    // The shipped bytes come last, so the board has its own profiles again when the loop ends.
    for (const std::string& start : {bytes, shipped}) {
        put(file("data/profiles.dat"), start);
        ProcessResult d = tool({"profiles", "dump"});
        ASSERT_EQ(d.code, 0) << d.out;
        put(tmp_path() + "/dumped.toml", d.out);
        ASSERT_EQ(tool({"profiles", "compile", tmp_path() + "/dumped.toml"}).code, 0) << d.out;
        EXPECT_EQ(slurp(file("data/profiles.dat")), start) << d.out;
    }
    // Compiled by the SysOp: a board install keeps it.
    ASSERT_EQ(tool({"board", "install"}).code, 0);
    EXPECT_EQ(slurp(file("data/profiles.dat")), shipped);
    put(tmp_path() + "/mine.toml", "[[profile]]\nname = \"Mine\"\n");
    ASSERT_EQ(tool({"profiles", "compile", tmp_path() + "/mine.toml"}).code, 0);
    ProcessResult r2 = tool({"board", "install"});
    ASSERT_EQ(r2.code, 0) << r2.out;
    EXPECT_EQ(slurp(file("data/profiles.dat")).size(), sizeof(PROFILEREC)) << r2.out;
}

TEST_F(ProfileTool, CompileRefusesFaults)
{
    std::string before = slurp(file("data/profiles.dat"));
    struct Case {
        std::string src, says;
    };
    // Values sit just past a limit where there is one: Z after Y, 26 characters for 25, 40000
    // above the int16 maximum of 32767.
    const Case cases[] = {
        {"[[profile]]\nlevel = 10\n", "p.toml:1: missing name"},
        {"[[profile]]\nname = \"A\"\nlevle = 10\n", "p.toml:3: unknown key 'levle'"},
        {"[[profile]]\nname = \"A\"\nflags = \"AZ\"\n", "access flags are the letters A to Y"},
        {"[[profile]]\nname = \"A\"\nflags = \"ABA\"\n", "twice"},
        {"[[profile]]\nname = \"" + std::string(26, 'x') + "\"\n", "holds at most 25"},
        {"[[profile]]\nname = \"A\"\nlevel = 40000\n", "p.toml:3: level is 40000"},
        {"[[profile]]\nname = \"A\"\nexpires = \"12/31/99\"\n", "YYYY-MM-DD"},
        {"[[profile]]\nname = \"A\"\nexpires = 1975-01-01\n", "1980-01-01 to 2107-12-31"},
        {"[profile]\nname = \"A\"\n", "written [[profile]]"},
    };
    for (const Case& c : cases) {
        put(tmp_path() + "/p.toml", c.src);
        ProcessResult r = tool({"profiles", "compile", tmp_path() + "/p.toml"});
        EXPECT_EQ(r.code, 1) << c.src;
        EXPECT_TRUE(has(r.out, c.says)) << c.src << "\n" << r.out;
        EXPECT_EQ(slurp(file("data/profiles.dat")), before);
    }
}

}  // namespace
