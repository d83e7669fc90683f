// The users list and its index: creation, lookups, slots, saves, profiles,
// damaged files, and several nodes adding and saving at the same moment.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/cnfgrec.h"
#include "core/gensubs.h"
#include "core/recfile.h"
#include "core/startup.h"
#include "core/records.h"
#include "core/vars.h"
#include "tests/unit/board_fixture.h"
#include "tests/unit/temp_dir.h"
#include "menus/dispatch.h"
#include "users/commands.h"
#include "users/users.h"

namespace {

using HandleRec = CStr<25>;

USERREC user_named(const std::string& handle)
{
    USERREC u{};
    u.USERVERSION = 65;
    u.HANDLE = handle;
    u.REALNAME = "Real " + handle;
    u.LVL = 10;
    return u;
}

long file_size(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

std::string bytes_of(const std::string& path)
{
    std::string s;
    read_whole_file(path, s);
    return s;
}

// Packed record fields wider than a byte are compared as +field: gtest takes
// its arguments by reference, and a reference to such a field is misaligned.
class UsersTest : public ::testing::Test {
protected:
    // The session records (UREC and MYSTR blank; CNF from the set-up below).
    SessionRecords records_;

    void SetUp() override
    {
        setup_config_in(dir_.path());
        std::filesystem::create_directories(CNF->DATADIR.str());
        CNF->FULLSYSNAME = "The Rusty Anchor";
        UNUM = -1;
        CURUFILE = "users";
    }
    void TearDown() override
    {
        CLOSEUSERS();
        pin_clock(0);
    }

    std::string lst() const { return CNF->DATADIR.str() + "users.lst"; }
    std::string ndx() const { return CNF->DATADIR.str() + "users.ndx"; }

    std::vector<std::string> list_handles() const
    {
        RecordFile<USERREC> f(lst(), OpenMode::Read);
        std::vector<std::string> out;
        USERREC u;
        while (f.read(u))
            out.push_back(u.HANDLE.str());
        return out;
    }
    std::vector<std::string> index_handles() const
    {
        RecordFile<HandleRec> f(ndx(), OpenMode::Read);
        std::vector<std::string> out;
        HandleRec h;
        while (f.read(h))
            out.push_back(h.str());
        return out;
    }
    USERREC record(int n) const
    {
        RecordFile<USERREC> f(lst(), OpenMode::Read);
        USERREC u{};
        EXPECT_TRUE(f.read_at(n, u)) << "record " << n;
        return u;
    }
    // A list with the signature, the SysOp and users u2..u<last>.
    void list_with_users(int last)
    {
        INITUSERLIST("users");
        ASSERT_TRUE(OPENUSERS("users"));
        for (int n = 2; n <= last; ++n)
            ASSERT_EQ(ADDUSER(user_named("u" + std::to_string(n))), n);
        CLOSEUSERS();
    }

    TempDir dir_;
};

TEST_F(UsersTest, FreshListHasSignatureAndSysOp)
{
    pin_clock(933076800);  // 1999-07-27, noon UTC
    CNF->SYSOPPW = "Marlinspike";  // 11 characters: stored cut to 10
    CNF->FULLSYSNAME = "The Rusty Anchor Harbour Board";
    INITUSERLIST("users");

    EXPECT_EQ(file_size(lst()), 3440);
    EXPECT_EQ(file_size(ndx()), 52);
    EXPECT_EQ(index_handles(), (std::vector<std::string>{"!Corvantis:PRO!", "SysOp"}));

    USERREC sig = record(0);
    EXPECT_EQ(+sig.USERVERSION, 65);
    EXPECT_EQ(sig.HANDLE.str(), "!Corvantis:PRO!");
    EXPECT_EQ(sig.REALNAME.str(), "Ver:1.00x");
    EXPECT_EQ(sig.PASSWORD[0].size(), 10u);
    EXPECT_EQ(sig.PASSWORD[1].str(), "7/27/99");
    EXPECT_TRUE(sig.PASSWORD[2].empty());
    EXPECT_EQ(+sig.LVL, -1);
    EXPECT_EQ(+sig.XLVL, -1);
    EXPECT_EQ(+sig.TIMELEFT, -1);  // the rest as RESETUSER leaves it
    EXPECT_EQ(sig.PROMPTCOLOR, 0);
    EXPECT_EQ(sig.BOXCOLOR, 8);

    USERREC op = record(1);
    EXPECT_EQ(+op.USERVERSION, 0);
    EXPECT_EQ(op.HANDLE.str(), "SysOp");
    EXPECT_EQ(op.REALNAME.str(), "SysOp");
    EXPECT_EQ(op.PASSWORD[0].str(), "Marlinspik");
    EXPECT_EQ(op.SYSOPNOTE.str(), "Sys: The Rusty Anchor Har");
    EXPECT_EQ(op.USERNOTE.str(), op.SYSOPNOTE.str());
    EXPECT_EQ(op.PHONE[0].str(), "6766464925");
    EXPECT_EQ(+op.LVL, CNF->SYSOPLVL + 1);
    EXPECT_EQ(+op.XLVL, CNF->SYSOPLVL + 1);
    EXPECT_EQ(+op.TIMELEFT, 100);
    EXPECT_EQ(+op.TIMELIMIT, 100);
    EXPECT_EQ(op.ACCESSFLAGS.str(), "ABCDEFGHIJKLMNOPQRSTUVWXY");
    const std::uint8_t colours[] = {op.REGULARCOLOR, op.PROMPTCOLOR, op.STATCOLOR, op.INPUTCOLOR,
                                    op.CMDCOLOR,     op.MISCCOLOR,   op.INSIDECOLOR, op.BOXCOLOR};
    EXPECT_EQ(std::vector<std::uint8_t>(std::begin(colours), std::end(colours)),
              (std::vector<std::uint8_t>{7, 9, 11, 3, 15, 8, 9, 8}));
    EXPECT_EQ(op.MSGHEADER, 1);
    EXPECT_EQ(op.DEFPROTOCOL, 0);
    // File name, size, upload date and description in a listing.
    const bool columns[] = {op.FILELIST[0], op.FILELIST[1], op.FILELIST[2], op.FILELIST[3],
                            op.FILELIST[4], op.FILELIST[5], op.FILELIST[6], op.FILELIST[7]};
    EXPECT_EQ(std::vector<bool>(std::begin(columns), std::end(columns)),
              (std::vector<bool>{true, true, false, false, false, true, true, false}));
}

// The menu commands that set a level or the time left store into the
// session's record; TIMELEFT sits at an odd offset of the packed record, so
// the sanitizer build catches any store that goes through a misaligned
// pointer.
TEST_F(UsersTest, LevelAndTimeCommandsStoreTheirFields)
{
    const CommandTable tables[] = {users_commands()};
    set_command_tables(tables);
    struct Case {
        const char* code;
        const char* value;
        int lvl, xlvl, timeleft;
    };
    const Case cases[] = {
        {"!MLVL", "250", 250, 7, 9},
        {"!XLVL", "40", 250, 40, 9},
        {"!TIME", "77", 250, 40, 77},
        {"!time", "-5", 250, 40, -5},
    };
    UREC->LVL = 7;
    UREC->XLVL = 7;
    UREC->TIMELEFT = 9;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        COMMANDREC cmd{};
        cmd.COMM = c.code;
        cmd.PARAM1 = c.value;
        DISPATCH(cmd);
        EXPECT_EQ(+UREC->LVL, c.lvl);
        EXPECT_EQ(+UREC->XLVL, c.xlvl);
        EXPECT_EQ(+UREC->TIMELEFT, c.timeleft);
    }
}

TEST_F(UsersTest, InitKeepsAnExistingListAndHealsItsIndex)
{
    list_with_users(3);
    std::string before = bytes_of(lst());
    // A damaged index: wrong handle, and a torn record at the end.
    {
        RecordFile<HandleRec> f(ndx(), OpenMode::ReadWrite);
        HandleRec h{};
        h = "garbage";
        ASSERT_TRUE(f.write_at(2, h));
    }
    {
        FILE* f = std::fopen(ndx().c_str(), "ab");
        std::fputs("torn", f);
        std::fclose(f);
    }
    // Start-up of a node that was started with -U: the session's user number
    // must survive the list preparation.
    UNUM = 3;
    INITUSERLIST("users");
    EXPECT_EQ(UNUM, 3);
    EXPECT_EQ(bytes_of(lst()), before);
    EXPECT_EQ(index_handles(), list_handles());
    EXPECT_EQ(file_size(ndx()), 4 * 26);
}

TEST_F(UsersTest, FindUserAndHandleExists)
{
    list_with_users(3);
    ASSERT_TRUE(OPENUSERS("users"));
    EXPECT_EQ(FINDUSER("sysop"), 1);
    EXPECT_EQ(FINDUSER("U3"), 3);
    EXPECT_EQ(FINDUSER("nobody"), -1);
    EXPECT_EQ(FINDUSER(""), -1);
    // The signature is never a user, but its handle can never be taken.
    EXPECT_EQ(FINDUSER("!Corvantis:PRO!"), -1);
    EXPECT_TRUE(HANDLEEXISTS("!corvantis:pro!"));
    EXPECT_TRUE(HANDLEEXISTS("SYSOP"));
    EXPECT_FALSE(HANDLEEXISTS("u4"));
    EXPECT_EQ(LASTUSERNUMBER(), 3);
}

// Lists larger than one read block: the index is built and searched in blocks,
// and a handle in the last, partly filled block must be found.
TEST_F(UsersTest, LargeListIndexedAndSearchedAcrossBlocks)
{
    const int users = 4500;
    INITUSERLIST("users");
    {
        RecordFile<USERREC> f(lst(), OpenMode::ReadWrite);
        for (int n = 2; n <= users; ++n)
            ASSERT_TRUE(f.write_at(n, user_named("user" + std::to_string(n))));
    }
    REBUILDINDEX("users");
    std::vector<std::string> idx = index_handles();
    ASSERT_EQ(idx.size(), static_cast<std::size_t>(users + 1));
    EXPECT_EQ(idx, list_handles());

    ASSERT_TRUE(OPENUSERS("users"));
    for (int n : {2, 4095, 4096, 4097, users})
        EXPECT_EQ(FINDUSER("USER" + std::to_string(n)), n);
    EXPECT_EQ(FREESLOT(), users + 1);
}

TEST_F(UsersTest, FreedNumberIsReusedAndOnlyExistingRecordsAreFreed)
{
    list_with_users(6);
    ASSERT_TRUE(OPENUSERS("users"));
    std::string before = bytes_of(lst());
    DELETEUSER(0);   // the signature
    DELETEUSER(7);   // the append position
    DELETEUSER(99);
    DELETEUSER(-1);
    EXPECT_EQ(bytes_of(lst()), before);

    DELETEUSER(5);
    USERREC blank{};
    USERREC five = record(5);
    EXPECT_EQ(std::memcmp(&five, &blank, sizeof blank), 0);
    EXPECT_EQ(index_handles()[5], "");
    EXPECT_EQ(FINDUSER("u5"), -1);

    EXPECT_EQ(FREESLOT(), 5);
    EXPECT_EQ(ADDUSER(user_named("newcomer")), 5);
    EXPECT_EQ(ADDUSER(user_named("another")), 7);
    EXPECT_EQ(FINDUSER("newcomer"), 5);
    CLOSEUSERS();
    EXPECT_EQ(index_handles(), list_handles());
}

// A node that died between its two writes leaves an index naming a slot free
// that holds a user: that user must not be overwritten.
TEST_F(UsersTest, StaleIndexNeverHandsOutAUsedSlot)
{
    list_with_users(4);
    {
        RecordFile<HandleRec> f(ndx(), OpenMode::ReadWrite);
        HandleRec empty{};
        ASSERT_TRUE(f.write_at(3, empty));
    }
    ASSERT_TRUE(OPENUSERS("users"));
    EXPECT_EQ(ADDUSER(user_named("late")), 5);
    EXPECT_EQ(record(3).HANDLE.str(), "u3");
}

TEST_F(UsersTest, SaveWritesListAndIndexOnlyForRealUsers)
{
    list_with_users(3);
    std::string lst_before = bytes_of(lst()), ndx_before = bytes_of(ndx());
    USERREC changed = user_named("renamed");
    for (int n : {-1, 0}) {
        UNUM = static_cast<std::int16_t>(n);
        SAVEUSER(changed);
        EXPECT_EQ(bytes_of(lst()), lst_before) << "UNUM " << n;
        EXPECT_EQ(bytes_of(ndx()), ndx_before) << "UNUM " << n;
    }
    // Nobody logged in (a caller still at the password prompt): nothing.
    UNUM = 2;
    SAVEUSER(changed);
    EXPECT_EQ(bytes_of(lst()), lst_before);
    set_logged_in("users");
    UNUM = 2;
    SAVEUSER(changed);
    EXPECT_EQ(record(2).HANDLE.str(), "renamed");
    EXPECT_EQ(index_handles()[2], "renamed");

    ERASEUSER(3);
    EXPECT_TRUE(record(3).HANDLE.empty());
    EXPECT_EQ(index_handles(), list_handles());

    // A caller of a second, named list (as APPLY with a list name makes one)
    // is saved into that list at his number; the main list is not touched.
    INITUSERLIST("guests");
    ASSERT_TRUE(OPENUSERS("guests"));
    ASSERT_EQ(ADDUSER(user_named("visitor")), 2);
    CLOSEUSERS();
    lst_before = bytes_of(lst());
    set_logged_in("guests");
    UNUM = 2;
    SAVEUSER(user_named("visitor2"));
    EXPECT_EQ(bytes_of(lst()), lst_before);
    RecordFile<USERREC> guests(CNF->DATADIR.str() + "guests.lst", OpenMode::Read);
    USERREC g{};
    ASSERT_TRUE(guests.read_at(2, g));
    EXPECT_EQ(g.HANDLE.str(), "visitor2");
    set_logged_in("users");

    // WRITEUSERAT: 0 and numbers past the append position write nothing.
    ASSERT_TRUE(OPENUSERS("users"));
    lst_before = bytes_of(lst());
    WRITEUSERAT(changed, 0);
    WRITEUSERAT(changed, 5);
    EXPECT_EQ(bytes_of(lst()), lst_before);
    WRITEUSERAT(user_named("appended"), 4);
    CLOSEUSERS();
    EXPECT_EQ(list_handles().back(), "appended");
    EXPECT_EQ(index_handles(), list_handles());
}

TEST_F(UsersTest, SeekAndReadStayInsideTheList)
{
    list_with_users(3);
    ASSERT_TRUE(OPENUSERS("users"));
    SEEKUSER(2);
    for (int n : {0, -3, 5, 99})
        SEEKUSER(n);  // out of range: the position stays at 2
    USERREC u{};
    EXPECT_EQ(READUSER(u), 2);
    EXPECT_EQ(u.HANDLE.str(), "u2");

    SEEKUSER(1);
    EXPECT_EQ(READUSER(u), 1);

    // The append position is in range for SEEKUSER, but there is no record to read.
    SEEKUSER(4);
    USERREC untouched = user_named("kept");
    EXPECT_EQ(READUSER(untouched), -1);
    EXPECT_EQ(untouched.HANDLE.str(), "kept");
}

TEST_F(UsersTest, TornTailIsNotAUserAndIsOverwrittenWhole)
{
    list_with_users(2);
    std::string whole = bytes_of(lst());
    {
        FILE* f = std::fopen(lst().c_str(), "ab");
        std::fwrite(std::string(700, '\x55').data(), 1, 700, f);
        std::fclose(f);
    }
    REBUILDINDEX("users");
    EXPECT_EQ(file_size(ndx()), 3 * 26);

    ASSERT_TRUE(OPENUSERS("users"));
    EXPECT_EQ(LASTUSERNUMBER(), 2);
    EXPECT_EQ(ADDUSER(user_named("after")), 3);
    CLOSEUSERS();
    EXPECT_EQ(file_size(lst()), 4 * 1720);
    std::string now = bytes_of(lst());
    EXPECT_EQ(now.substr(0, whole.size()), whole);
    EXPECT_EQ(record(3).HANDLE.str(), "after");
    EXPECT_EQ(index_handles(), list_handles());
}

TEST_F(UsersTest, MissingFiles)
{
    EXPECT_FALSE(OPENUSERS("users"));  // nothing there
    REBUILDINDEX("users");              // no list: no index either
    EXPECT_FALSE(std::filesystem::exists(ndx()));

    INITUSERLIST("users");
    std::filesystem::remove(ndx());
    EXPECT_FALSE(OPENUSERS("users"));
    EXPECT_EQ(FINDUSER("sysop"), -1);
    EXPECT_EQ(ADDUSER(user_named("x")), -1);
    EXPECT_EQ(add_new_user("users", user_named("x")), -1);
    EXPECT_EQ(file_size(lst()), 3440);

    REBUILDINDEX("users");
    EXPECT_EQ(index_handles(), (std::vector<std::string>{"!Corvantis:PRO!", "SysOp"}));
    EXPECT_TRUE(OPENUSERS("users"));
}

TEST_F(UsersTest, AddNewUserRefusesTakenAndEmptyHandles)
{
    list_with_users(2);
    EXPECT_EQ(add_new_user("users", user_named("U2")), -1);
    EXPECT_EQ(add_new_user("users", user_named("!CORVANTIS:PRO!")), -1);
    EXPECT_EQ(add_new_user("users", user_named("")), -1);
    EXPECT_EQ(file_size(lst()), 3 * 1720);
    EXPECT_EQ(add_new_user("users", user_named("fresh")), 3);
    EXPECT_EQ(index_handles(), list_handles());
}

TEST(ValidHandle, PunctuationOnlyIsRefused)
{
    const struct {
        const char* handle;
        bool valid;
    } cases[] = {
        {"@@@", false}, {"a@b", true},   {" ", true},    {"", false},     {"!#$", false},
        {"!#$%&()*+=@^\"./:;<>?[]`{}~", false},          {"-", true},     {"~x~", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VALIDHANDLE(c.handle), c.valid) << '"' << c.handle << '"';
}

TEST_F(UsersTest, ApplyProfileCopiesTheProfileFields)
{
    PROFILEREC first{}, second{};
    first.ACLVL = 50;
    first.XFERLVL = 40;
    first.FPOINTS = 0x1234;  // only the low byte fits
    first.ACFLAGS = "ABZ";
    first.USERNOTE = "Validated";
    first.EXPDATE = 123456;
    first.UDR = 3;
    first.UDKR = 4;
    first.PCR = 5;
    first.TIMELIMIT = 90;
    second.ACLVL = 99;
    {
        RecordFile<PROFILEREC> f(CNF->DATADIR.str() + "profiles.dat", OpenMode::Create);
        ASSERT_TRUE(f.append(first));
        ASSERT_TRUE(f.append(second));
    }
    USERREC u = user_named("caller");
    APPLYPROFILE(u, 0);
    EXPECT_EQ(+u.LVL, 50);
    EXPECT_EQ(+u.XLVL, 40);
    EXPECT_EQ(u.FILEPTS, 0x34);
    EXPECT_EQ(u.ACCESSFLAGS.str(), "ABZ");
    EXPECT_EQ(u.USERNOTE.str(), "Validated");
    EXPECT_EQ(+u.EXPDATE, 123456);
    EXPECT_EQ(+u.UP_DOWN_RATIO, 3);
    EXPECT_EQ(+u.UP_DOWN_K_RATIO, 4);
    EXPECT_EQ(+u.PCR, 5);
    EXPECT_EQ(+u.TIMELIMIT, 90);
    EXPECT_EQ(u.HANDLE.str(), "caller");

    USERREC before = u;
    APPLYPROFILE(u, 2);
    APPLYPROFILE(u, -1);
    EXPECT_EQ(std::memcmp(&u, &before, sizeof u), 0);
    APPLYPROFILE(u, 1);
    EXPECT_EQ(+u.LVL, 99);
}

TEST_F(UsersTest, ResetFixPrefsAndSysOpTest)
{
    std::memset(UREC, 0x5a, sizeof *UREC);
    UNUM = 7;
    RESETUSER();
    EXPECT_EQ(UNUM, -1);
    EXPECT_TRUE(UREC->HANDLE.empty());
    EXPECT_TRUE(UREC->PASSWORD[0].empty());
    EXPECT_EQ(+UREC->LVL, 0);
    EXPECT_EQ(+UREC->TIMELEFT, -1);
    EXPECT_EQ(UREC->PROMPTCOLOR, 0);
    EXPECT_EQ(UREC->REGULARCOLOR, 7);
    EXPECT_EQ(UREC->STATCOLOR, 11);
    EXPECT_EQ(UREC->INPUTCOLOR, 3);
    EXPECT_EQ(UREC->CMDCOLOR, 15);
    EXPECT_EQ(UREC->MISCCOLOR, 8);
    EXPECT_EQ(UREC->INSIDECOLOR, 9);
    EXPECT_EQ(UREC->BOXCOLOR, 8);
    EXPECT_EQ(UREC->PAD[508], 0);

    const struct {
        std::uint8_t in, out;
    } prefs[] = {{0, 0}, {4, 4}, {5, 1}, {255, 1}};
    for (const auto& p : prefs) {
        UREC->MSGHEADER = p.in;
        UREC->DEFPROTOCOL = p.in;
        FIXUSERPREFS();
        EXPECT_EQ(UREC->MSGHEADER, p.out) << int(p.in);
        EXPECT_EQ(UREC->DEFPROTOCOL, p.out) << int(p.in);
    }

    UREC->LVL = CNF->SYSOPLVL;
    EXPECT_TRUE(ISSYSOP());
    UREC->LVL = static_cast<std::int16_t>(CNF->SYSOPLVL - 1);
    EXPECT_FALSE(ISSYSOP());
}

// Nodes are processes: children of this test add users to one list at the
// same moment. Every caller must get his own number, nobody may be lost, and
// the index must stay the list's twin.
TEST_F(UsersTest, NodesAddingAtOnceGetDistinctNumbers)
{
    INITUSERLIST("users");
    const int procs = 4, each = 25;
    int fds[2], go[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(pipe(go), 0);
    std::vector<pid_t> kids;
    for (int p = 0; p < procs; ++p) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(fds[0]);
            close(go[1]);
            char c;
            (void)!read(go[0], &c, 1);  // all start together when the parent closes the pipe
            int failed = 0;
            for (int i = 0; i < each; ++i) {
                int got[3] = {p, i, add_new_user("users", user_named("n" + std::to_string(p) + "u" + std::to_string(i)))};
                if (write(fds[1], got, sizeof got) != sizeof got)
                    failed = 1;
                if (i == each / 2) {
                    // Every node tries the same handle once: only one may win.
                    int c[3] = {p, -1, add_new_user("users", user_named("Contested"))};
                    if (write(fds[1], c, sizeof c) != sizeof c)
                        failed = 1;
                }
            }
            _exit(failed);
        }
        kids.push_back(pid);
    }
    close(go[0]);
    close(go[1]);
    close(fds[1]);
    std::vector<std::array<int, 3>> results;
    int rec[3];
    while (read(fds[0], rec, sizeof rec) == sizeof rec)
        results.push_back({rec[0], rec[1], rec[2]});
    close(fds[0]);
    for (pid_t pid : kids) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    std::vector<std::string> handles = list_handles();
    ASSERT_EQ(results.size(), static_cast<std::size_t>(procs * (each + 1)));
    std::set<int> numbers;
    int contested_wins = 0;
    for (const auto& r : results) {
        if (r[1] < 0) {
            if (r[2] != -1) {
                ++contested_wins;
                numbers.insert(r[2]);
            }
            continue;
        }
        std::string h = "n" + std::to_string(r[0]) + "u" + std::to_string(r[1]);
        ASSERT_GT(r[2], 1) << h;
        ASSERT_LT(r[2], static_cast<int>(handles.size())) << h;
        EXPECT_EQ(handles[static_cast<std::size_t>(r[2])], h);
        EXPECT_TRUE(numbers.insert(r[2]).second) << "number " << r[2] << " given twice";
    }
    EXPECT_EQ(contested_wins, 1);
    EXPECT_EQ(handles.size(), static_cast<std::size_t>(2 + procs * each + 1));
    std::map<std::string, int> seen;
    for (const auto& h : handles)
        ++seen[h];
    for (int p = 0; p < procs; ++p)
        for (int i = 0; i < each; ++i)
            EXPECT_EQ(seen["n" + std::to_string(p) + "u" + std::to_string(i)], 1);
    EXPECT_EQ(seen["Contested"], 1);
    EXPECT_EQ(index_handles(), handles);
}

// Every writer waits for the list's lock: while another node holds it the
// files stay as they are, and the write lands once it is released.
TEST_F(UsersTest, WritersWaitForAnotherNodesLock)
{
    const struct {
        const char* what;
        void (*op)();
    } writers[] = {
        {"add_new_user", [] { add_new_user("users", user_named("waiter")); }},
        {"ADDUSER", [] { if (OPENUSERS("users")) ADDUSER(user_named("waiter")); }},
        {"SAVEUSER", [] { set_logged_in("users"); UNUM = 2; SAVEUSER(user_named("waiter")); }},
        {"DELETEUSER", [] { if (OPENUSERS("users")) DELETEUSER(2); }},
        {"REBUILDINDEX", [] { REBUILDINDEX("users"); }},
    };
    for (const auto& w : writers) {
        std::filesystem::remove(lst());
        std::filesystem::remove(ndx());
        list_with_users(2);
        {
            // Something for REBUILDINDEX to mend.
            RecordFile<HandleRec> f(ndx(), OpenMode::ReadWrite);
            HandleRec h{};
            h = "stale";
            ASSERT_TRUE(f.write_at(1, h));
        }
        const std::string before = bytes_of(lst()) + bytes_of(ndx());
        RecordFile<USERREC> held(lst(), OpenMode::ReadWrite);
        ASSERT_TRUE(held.lock_exclusive());
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            w.op();
            _exit(0);
        }
        usleep(100 * 1000);
        int status = 0;
        EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0) << w.what << " did not wait for the lock";
        EXPECT_EQ(bytes_of(lst()) + bytes_of(ndx()), before) << w.what << " wrote under another node's lock";
        held.unlock();
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_NE(bytes_of(lst()) + bytes_of(ndx()), before) << w.what << " wrote nothing";
    }
}

// The SysOp password chosen with the board tool becomes the SysOp's password
// when a node makes the users list.
TEST(UsersBoardTool, SysOpPasswordFromInit)
{
    TempDir tmp;
    std::string board = tmp.path() + "/bbs";
    for (const char* bad : {"abc", "elevenchars", "tab\tchar"}) {
        ProcessResult r = run_program("corvcfg", {"init", board, "--sysop-password", bad});
        EXPECT_NE(r.code, 0) << bad;
        EXPECT_FALSE(std::filesystem::exists(board + "/config.dat")) << bad;
    }
    ProcessResult r = run_program("corvcfg", {"init", "--sysop-password", "Fjord42", board});
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("\"SysOp\""), std::string::npos) << r.out;
    // A password the SysOp chose is not echoed back; the built-in default is.
    EXPECT_EQ(r.out.find("Fjord42"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("change this password"), std::string::npos) << r.out;

    ASSERT_TRUE(READCONFIG(board + "/config.dat"));
    INITUSERLIST("users");
    RecordFile<USERREC> f(board + "/data/users.lst", OpenMode::Read);
    USERREC op{};
    ASSERT_TRUE(f.read_at(1, op));
    EXPECT_EQ(op.PASSWORD[0].str(), "Fjord42");
}

using UsersBoard = BoardTest;

// corvants -U n -M menu: a user past the end of the list is nobody, and no
// session starts for him; the node ends with a code of its own.
TEST_F(UsersBoard, DirectLoginOnlyForUsersOnTheList)
{
    ProcessResult r = node({"-U", "99", "-M", "main"});
    EXPECT_EQ(r.code, EXIT_NO_SUCH_USER) << r.out;
    EXPECT_EQ(logs().find("Halted(0)"), std::string::npos);
    EXPECT_NE(logs().find("user 99 is not in the users list"), std::string::npos);
    EXPECT_EQ(file_size(file("data/users.lst")), 3440);  // made at start-up

    r = node({"-U", "1", "-M", "main"});
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_NE(logs().find("Halted(0)"), std::string::npos);
}

}  // namespace
