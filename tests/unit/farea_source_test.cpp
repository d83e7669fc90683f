// File area sources and their installation, through the real board tool.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "core/records.h"
#include "tests/unit/board_fixture.h"
#include "tests/unit/file_helpers.h"

namespace fs = std::filesystem;

namespace {

template <class T>
std::vector<T> records(const std::string& path)
{
    std::string bytes = slurp(path);
    // The division rounds down, so a partial record at the end is dropped; a missing or empty file
    // gives no records.
    std::vector<T> out(bytes.size() / sizeof(T));
    if (!out.empty())
        std::memcpy(out.data(), bytes.data(), out.size() * sizeof(T));
    return out;
}

// Each call names the fixture's own board with -d ahead of the subcommand, so a test passes only
// the words that follow.
class FileAreaTool : public BoardTest {
protected:
    ProcessResult tool(const std::vector<std::string>& args)
    {
        std::vector<std::string> all{"-d", board()};
        all.insert(all.end(), args.begin(), args.end());
        return run_program("corvcfg", all);
    }
};

}  // namespace

TEST_F(FileAreaTool, InitInstallsTheSampleFileAreas)
{
    // The number in fareaNNN.dat is the conference; ffileNNN.CCC names the area first, then the
    // conference.
    std::vector<FAREAREC> areas = records<FAREAREC>(file("uploads/farea001.dat"));
    ASSERT_EQ(areas.size(), 2u);
    EXPECT_EQ(areas[0].AREA.view(), "Reading Room");
    EXPECT_EQ(areas[0].PATH.view(), file("files/reading/"));
    EXPECT_EQ(+areas[0].NUMFILES, 3);
    EXPECT_FALSE(areas[0].UPLOAD);
    EXPECT_TRUE(areas[1].UPLOAD);
    EXPECT_EQ(areas[1].UPFLAG.view(), "S10");
    std::vector<FFILEREC> files = records<FFILEREC>(file("uploads/ffile001.001"));
    ASSERT_EQ(files.size(), 3u);
    for (const FFILEREC& f : files) {
        SCOPED_TRACE(f.FILENAME.str());
        // This must be an ASSERT: file_size below throws when the file is missing.
        ASSERT_TRUE(fs::exists(f.PATH.str())) << "the shipped file is installed where its entry says";
        // FSIZE counts whole kilobytes, rounded down.
        EXPECT_EQ(+f.FSIZE, static_cast<std::int32_t>(fs::file_size(f.PATH.str()) / 1024));
        EXPECT_EQ(slurp(f.PATH.str()), slurp(std::string(CORV_SOURCE_DIR) + "/board/files/reading/" + f.FILENAME.str()));
    }
    EXPECT_EQ(records<FFILEREC>(file("uploads/ffile002.001")).size(), 1u);
    EXPECT_EQ(records<FAREAREC>(file("uploads/farea002.dat")).size(), 1u);
}

// Dumps conference 1 to source text and compiles it back over the same board. The area list must
// return byte for byte, while the file entries are compared only in the five fields below.
TEST_F(FileAreaTool, DumpThenCompileGivesTheSameAreas)
{
    ProcessResult d = tool({"fareas", "dump", "1"});
    ASSERT_EQ(d.code, 0) << d.out;
    // Both lists are read before the compile, which writes to the same paths.
    const std::string before = slurp(file("uploads/farea001.dat"));
    const std::vector<FFILEREC> files = records<FFILEREC>(file("uploads/ffile001.001"));
    put(tmp_path() + "/conf1.toml", d.out);
    ProcessResult c = tool({"fareas", "compile", tmp_path() + "/conf1.toml"});
    ASSERT_EQ(c.code, 0) << c.out;
    // The four files are the three of area 1 and the one of area 2.
    EXPECT_TRUE(has(c.out, "2 areas, 4 files")) << c.out;
    EXPECT_EQ(slurp(file("uploads/farea001.dat")), before);
    std::vector<FFILEREC> again = records<FFILEREC>(file("uploads/ffile001.001"));
    // Stops on a length mismatch, since the loop indexes both lists by the same i.
    ASSERT_EQ(again.size(), files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(again[i].FILENAME.view(), files[i].FILENAME.view());
        EXPECT_EQ(again[i].PATH.view(), files[i].PATH.view());
        EXPECT_EQ(again[i].DESCRIPTION.view(), files[i].DESCRIPTION.view());
        EXPECT_EQ(+again[i].POINTS, +files[i].POINTS);
        EXPECT_EQ(+again[i].FSIZE, +files[i].FSIZE);
    }
}

TEST_F(FileAreaTool, BadSourcesAreRefusedAndNothingIsWritten)
{
    // Creates files/new/ as well, so the cases that name this directory fail for the fault they
    // are meant to show and not for a missing path.
    put(file("files/new/here.txt"), std::string(3000, 'x'));
    const std::string before = slurp(file("uploads/farea001.dat"));
    struct Case {
        const char* source;
        const char* fault;
    };
    const Case cases[] = {
        {"[[area]]\nname = \"A\"\npath = \"files/new/\"\n[[area.file]]\nname = \"gone.txt\"\n", ":5: there is no file"},
        {"[[area]]\nname = \"A\"\npath = \"../../etc/\"\n", ":3: path '../../etc/' is neither absolute nor a directory"},
        {"[[area]]\nname = \"A\"\npath = \"files/new/\"\n[[area.file]]\nname = \"../here.txt\"\n",
         ":5: name '../here.txt' is not a plain file name"},
        {"[[area]]\nname = \"A name longer than the field\"\npath = \"files/new/\"\n", ":2: name is 28 characters"},
        {"[[area]]\nname = \"A\"\npath = \"files/new/\"\nuploads = \"yes\"\n", ":4: uploads must be true or false"},
        {"[[area]]\nname = \"A\"\npath = \"files/new/\"\nspeed = 3\n", ":4: unknown key 'speed'"},
        {"[[area]]\ndescription = \"no name\"\npath = \"files/new/\"\n", "missing name"},
        {"[[area]]\nname = \"A\"\n", "missing path"},
    };
    for (const Case& c : cases) {
        put(tmp_path() + "/conf1.toml", c.source);
        ProcessResult r = tool({"fareas", "compile", tmp_path() + "/conf1.toml"});
        EXPECT_EQ(r.code, 1) << c.source;
        EXPECT_TRUE(has(r.out, c.fault)) << r.out;
        // The board is shared by all cases, so the area list is checked after each refusal, which
        // ties a stray write to the source that caused it.
        EXPECT_EQ(slurp(file("uploads/farea001.dat")), before) << c.source;
    }
    // A good source on the same board must still compile, which shows that the refusals came from
    // the sources themselves. It describes one area where the board had two.
    put(tmp_path() + "/conf1.toml",
        "[[area]]\nname = \"New\"\npath = \"files/new/\"\n[[area.file]]\nname = \"here.txt\"\nvalue = 3\n");
    ProcessResult ok = tool({"fareas", "compile", tmp_path() + "/conf1.toml"});
    ASSERT_EQ(ok.code, 0) << ok.out;
    std::vector<FFILEREC> files = records<FFILEREC>(file("uploads/ffile001.001"));
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].PATH.view(), file("files/new/here.txt"));
    // 3000 / 1024 rounds down to 2.
    EXPECT_EQ(+files[0].FSIZE, 2);
    // With only area 1 left in conference 1, the compile must also remove the old list of area 2,
    // not just rewrite the area list.
    EXPECT_FALSE(fs::exists(file("uploads/ffile002.001"))) << "the list of an area no longer there goes";
}
