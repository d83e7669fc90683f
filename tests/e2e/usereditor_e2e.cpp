// The user editor and the making of users by hand, through the pty: the
// sample board's SysOp menu, and the board tool asking a password on the
// terminal.
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/records.h"
#include "tests/e2e/caller.h"
#include "tests/e2e/harness.h"

using namespace e2e;

namespace {

constexpr std::string_view sysop_prompt = "SysOp >";
constexpr std::string_view editor_prompt = "Edit User (N/New Users - ?/List):";
const std::string clear_field = "\x19";  // Ctrl-Y empties a field

class UserEditorE2E : public BoardTest {
protected:
    // Runs the board tool on the board; its exit code.
    int corvcfg(const std::vector<std::string>& args)
    {
        std::vector<std::string> all = {"-d", board().dir()};
        all.insert(all.end(), args.begin(), args.end());
        Terminal t(program_path("corvcfg"), all, board().dir());
        return t.wait_for_exit();
    }
    // The users list as a board that has had callers: the tool makes it as a
    // node would, then the callers' records follow (each node rebuilds the
    // index from the list at start-up).
    void with_callers(const std::vector<std::pair<std::string, int>>& callers)
    {
        ASSERT_EQ(corvcfg({"users", "list"}), 0);
        std::string bytes = read_file(board().file("data/users.lst"));
        for (const auto& [handle, level] : callers) {
            USERREC u{};
            u.USERVERSION = 65;
            u.HANDLE = handle;
            u.PASSWORD[0] = "pw" + handle;
            u.LVL = static_cast<std::int16_t>(level);
            u.XLVL = u.LVL;
            u.REGULARCOLOR = 7;
            u.CMDCOLOR = 15;
            bytes.append(reinterpret_cast<const char*>(&u), sizeof u);
        }
        std::ofstream(board().file("data/users.lst"), std::ios::binary) << bytes;
    }
    std::vector<USERREC> users() { return read_records<USERREC>(board().file("data/users.lst")); }

    Caller sysop_at_sysop_menu()
    {
        Caller c = at_start_menu(start_node({"-ANSI"}));
        EXPECT_TRUE(log_in(c, "SysOp", "Quill")) << c.term().describe();
        EXPECT_TRUE(c.answer("S\r", sysop_prompt)) << c.term().describe();
        return c;
    }
};

// Users are found by number, by handle and by the start of a handle; an
// edit saved is in the list.
TEST_F(UserEditorE2E, FindEditAndSave)
{
    with_callers({{"Wren", 10}, {"Robin", 0}, {"Rook", 10}});
    Caller c = sysop_at_sysop_menu();
    Terminal& t = c.term();
    ASSERT_TRUE(c.answer("U\r", editor_prompt)) << t.describe();
    ASSERT_TRUE(c.answer("3\r", "User #3")) << t.describe();
    EXPECT_TRUE(t.wait_for_text("Robin")) << t.describe();
    EXPECT_NE(t.screen_text().find("********"), std::string::npos) << "the password is masked\n" << t.describe();
    EXPECT_EQ(t.screen_text().find("pwRobin"), std::string::npos) << t.describe();
    ASSERT_TRUE(c.answer("Q", editor_prompt)) << t.describe();
    ASSERT_TRUE(c.answer("wREN\r", "User #2")) << t.describe();
    ASSERT_TRUE(c.answer("Q", editor_prompt)) << t.describe();

    // "ro*" offers Robin and Rook in turn; Robin is raised to level 10.
    ASSERT_TRUE(c.answer("ro*\r", "Edit Robin:")) << t.describe();
    ASSERT_TRUE(c.answer("Y", "User #3")) << t.describe();
    ASSERT_TRUE(c.answer("M" + clear_field + "10\rQ", "Save Changes:")) << t.describe();
    ASSERT_TRUE(c.answer("Y", "Edit Rook:")) << t.describe();
    EXPECT_EQ(c.count("Continuing with the scan..."), 1u);
    ASSERT_TRUE(c.answer("N", editor_prompt)) << t.describe();
    ASSERT_TRUE(c.answer("\r", sysop_prompt)) << t.describe();
    EXPECT_EQ(+users()[3].LVL, 10);
    EXPECT_EQ(users()[3].HANDLE.str(), "Robin");
    EXPECT_NE(node_logs(board()).find("Changes Saved to: Robin"), std::string::npos);
}

// C makes an account at level 0; the editor validates it; the new user then
// logs in with the password typed (masked) for him.
TEST_F(UserEditorE2E, CreateValidateAndLogIn)
{
    {
        Caller c = sysop_at_sysop_menu();
        Terminal& t = c.term();
        ASSERT_TRUE(c.answer("C\r", "Users Handle:")) << t.describe();
        ASSERT_TRUE(c.answer("Finch\r", "Finch, is this correct:")) << t.describe();
        ASSERT_TRUE(c.answer("Y", "Choose a password")) << t.describe();
        ASSERT_TRUE(c.answer("Chirp9\r", "Your real name")) << t.describe();
        EXPECT_EQ(t.screen_text().find("Chirp9"), std::string::npos) << t.describe();
        ASSERT_TRUE(c.answer("Fin Chaffinch\r", "Birth date")) << t.describe();
        ASSERT_TRUE(c.answer("05/06/91\r", "Gender (M/F):")) << t.describe();
        ASSERT_TRUE(c.answer("m\r", "Phone number")) << t.describe();
        ASSERT_TRUE(c.answer("5550101\r", "Screen length")) << t.describe();
        ASSERT_TRUE(c.answer("24\r", "User Note:")) << t.describe();
        ASSERT_TRUE(c.answer("made by hand\r", "Press a key")) << t.describe();
        EXPECT_TRUE(t.wait_for_text("Don't forget to validate Finch")) << t.describe();
        ASSERT_TRUE(c.answer("x", sysop_prompt)) << t.describe();
        std::vector<USERREC> all = users();
        ASSERT_EQ(all.size(), 3u);
        EXPECT_EQ(all[2].HANDLE.str(), "Finch");
        EXPECT_EQ(+all[2].LVL, 0);

        ASSERT_TRUE(c.answer("U\r", editor_prompt)) << t.describe();
        ASSERT_TRUE(c.answer("finch\r", "User #2")) << t.describe();
        ASSERT_TRUE(c.answer("M" + clear_field + "10\rQ", "Save Changes:")) << t.describe();
        ASSERT_TRUE(c.answer("Y", editor_prompt)) << t.describe();
        ASSERT_TRUE(c.answer("\r", sysop_prompt)) << t.describe();
    }
    Caller c(start_node({"-ANSI"}));
    ASSERT_TRUE(c.wait_for_count(start_prompt, 1)) << c.term().describe();
    EXPECT_TRUE(log_in(c, "Finch", "Chirp9")) << c.term().describe();
}

// Below SYSOPLVL the editor lets a user edit only callers below his own
// level, and gives no level of his own or above; global changes and
// deleting are the SysOp's alone.
TEST_F(UserEditorE2E, CoSysOpLimits)
{
    with_callers({{"Robin", 0}, {"Heron", 600}});
    ASSERT_EQ(corvcfg({"config", "set", "SYSOPLVL", "1000"}), 0);  // the SysOp account (501) is now below it
    Caller c = sysop_at_sysop_menu();
    Terminal& t = c.term();
    ASSERT_TRUE(c.answer("U\r", editor_prompt)) << t.describe();
    ASSERT_TRUE(c.answer("heron\r", editor_prompt)) << t.describe();
    EXPECT_EQ(c.count("Heron is at or above your own level"), 1u) << t.describe();
    ASSERT_TRUE(c.answer("robin\r", "User #2")) << t.describe();
    ASSERT_TRUE(c.answer("M" + clear_field + "501\r", "A level at or above your own")) << t.describe();
    ASSERT_TRUE(c.answer(".", "Only the SysOp changes every user")) << t.describe();
    ASSERT_TRUE(c.answer("D", "Only the SysOp deletes users")) << t.describe();
    ASSERT_TRUE(c.answer("M" + clear_field + "500\rQ", "Save Changes:")) << t.describe();
    ASSERT_TRUE(c.answer("Y", editor_prompt)) << t.describe();
    ASSERT_TRUE(c.answer("\r", sysop_prompt)) << t.describe();
    std::vector<USERREC> all = users();
    EXPECT_EQ(+all[2].LVL, 500);
    EXPECT_EQ(all[2].HANDLE.str(), "Robin");
    EXPECT_EQ(+all[3].LVL, 600);
}

// A global change reaches every user; deleting with the blacklist frees the
// slot and records the handle in the board's blacklist.
TEST_F(UserEditorE2E, GlobalChangeAndDeleteWithBlacklist)
{
    with_callers({{"Robin", 10}, {"Rook", 10}});
    Caller c = sysop_at_sysop_menu();
    Terminal& t = c.term();
    ASSERT_TRUE(c.answer("U\r", editor_prompt)) << t.describe();
    ASSERT_TRUE(c.answer("robin\r", "User #2")) << t.describe();
    ASSERT_TRUE(c.answer(".", "Item to change:")) << t.describe();
    ASSERT_TRUE(c.answer("Z", "Value Of Item:")) << t.describe();
    ASSERT_TRUE(c.answer("77\r", "Done!")) << t.describe();
    ASSERT_TRUE(c.answer("D", "Delete user:")) << t.describe();
    ASSERT_TRUE(c.answer("Y", "Add to Blacklist")) << t.describe();
    ASSERT_TRUE(c.answer("Y", "How Long (Days):")) << t.describe();
    ASSERT_TRUE(c.answer("14\r", editor_prompt)) << t.describe();
    ASSERT_TRUE(c.answer("\r", sysop_prompt)) << t.describe();

    // The SysOp's own record had the change too: the save at the menu's
    // start did not put his old time limit back.
    std::vector<USERREC> all = users();
    ASSERT_EQ(all.size(), 4u);
    EXPECT_TRUE(all[2].HANDLE.empty());
    EXPECT_EQ(+all[1].TIMELIMIT, 77);
    EXPECT_EQ(+all[3].TIMELIMIT, 77);
    std::vector<BLACKLISTREC> bl = read_records<BLACKLISTREC>(board().file("BLACKLST.DAT"));
    ASSERT_EQ(bl.size(), 1u);
    EXPECT_EQ(bl[0].HANDLE.str(), "Robin");
    EXPECT_EQ(bl[0].BYWHO.str(), "SysOp");
    EXPECT_EQ(+bl[0].HOWLONG, 14);

    // The list ("?") shows who is left.
    ASSERT_TRUE(c.answer("U\r", editor_prompt)) << t.describe();
    std::size_t mark = c.mark();
    ASSERT_TRUE(c.answer("?\r", "Range")) << t.describe();
    ASSERT_TRUE(c.answer("\r", editor_prompt)) << t.describe();
    std::string listed = c.since(mark);
    EXPECT_NE(listed.find("3 Rook"), std::string::npos) << listed;
    EXPECT_EQ(listed.find("Robin"), std::string::npos) << listed;
}

// The board tool asks a new password on the terminal with echo off; the
// terminal's mode is as before afterwards, and the SysOp logs in with it.
TEST_F(UserEditorE2E, BoardToolAsksThePasswordMasked)
{
    {
        Terminal t(program_path("corvcfg"), {"-d", board().dir(), "users", "set", "sysop", "--password"},
                   board().dir());
        ASSERT_TRUE(t.wait_for_text("New password:")) << t.describe();
        t.send("Hidden42\r");
        ASSERT_TRUE(t.wait_for_text("Type it again:")) << t.describe();
        t.send("Hidden42\r");
        EXPECT_EQ(t.wait_for_exit(), 0) << t.describe();
        EXPECT_EQ(t.screen_text().find("Hidden42"), std::string::npos) << t.describe();
        EXPECT_EQ(t.terminal_mode_changes(), "");
    }
    Caller c(start_node({"-ANSI"}));
    ASSERT_TRUE(c.wait_for_count(start_prompt, 1)) << c.term().describe();
    EXPECT_TRUE(log_in(c, "SysOp", "Hidden42")) << c.term().describe();
}

}  // namespace
