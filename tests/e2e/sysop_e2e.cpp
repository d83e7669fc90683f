// The SysOp's tools on the sample board's SysOp menu: the blacklist and the
// day's node log, through the pty.
#include <ctime>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/records.h"
#include "tests/e2e/caller.h"
#include "tests/e2e/harness.h"

using namespace e2e;

namespace {

constexpr std::string_view sysop_prompt = "SysOp >";

class SysOpTools : public BoardTest {
protected:
    Caller start_at_sysop_menu()
    {
        Caller c = at_start_menu(start_node({}));
        EXPECT_TRUE(log_in(c, "SysOp", "Quill")) << c.term().describe();
        EXPECT_TRUE(c.answer("S\r", sysop_prompt)) << c.term().describe();
        return c;
    }
    std::string todays_log() const
    {
        std::time_t now = std::time(nullptr);
        std::tm t = *std::localtime(&now);
        return board().file("logs/" + std::to_string(t.tm_year + 1900) + (t.tm_mon + 1 < 10 ? "0" : "") +
                            std::to_string(t.tm_mon + 1) + std::to_string(t.tm_mday) + ".LOG");
    }
};

// Joe added twice gives two entries; removing joe (any case) clears both.
// The list refuses nobody: it is a record for the SysOp.
TEST_F(SysOpTools, BlacklistAddTwiceRemoveOnce)
{
    Caller c = start_at_sysop_menu();
    Terminal& t = c.term();
    for (const char* days : {"7", "30"}) {
        ASSERT_TRUE(c.answer("X\r", "Handle:")) << t.describe();
        ASSERT_TRUE(c.answer("Joe\r", "How Long (Days):")) << t.describe();
        ASSERT_TRUE(c.answer(std::string(days) + "\r", sysop_prompt)) << t.describe();
    }
    // No handle: nothing is written, and the SysOp is told so.
    ASSERT_TRUE(c.answer("X\r", "Handle:")) << t.describe();
    ASSERT_TRUE(c.answer("\r", "How Long (Days):")) << t.describe();
    ASSERT_TRUE(c.answer("5\r", "Nothing was added to the blacklist.")) << t.describe();
    std::size_t mark = c.mark();
    ASSERT_TRUE(c.answer("L\r", "Press a key")) << t.describe();
    std::string listed = c.since(mark);
    EXPECT_NE(listed.find("Joe Blacklisted by SysOp on"), std::string::npos) << listed;
    EXPECT_NE(listed.find("For 7 Days"), std::string::npos) << listed;
    EXPECT_NE(listed.find("For 30 Days"), std::string::npos) << listed;
    ASSERT_TRUE(c.answer("x", sysop_prompt)) << t.describe();
    std::vector<BLACKLISTREC> recs = read_records<BLACKLISTREC>(board().file("BLACKLST.DAT"));
    ASSERT_EQ(recs.size(), 2u);

    ASSERT_TRUE(c.answer("R\r", "User to remove:")) << t.describe();
    ASSERT_TRUE(c.answer("joe\r", sysop_prompt)) << t.describe();
    mark = c.mark();
    ASSERT_TRUE(c.answer("L\r", "Press a key")) << t.describe();
    EXPECT_EQ(c.since(mark).find("Blacklisted"), std::string::npos) << c.since(mark);
    for (const BLACKLISTREC& r : read_records<BLACKLISTREC>(board().file("BLACKLST.DAT")))
        EXPECT_TRUE(r.HANDLE.empty());
    std::string log = node_logs(board());
    EXPECT_EQ(count_of(log, "Blacklisting: Joe for "), 2u) << log;
    EXPECT_EQ(count_of(log, "Blacklisting: "), 2u) << "the empty handle was logged: " << log;
    EXPECT_EQ(count_of(log, "Removed from Blacklist: joe"), 2u) << log;
}

// The node log holds what callers typed: the viewer shows its colours, and a
// handle full of codes as text (nothing cleared, no file included).
TEST_F(SysOpTools, LogViewerShowsCallersCodesAsText)
{
    Caller c = start_at_sysop_menu();
    Terminal& t = c.term();
    std::ofstream(todays_log(), std::ios::app) << "|08[|09x|08] |15*** Bad|CLguy|ECz|%%../users.lst Logged in. ***|07\n";
    ASSERT_TRUE(c.answer("V\r", "Press a key")) << t.describe();
    std::string screen = t.screen_text();
    EXPECT_NE(screen.find("*** Bad|CLguy|ECz|%%../users.lst Logged in. ***"), std::string::npos) << t.describe();
    EXPECT_NE(screen.find("Reading System log."), std::string::npos) << t.describe();
    EXPECT_EQ(screen.find("!Corvantis:PRO!"), std::string::npos) << "the users list was included";
}

// A long log is shown 21 lines at a time; No at "More:" stops there. D asks
// first, and deletes the day's log only on Yes.
TEST_F(SysOpTools, LogViewerPagesAndTheLogIsDeletedOnlyWhenConfirmed)
{
    Caller c = start_at_sysop_menu();
    Terminal& t = c.term();
    {
        std::ofstream log(todays_log(), std::ios::app);
        for (int i = 1; i <= 40; ++i)
            log << "|03Filler line " << i << "|07\n";
    }
    std::size_t mark = c.mark();
    ASSERT_TRUE(c.answer("V\r", "More:")) << t.describe();
    ASSERT_TRUE(c.answer("N", "Press a key")) << t.describe();
    const std::string shown = c.since(mark);
    EXPECT_EQ(count_of(shown, "More:"), 1u) << shown;
    EXPECT_EQ(shown.find("Filler line 40"), std::string::npos) << "the viewer went on past No";
    ASSERT_TRUE(c.answer("x", sysop_prompt)) << t.describe();

    ASSERT_TRUE(c.answer("D\r", "Delete Syslog:")) << t.describe();
    ASSERT_TRUE(c.answer("N", sysop_prompt)) << t.describe();
    EXPECT_NE(read_file(todays_log()).find("Filler line 40"), std::string::npos) << "No kept the log";
    ASSERT_TRUE(c.answer("D\r", "Delete Syslog:")) << t.describe();
    ASSERT_TRUE(c.answer("Y", sysop_prompt)) << t.describe();
    EXPECT_EQ(read_file(todays_log()).find("Filler line"), std::string::npos) << "the day's log is gone";
}

}  // namespace

// The board tool prints a day's log on a terminal in the colours its codes
// name; the caller's codes in it stay text. (Piped, the log is plain text:
// the board tool's own tests read it so.)
TEST_F(SysOpTools, BoardToolPrintsTheLogInItsColours)
{
    std::ofstream(todays_log(), std::ios::app) << "|08[|09x|08] |15Bad|CLguy|07 logged in.\n";
    Terminal t(program_path("corvcfg"), {"-d", board().dir(), "log"}, board().dir());
    ASSERT_TRUE(t.started());
    ASSERT_EQ(t.wait_for_exit(), 0) << t.describe();
    int row = 0;
    for (int r = 1; r <= t.rows() && !row; ++r)
        if (t.row_text(r).rfind("[x] Bad|CLguy logged in.", 0) == 0)
            row = r;
    ASSERT_NE(row, 0) << t.describe();
    EXPECT_EQ(t.fg(1, row), 8);
    EXPECT_EQ(t.fg(2, row), 9);
    EXPECT_EQ(t.fg(5, row), 15);
    EXPECT_EQ(t.fg(16, row), 7);
}
