// The board tool's accounts, through the real program: users list, show,
// set and delete.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/records.h"
#include "tests/unit/board_fixture.h"
#include "tests/unit/file_helpers.h"

namespace {

using HandleRec = CStr<25>;

class CorvcfgUsers : public BoardTest {
protected:
    // corvcfg -d BOARD args, with `input` on its standard input and no
    // controlling terminal (as from cron or a pipe), output and errors
    // together.
    ProcessResult tool(const std::vector<std::string>& args, const std::string& input = "")
    {
        std::vector<std::string> all = {"-d", board()};
        all.insert(all.end(), args.begin(), args.end());
        RunSetting how;
        how.input = &input;
        how.own_session = true;  // no /dev/tty to ask on
        return run_with(bin_path("corvcfg"), all, how);
    }
    std::vector<USERREC> users() const
    {
        std::string bytes = slurp(file("data/users.lst"));
        std::vector<USERREC> v(bytes.size() / sizeof(USERREC));
        std::memcpy(v.data(), bytes.data(), v.size() * sizeof(USERREC));
        return v;
    }
    std::vector<std::string> index() const
    {
        std::string bytes = slurp(file("data/users.ndx"));
        std::vector<std::string> v;
        for (std::size_t at = 0; at + sizeof(HandleRec) <= bytes.size(); at += sizeof(HandleRec)) {
            HandleRec h;
            std::memcpy(&h, bytes.data() + at, sizeof h);
            v.push_back(h.str());
        }
        return v;
    }
    // The list with users 2 (Wren, level 0) and 3 (Robin, level 0) added, as
    // two callers applying would leave it.
    void two_callers()
    {
        ASSERT_EQ(tool({"users", "list"}).code, 0);  // makes the list
        std::string bytes = slurp(file("data/users.lst"));
        for (const char* h : {"Wren", "Robin"}) {
            USERREC u{};
            u.USERVERSION = 65;
            u.HANDLE = h;
            u.PASSWORD[0] = "old";
            bytes.append(reinterpret_cast<const char*>(&u), sizeof u);
        }
        put(file("data/users.lst"), bytes);
        std::string ndx = slurp(file("data/users.ndx"));
        for (const char* h : {"Wren", "Robin"}) {
            HandleRec r;
            r = h;
            ndx.append(reinterpret_cast<const char*>(&r), sizeof r);
        }
        put(file("data/users.ndx"), ndx);
    }
};

// A board no node has run on gets its list as a node would make it; list and
// show find users by number and by handle (any case) and never show the
// password.
TEST_F(CorvcfgUsers, ListAndShow)
{
    ProcessResult r = tool({"users", "list"});
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_TRUE(has(r.out, "SysOp")) << r.out;
    ASSERT_EQ(users().size(), 2u);
    EXPECT_EQ(index(), (std::vector<std::string>{"!Corvantis:PRO!", "SysOp"}));

    two_callers();
    r = tool({"users", "list"});
    EXPECT_TRUE(has(r.out, "2    Wren")) << r.out;
    EXPECT_TRUE(has(r.out, "3    Robin")) << r.out;
    for (const char* who : {"2", "wren", "WREN"}) {
        r = tool({"users", "show", who});
        ASSERT_EQ(r.code, 0) << who << r.out;
        EXPECT_TRUE(has(r.out, "Handle          Wren\n")) << r.out;
        EXPECT_TRUE(has(r.out, "Password        (set)\n"));
        EXPECT_TRUE(has(r.out, "(not validated)"));
        EXPECT_FALSE(has(r.out, "old"));
    }
    for (const char* who : {"4", "0", "Nobody", "!Corvantis:PRO!"}) {
        r = tool({"users", "show", who});
        EXPECT_EQ(r.code, 1) << who;
        EXPECT_TRUE(has(r.out, "no user")) << r.out;
    }
    r = tool({"users", "list", "--list", "elsewhere"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(has(r.out, "no users list 'elsewhere'")) << r.out;
}

// set changes exactly what it is given, in the list (and nowhere else).
TEST_F(CorvcfgUsers, SetLevelFlagsAndPassword)
{
    two_callers();
    ProcessResult r = tool({"users", "set", "wren", "--level", "10", "--file-level", "12", "--flags", "ca"});
    ASSERT_EQ(r.code, 0) << r.out;
    USERREC w = users()[2];
    EXPECT_EQ(+w.LVL, 10);
    EXPECT_EQ(+w.XLVL, 12);
    EXPECT_EQ(w.ACCESSFLAGS.str(), "AC");
    EXPECT_EQ(w.PASSWORD[0].str(), "old");
    EXPECT_EQ(+users()[3].LVL, 0) << "Robin was touched";

    ASSERT_EQ(tool({"users", "set", "2", "--flags", "+Yb"}).code, 0);
    EXPECT_EQ(users()[2].ACCESSFLAGS.str(), "ABCY");
    ASSERT_EQ(tool({"users", "set", "2", "--flags", "-ay"}).code, 0);
    EXPECT_EQ(users()[2].ACCESSFLAGS.str(), "BC");

    r = tool({"users", "set", "wren", "--password-stdin"}, "Nest2Egg\n");
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(users()[2].PASSWORD[0].str(), "Nest2Egg");
    EXPECT_FALSE(has(r.out, "Nest2Egg"));

    // Refused whole: nothing of the command is written.
    std::string before = slurp(file("data/users.lst"));
    struct Case {
        std::vector<std::string> args;
        std::string input, says;
    };
    const Case refused[] = {
        {{"users", "set", "wren", "--password", "--level", "50"}, "", "no terminal"},
        {{"users", "set", "wren", "--password-stdin"}, "abc\n", "4 to 10 characters"},
        {{"users", "set", "wren", "--password-stdin"}, "ElevenChars\n", "4 to 10 characters"},
        {{"users", "set", "wren", "--password-stdin", "--level", "50"}, "", "no password"},
        {{"users", "set", "wren", "--flags", "AZ"}, "", "no access flag"},
        {{"users", "set", "wren", "--level", "40000"}, "", "-32767 to 32767"},
        {{"users", "set", "wren", "--level", "ten"}, "", "-32767 to 32767"},
        {{"users", "set", "wren", "Secret"}, "", "not an option"},
        {{"users", "set", "nobody", "--level", "5"}, "", "no user"},
    };
    for (const Case& c : refused) {
        r = tool(c.args, c.input);
        EXPECT_NE(r.code, 0) << c.says;
        EXPECT_TRUE(has(r.out, c.says)) << r.out;
    }
    EXPECT_EQ(slurp(file("data/users.lst")), before);
    EXPECT_TRUE(has(logs(), "corvcfg: Changes Saved to: Wren"));
}

// delete frees the slot in the list and the index, and with --blacklist
// adds the handle to the board's BLACKLST.DAT; without --yes and without a
// terminal to ask on it deletes nothing.
TEST_F(CorvcfgUsers, DeleteWithBlacklist)
{
    two_callers();
    std::string before = slurp(file("data/users.lst"));
    ProcessResult r = tool({"users", "delete", "wren"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(has(r.out, "--yes")) << r.out;
    EXPECT_EQ(slurp(file("data/users.lst")), before);

    r = tool({"users", "delete", "wren", "--yes", "--blacklist", "30"});
    ASSERT_EQ(r.code, 0) << r.out;
    std::vector<USERREC> all = users();
    ASSERT_EQ(all.size(), 4u);
    USERREC blank{};
    EXPECT_EQ(std::memcmp(&all[2], &blank, sizeof blank), 0) << "not an all-zero record";
    EXPECT_EQ(all[3].HANDLE.str(), "Robin");
    EXPECT_EQ(index()[2], "");
    std::string bl = slurp(file("BLACKLST.DAT"));
    ASSERT_EQ(bl.size(), sizeof(BLACKLISTREC));
    BLACKLISTREC b;
    std::memcpy(&b, bl.data(), sizeof b);
    EXPECT_EQ(b.HANDLE.str(), "Wren");
    EXPECT_EQ(b.BYWHO.str(), "SysOp");
    EXPECT_EQ(+b.HOWLONG, 30);
    EXPECT_TRUE(has(logs(), "Deleted user: Wren"));

    r = tool({"users", "delete", "wren", "--yes"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(has(r.out, "no user"));
}

}  // namespace
