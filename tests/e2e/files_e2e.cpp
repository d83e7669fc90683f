// The file areas of the sample board through the pty: listing and tagging,
// a real ZMODEM download of the tagged batch (the node runs sz through the
// board's wrapper, the test runs rz on the caller's side of the line) and a
// real upload the other way, which lands in the area's directory and is
// listed; names that would reach outside the area are refused.
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/records.h"
#include "tests/e2e/caller.h"
#include "tests/e2e/harness.h"

using namespace e2e;
namespace fs = std::filesystem;

namespace {

constexpr std::string_view files_prompt = "Files >";
constexpr std::string_view file_bar = "File - (?/Help)";
// The start of a ZMODEM header: what sz (ZRQINIT) and rz (ZRINIT) send first.
constexpr std::string_view zrqinit = "**\x18" "B00";
constexpr std::string_view zrinit = "**\x18" "B01";
// Long enough for a transfer under AddressSanitizer: the node shows the
// command line for 3 seconds before it runs it.
constexpr auto transfer_timeout = std::chrono::seconds(30);

bool have(const char* program)
{
    for (const char* dir : {"/usr/bin/", "/bin/", "/usr/local/bin/"})
        if (fs::exists(std::string(dir) + program))
            return true;
    return false;
}

std::vector<FFILEREC> file_list(const Board& b, int area, int conf = 1)
{
    char name[32];
    std::snprintf(name, sizeof name, "uploads/ffile%03d.%03d", area, conf);
    return read_records<FFILEREC>(b.file(name));
}

class FilesTest : public BoardTest {
protected:
    void SetUp() override
    {
        BoardTest::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        if (!have("sz") || !have("rz"))
            GTEST_SKIP() << "lrzsz (sz and rz) is not installed";
    }

    // The SysOp's listing shows every column: the node makes the users list
    // on its first start, and the record is changed before the call.
    void show_every_column()
    {
        {
            Caller first(start_node({}));
            ASSERT_TRUE(first.wait_for_count(start_prompt, 1)) << first.term().describe();
        }
        const std::string path = board().file("data/users.lst");
        std::vector<USERREC> users = read_records<USERREC>(path);
        bool found = false;
        for (USERREC& u : users) {
            if (u.HANDLE.view() == "SysOp") {
                for (BoolByte& b : u.FILELIST)
                    b = true;
                found = true;
            }
        }
        ASSERT_TRUE(found);
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(users.data()),
                   static_cast<std::streamsize>(users.size() * sizeof(USERREC)));
    }

    // The SysOp at the files menu, in file area 1 of conference 1.
    Caller sysop_at_files()
    {
        Caller c = at_start_menu(start_node({"-ANSI"}));
        EXPECT_TRUE(log_in(c, "SysOp", "Quill"))
            << c.term().describe();
        EXPECT_TRUE(c.answer("F\r", files_prompt)) << c.term().describe();
        return c;
    }

    ScratchDir caller_side_;
};

}  // namespace

// The SysOp lists the Reading Room, tags the first and the third file on the
// listing's bar, sees them queued, and downloads them with Now: the node
// writes the download list and runs the board's sz wrapper, and rz on the
// caller's side receives both files byte for byte. The queue is gone after.
TEST_F(FilesTest, TaggedBatchIsDownloadedWithZmodem)
{
    show_every_column();
    Caller c = sysop_at_files();
    Terminal& t = c.term();
    ASSERT_TRUE(c.answer("L\r", file_bar)) << t.describe();
    EXPECT_TRUE(t.wait_for_text("A WELCOME.TXT")) << t.describe();
    EXPECT_TRUE(t.wait_for_text("C RAVEN.TXT")) << t.describe();
    ASSERT_TRUE(c.answer("T", "Tag which file:") && c.answer("a\r", file_bar)) << t.describe();
    ASSERT_TRUE(c.answer("T", "Tag which file:") && c.answer("c\r", file_bar)) << t.describe();
    ASSERT_TRUE(c.answer("Q", pause_prompt) && c.answer("x", files_prompt)) << t.describe();

    ASSERT_TRUE(c.answer("B\r", pause_prompt)) << t.describe();
    EXPECT_TRUE(t.wait_for_text("1  WELCOME.TXT")) << t.describe();
    EXPECT_TRUE(t.wait_for_text("2  RAVEN.TXT")) << t.describe();
    ASSERT_TRUE(c.answer("x", files_prompt));
    ASSERT_TRUE(fs::exists(board().file("work/batch.1")));

    ASSERT_TRUE(c.answer("D\r", "Download Option")) << t.describe();
    const std::size_t mark = t.output().size();
    const std::size_t pauses = c.count(pause_prompt);
    t.send("N");
    ASSERT_TRUE(t.wait_for_bytes(zrqinit, mark, transfer_timeout)) << t.describe();
    EXPECT_EQ(t.hand_over({"rz", "--binary"}, caller_side_.path(), transfer_timeout), 0);
    ASSERT_TRUE(c.wait_for_count(pause_prompt, pauses + 1, transfer_timeout)) << t.describe();

    for (const char* name : {"WELCOME.TXT", "RAVEN.TXT"}) {
        std::string sent = read_file(board().file(std::string("files/reading/") + name));
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(read_file(caller_side_.path() + "/" + name), sent) << name;
    }
    EXPECT_FALSE(fs::exists(caller_side_.path() + "/ZMODEM.TXT")) << "only what was tagged";
    EXPECT_EQ(read_file(board().file("work/download.1")),
              board().file("files/reading/WELCOME.TXT") + "\n" + board().file("files/reading/RAVEN.TXT") + "\n");
    EXPECT_FALSE(fs::exists(board().file("work/batch.1"))) << "a transfer empties the queue";
    ASSERT_TRUE(c.answer("x", files_prompt)) << t.describe();
}

// The SysOp steps to Shared Files and uploads a file with sz from the
// caller's side: rz runs in the area's directory, the file lands there byte
// for byte, the description typed after the transfer is recorded and the
// listing shows the file. Names with a path or an option in them are refused
// before any program runs.
TEST_F(FilesTest, UploadLandsInTheAreaAndIsListed)
{
    show_every_column();
    // Binary content of every byte value, over 2 KB (smaller files are not
    // recorded).
    std::string bytes;
    for (int i = 0; i < 5000; ++i)
        bytes += static_cast<char>((i * 7) & 0xff);
    std::ofstream(caller_side_.path() + "/notes.dat", std::ios::binary) << bytes;

    Caller c = sysop_at_files();
    Terminal& t = c.term();
    ASSERT_TRUE(c.answer("]\r", pause_prompt) && c.answer("x", files_prompt)) << t.describe();

    for (const char* name : {"../../DOOR.BAT", "-rf"}) {
        ASSERT_TRUE(c.answer("U\r", "File name to upload:")) << t.describe();
        ASSERT_TRUE(c.answer(std::string(name) + "\r", pause_prompt)) << t.describe();
        EXPECT_TRUE(t.wait_for_text("Invalid file name.")) << t.describe();
        EXPECT_EQ(c.plain().find("corv-rz"), std::string::npos) << "nothing ran";
        ASSERT_TRUE(c.answer("x", files_prompt));
    }

    ASSERT_TRUE(c.answer("U\r", "File name to upload:")) << t.describe();
    const std::size_t mark = t.output().size();
    const std::size_t descriptions = c.count("Description:");  // the area header has one too
    t.send("notes.dat\r");
    ASSERT_TRUE(t.wait_for_bytes(zrinit, mark, transfer_timeout)) << t.describe();
    // The caller's terminal program ends the session with "OO", as senders do.
    EXPECT_EQ(t.hand_over({"/bin/sh", "-c", "sz --binary notes.dat && printf OO"}, caller_side_.path(),
                          transfer_timeout),
              0);
    ASSERT_TRUE(c.wait_for_count("Description:", descriptions + 1, transfer_timeout)) << t.describe();
    ASSERT_TRUE(c.answer("Raven notes\r", pause_prompt)) << t.describe();

    EXPECT_EQ(read_file(board().file("files/shared/notes.dat")), bytes);
    EXPECT_FALSE(fs::exists(board().file("notes.dat"))) << "nothing lands in the node's directory";
    std::vector<FFILEREC> listed = file_list(board(), 2);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[1].FILENAME.view(), "notes.dat");
    EXPECT_EQ(listed[1].PATH.view(), board().file("files/shared/notes.dat"));
    EXPECT_EQ(listed[1].FROM.view(), "SysOp");
    EXPECT_EQ(listed[1].DESCRIPTION.view(), "Raven notes");
    EXPECT_EQ(+listed[1].FSIZE, 4);

    ASSERT_TRUE(c.answer("x", files_prompt));
    ASSERT_TRUE(c.answer("L\r", file_bar)) << t.describe();
    EXPECT_TRUE(t.wait_for_text("B notes.dat")) << t.describe();
    EXPECT_TRUE(t.wait_for_text("Raven notes")) << t.describe();
    ASSERT_TRUE(c.answer("Q", pause_prompt));
}
