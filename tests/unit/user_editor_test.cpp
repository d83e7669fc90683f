// The user editor on the capture console: who may change what, handles,
// the session's own record, global changes, passwords, profiles, flags,
// scans and lists, and making a user by hand.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/cnfgrec.h"
#include "core/gensubs.h"
#include "core/recfile.h"
#include "core/vars.h"
#include "platform/console.h"
#include "platform/keys.h"
#include "term/input.h"
#include "tests/unit/capture_session.h"
#include "tests/unit/local_time.h"
#include "tests/unit/temp_dir.h"
#include "users/user_editor.h"
#include "users/users.h"

namespace {

constexpr char CLEAR_FIELD = '\x19';  // Ctrl-Y empties a field

USERREC user(const std::string& handle, int level)
{
    USERREC u{};
    u.USERVERSION = 65;
    u.HANDLE = handle;
    u.LVL = static_cast<std::int16_t>(level);
    u.XLVL = static_cast<std::int16_t>(level);
    u.PASSWORD[0] = "pw" + handle.substr(0, 3);
    return u;
}

PROFILEREC profile(const std::string& name, int level, const std::string& flags)
{
    PROFILEREC p{};
    p.NAME = name;
    p.ACLVL = static_cast<std::int16_t>(level);
    p.XFERLVL = static_cast<std::int16_t>(level);
    p.ACFLAGS = flags;
    p.USERNOTE = name;
    p.TIMELIMIT = 45;
    return p;
}

bool has(const std::string& hay, const std::string& needle) { return hay.find(needle) != std::string::npos; }

// A field of the user record by name, read as text, for tables of cases that
// say which field a key changes and that every other one stays.
struct FieldOf {
    const char* name;
    std::string (*get)(const USERREC&);
};
#define TEXT_FIELD(f) FieldOf{#f, [](const USERREC& u) { return u.f.str(); }}
#define NUMBER_FIELD(f) FieldOf{#f, [](const USERREC& u) { return std::to_string(+u.f); }}
const FieldOf HANDLE_F = TEXT_FIELD(HANDLE), REALNAME_F = TEXT_FIELD(REALNAME), PASSWORD_F = TEXT_FIELD(PASSWORD[0]),
              PHONE_F = TEXT_FIELD(PHONE[0]), USERNOTE_F = TEXT_FIELD(USERNOTE), SYSOPNOTE_F = TEXT_FIELD(SYSOPNOTE),
              AGE_F = TEXT_FIELD(AGE), ACCESSFLAGS_F = TEXT_FIELD(ACCESSFLAGS), LVL_F = NUMBER_FIELD(LVL),
              XLVL_F = NUMBER_FIELD(XLVL), TIMELEFT_F = NUMBER_FIELD(TIMELEFT), TIMELIMIT_F = NUMBER_FIELD(TIMELIMIT),
              TIMEBANK_F = NUMBER_FIELD(TIMEBANK), POSTS_F = NUMBER_FIELD(POSTS), NUMCALLS_F = NUMBER_FIELD(NUMCALLS),
              PCR_F = NUMBER_FIELD(PCR), UPLOADS_F = NUMBER_FIELD(UPLOADS), UPK_F = NUMBER_FIELD(UPK),
              DOWNLOADS_F = NUMBER_FIELD(DOWNLOADS), DOWNK_F = NUMBER_FIELD(DOWNK),
              UP_DOWN_RATIO_F = NUMBER_FIELD(UP_DOWN_RATIO), UP_DOWN_K_RATIO_F = NUMBER_FIELD(UP_DOWN_K_RATIO),
              FILEPTS_F = NUMBER_FIELD(FILEPTS),
              EXPDATE_F{"EXPDATE", [](const USERREC& u) { return DATESTR(u.EXPDATE); }},
              GENDER_F{"GENDER", [](const USERREC& u) { return u.GENDER ? std::string(1, u.GENDER) : std::string(); }};
#undef TEXT_FIELD
#undef NUMBER_FIELD
const FieldOf all_fields[] = {HANDLE_F,   REALNAME_F,  PASSWORD_F,    PHONE_F,         USERNOTE_F, SYSOPNOTE_F,
                              AGE_F,      GENDER_F,    ACCESSFLAGS_F, LVL_F,           XLVL_F,     TIMELEFT_F,
                              TIMELIMIT_F, TIMEBANK_F, POSTS_F,       NUMCALLS_F,      PCR_F,      EXPDATE_F,
                              UPLOADS_F,  UPK_F,       DOWNLOADS_F,   DOWNK_F,         UP_DOWN_RATIO_F,
                              UP_DOWN_K_RATIO_F,       FILEPTS_F};

// What was written, without the terminal's escape sequences (the colours
// between the words).
std::string plain(const std::string& raw)
{
    std::string s;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '\x1b') {
            s += raw[i];
            continue;
        }
        if (i + 1 < raw.size() && raw[i + 1] == '[') {
            i += 2;
            while (i < raw.size() && !(raw[i] >= 0x40 && raw[i] <= 0x7e))
                ++i;
        }
    }
    return s;
}

// Packed record fields wider than a byte are compared as +field: gtest takes
// its arguments by reference, and a reference to such a field is misaligned.
class UserEditor : public ::testing::Test {
protected:
    SessionRecords records_;

    void SetUp() override
    {
        start_capture_session();
        setup_config_in(dir_.path());
        std::filesystem::create_directories(CNF->DATADIR.str());
        std::filesystem::create_directories(CNF->SYSLOGDIR.str());
        MYSTR->DUPHANDLE = "|12That handle is taken.";
        MYSTR->NEWHANDLE = "Another handle: ";
        MYSTR->NEWPASSWORD = "Password: ";
        CURUFILE = "users";
        DOTS = false;
        INITUSERLIST("users");  // 1 SysOp, level 501
        ASSERT_TRUE(OPENUSERS("users"));
        for (const USERREC& u : {user("Wren", 20), user("Robin", 0), user("Heron", 600), user("Kestrel", 100),
                                 user("Gone", 5)})
            ADDUSER(u);
        DELETEUSER(6);  // a free slot
        CLOSEUSERS();
        RecordFile<PROFILEREC> f(profiles_path(), OpenMode::Create);
        for (const PROFILEREC& p : {profile("Validated", 10, "A"), profile("Regular", 30, "AB"),
                                    profile("Co-SysOp", 250, "ABCDEFGH")})
            f.write(p);
        log_in_as(1);
    }
    void TearDown() override
    {
        CLOSEUSERS();
        console_close();
        UNUM = -1;
        pin_clock(0);
    }

    void log_in_as(int n, const std::string& list = "users")
    {
        ASSERT_TRUE(OPENUSERS(list));
        SEEKUSER(n);
        UNUM = static_cast<std::int16_t>(READUSER(*UREC));
        CLOSEUSERS();
        set_logged_in(list);
    }
    static USERREC stored(int n, const std::string& list = "users")
    {
        USERREC u{};
        EXPECT_TRUE(OPENUSERS(list));
        SEEKUSER(n);
        EXPECT_EQ(READUSER(u), n);
        CLOSEUSERS();
        return u;
    }
    std::string list_bytes() const
    {
        std::string s;
        read_whole_file(CNF->DATADIR.str() + "users.lst", s);
        return s;
    }
    // The editor on `list` with these keys; every key is used, and what the
    // screen showed meanwhile is returned (all rows of every screen drawn,
    // as the capture collected them).
    std::string run(const std::string& keys, const std::string& list = "users")
    {
        console_take_captured();
        CONCLEAR();
        console_push_keys(keys);
        USEREDITOR(list);
        EXPECT_FALSE(KEYWAITING()) << "keys left over: " << keys;
        return plain(console_take_captured());
    }
    static std::string screen()
    {
        std::string s;
        for (int r = 1; r <= CON_ROWS; ++r)
            s += con_row_text(r) + "\n";
        return s;
    }

    TempDir dir_;
};

// A co-SysOp (level 100, below SYSOPLVL 500) edits only users below him and
// gives no level of 100 or more by any road; a SysOp edits anybody.
TEST_F(UserEditor, CoSysOpLimits)
{
    struct Case {
        const char* what;
        int editor;  // who is logged in
        std::string keys;
        int user;
        int level, file_level;  // stored afterwards
        const char* shown;
    };
    const Case cases[] = {
        {"a user above him is not opened", 5, "4\r\r", 4, 600, 600, "the SysOp's to edit"},
        {"nor one of his own level", 5, "5\r\r", 5, 100, 100, "the SysOp's to edit"},
        {"main level to his own", 5, "2\rM" + std::string(1, CLEAR_FIELD) + "100\rQY\r", 2, 20, 20,
         "at or above your own"},
        {"main level below his own", 5, "2\rM" + std::string(1, CLEAR_FIELD) + "99\rQY\r", 2, 99, 20, ""},
        {"file level above his own", 5, "2\rF" + std::string(1, CLEAR_FIELD) + "150\rQY\r", 2, 20, 20,
         "at or above your own"},
        {"a profile of level 250", 5, "2\r=3QY\r", 2, 20, 20, "profile gives a level"},
        {"a profile of level 30", 5, "2\r=2QY\r", 2, 30, 30, ""},
        {"no global commands", 5, "2\r.QY\r", 2, 20, 20, "Only the SysOp changes every user"},
        {"no deleting", 5, "2\rDQY\r", 2, 20, 20, "Only the SysOp deletes users"},
        {"a SysOp above a user of 600", 1, "4\rM" + std::string(1, CLEAR_FIELD) + "700\rQY\r", 4, 700, 600, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordFile<USERREC> f(CNF->DATADIR.str() + "users.lst", OpenMode::ReadWrite);
        USERREC w = user("Wren", 20);
        f.write_at(2, w);
        f.close();
        log_in_as(c.editor);
        std::string shown = run(c.keys);
        USERREC u = stored(c.user);
        EXPECT_EQ(+u.LVL, c.level);
        EXPECT_EQ(+u.XLVL, c.file_level);
        EXPECT_FALSE(u.HANDLE.empty()) << "deleted";
        if (*c.shown) {
            EXPECT_TRUE(has(shown, c.shown)) << shown;
        }
    }
}

// Numbers typed into the editor land in their fields, the 16-bit ones at
// odd offsets of the packed record and a 32-bit one alike.
TEST_F(UserEditor, NumbersAreStoredInTheirFields)
{
    log_in_as(1);
    const std::string clear(1, CLEAR_FIELD);
    run("2\rT" + clear + "77\rL" + clear + "12\r#" + clear + "31\r>" + clear + "1234\rQY\r");
    USERREC u = stored(2);
    EXPECT_EQ(+u.TIMELEFT, 77);
    EXPECT_EQ(+u.NUMCALLS, 12);
    EXPECT_EQ(+u.POSTS, 31);
    EXPECT_EQ(+u.UPK, 1234);
    EXPECT_EQ(u.HANDLE.str(), "Wren");
}

// A handle changed in the editor is one a caller could log in with, and
// nobody else's (the signature record's included).
TEST_F(UserEditor, HandleMustBeValidAndFree)
{
    struct Case {
        const char* typed;
        const char* kept;
    };
    const Case cases[] = {
        {"robin", "Wren"}, {"@@@", "Wren"}, {"12345", "Wren"}, {"!Corvantis:PRO!", "Wren"}, {"Jenny Wren", "Jenny Wren"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        run("2\rH" + std::string(1, CLEAR_FIELD) + c.typed + "\rQY\r");
        EXPECT_EQ(stored(2).HANDLE.str(), c.kept);
    }
    ASSERT_TRUE(OPENUSERS("users"));
    EXPECT_EQ(FINDUSER("jenny wren"), 2) << "the index follows the list";
    CLOSEUSERS();
}

// A number past the last user is nobody; nothing is read or written in its
// place.
TEST_F(UserEditor, NumberPastTheLastUserIsRefused)
{
    std::string before = list_bytes();
    std::string shown = run("7\r\r");
    EXPECT_TRUE(has(shown, "User not found!")) << shown;
    EXPECT_EQ(list_bytes(), before);
}

// Saving the session's own user refreshes the session's record; user 1 of
// another list (also called SysOp) is someone else.
TEST_F(UserEditor, SessionRecordFollowsOnlyItsOwnUser)
{
    INITUSERLIST("other");
    run("1\rN" + std::string(1, CLEAR_FIELD) + "Elsewhere\rQY\r", "other");
    EXPECT_EQ(stored(1, "other").USERNOTE.str(), "Elsewhere");
    EXPECT_NE(UREC->USERNOTE.str(), "Elsewhere");

    run("1\rN" + std::string(1, CLEAR_FIELD) + "Mine\rQY\r");
    EXPECT_EQ(stored(1).USERNOTE.str(), "Mine");
    EXPECT_EQ(UREC->USERNOTE.str(), "Mine");
}

// Global M reaches every user (user 1 included), N and = every user from 2;
// free slots stay free, and neither the edit copy saved afterwards nor the
// session's record undoes the change.
TEST_F(UserEditor, GlobalCommands)
{
    const std::string sysop_note = stored(1).USERNOTE.str();
    run("3\r.Nnested\rQN\r");
    EXPECT_EQ(stored(1).USERNOTE.str(), sysop_note);
    for (int n : {2, 3, 4, 5})
        EXPECT_EQ(stored(n).USERNOTE.str(), "nested") << "user " << n;

    // Profiles are numbered from 1: 2 is the second record.
    run("3\r.=2\rQN\r");
    EXPECT_EQ(+stored(1).LVL, 501);
    for (int n : {2, 3, 4, 5}) {
        EXPECT_EQ(+stored(n).LVL, 30) << "user " << n;
        EXPECT_EQ(stored(n).ACCESSFLAGS.str(), "AB");
    }

    // With Wren open (level 30 in the edit copy) and saved afterwards.
    run("2\r.M10\rQY\r");
    for (int n : {1, 2, 3, 4, 5})
        EXPECT_EQ(+stored(n).LVL, 10) << "user " << n;
    EXPECT_EQ(+UREC->LVL, 10) << "the session would write its old level back";
    EXPECT_TRUE(stored(6).HANDLE.empty());
    EXPECT_EQ(+stored(6).LVL, 0) << "a free slot was written";
}

// Every other field key of the edit screen changes its own field of the
// stored user and nothing else; the field's limits hold, refused input keeps
// the value, and X, A and I do nothing but mark the user changed.
TEST_F(UserEditor, FieldKeysChangeTheirOwnField)
{
    pin_clock(local_time(2026, 6, 1, 12, 0));
    USERREC base = user("Wren", 20);
    base.REALNAME = "Jenny Wren";
    base.PHONE[0] = "5550001";
    base.SYSOPNOTE = "quiet";
    base.USERNOTE = "hello";
    base.AGE = "01/02/70";
    base.GENDER = 'F';
    base.ACCESSFLAGS = "AB";
    base.TIMELEFT = 30;
    base.TIMELIMIT = 60;
    base.TIMEBANK = 5;
    base.POSTS = 12;
    base.NUMCALLS = 40;
    base.PCR = 3;
    base.EXPDATE = DATEVAL("12/31/26");
    base.UPLOADS = 2;
    base.UPK = 300;
    base.DOWNLOADS = 9;
    base.DOWNK = 1200;
    base.UP_DOWN_RATIO = 4;
    base.UP_DOWN_K_RATIO = 8;
    base.FILEPTS = 7;

    const std::string Y(1, CLEAR_FIELD);
    struct Case {
        const char* what;
        std::string keys;  // on Wren's edit screen, before QY
        FieldOf field;
        const char* want;  // nullptr: the field keeps its value
        const char* shown = "";
        void (*prepare)(USERREC&) = nullptr;
    };
    const Case cases[] = {
        {"real name", "R" + Y + "Jenny Wren Esq.\r", REALNAME_F, "Jenny Wren Esq."},
        {"real name, 25 at most", "R" + Y + "ABCDEFGHIJKLMNOPQRSTUVWXYZ\r", REALNAME_F, "ABCDEFGHIJKLMNOPQRSTUVWXY"},
        {"phone", "P" + Y + "555-0199\r", PHONE_F, "555-0199"},
        {"phone, 10 at most", "P" + Y + "555-123-4567\r", PHONE_F, "555-123-45"},
        {"sysop note", "S" + Y + "watch him\r", SYSOPNOTE_F, "watch him"},
        {"time left", "T" + Y + "45\r", TIMELEFT_F, "45"},
        {"time left, typed on", "T7\r", TIMELEFT_F, "307"},
        {"time limit below zero", "Z" + Y + "-5\r", TIMELIMIT_F, "-5"},
        {"time bank", "B" + Y + "120\r", TIMEBANK_F, "120"},
        {"posts at the top", "#" + Y + "32767\r", POSTS_F, "32767"},
        {"logins rounded", "L" + Y + "12.6\r", NUMCALLS_F, "13"},
        {"pcr, no number", "%" + Y + "7x\r", PCR_F, "0"},
        {"uploads", "+" + Y + "11\r", UPLOADS_F, "11"},
        {"up k", ">" + Y + "32000\r", UPK_F, "32000"},
        {"up k past the edit range, entered unchanged", ">\r", UPK_F, "32767", "",
         [](USERREC& u) { u.UPK = 100000; }},
        {"downloads", "-" + Y + "3\r", DOWNLOADS_F, "3"},
        {"down k below zero", "<" + Y + "-9999\r", DOWNK_F, "-9999"},
        {"up/down ratio", "$" + Y + "5\r", UP_DOWN_RATIO_F, "5"},
        {"kilobyte ratio", "^" + Y + "10\r", UP_DOWN_K_RATIO_F, "10"},
        {"exp date", "E12/25/27\r", EXPDATE_F, "12/25/27"},
        {"exp date with the century", "E1/2/2030\r", EXPDATE_F, "1/2/30"},
        {"exp date, empty answer", "E\r", EXPDATE_F, nullptr},
        {"birth date and age", "/" + Y + "03/04/95\r", AGE_F, "03/04/95", "03/04/95 (31)"},
        {"birth date, 8 at most", "/" + Y + "12/31/1999\r", AGE_F, "12/31/19"},
        {"gender m", "\\" + Y + "m\r", GENDER_F, "M"},
        {"gender x refused", "\\" + Y + "x\r", GENDER_F, nullptr},
        {"gender empty refused", "\\" + Y + "\r", GENDER_F, nullptr},
        {"gender of a user without one", "\\f\r", GENDER_F, "F", "", [](USERREC& u) { u.GENDER = 0; }},
        {"X does nothing", "X", FILEPTS_F, nullptr, "Save Changes"},
        {"A does nothing", "A", ACCESSFLAGS_F, nullptr, "Save Changes"},
        {"I does nothing", "I", PASSWORD_F, nullptr, "Save Changes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        USERREC before = base;
        if (c.prepare)
            c.prepare(before);
        {
            RecordFile<USERREC> f(CNF->DATADIR.str() + "users.lst", OpenMode::ReadWrite);
            ASSERT_TRUE(f.write_at(2, before));
        }
        std::string shown = run("2\r" + c.keys + "QY\r");
        USERREC after = stored(2);
        EXPECT_EQ(c.field.get(after), c.want ? std::string(c.want) : c.field.get(before)) << c.field.name;
        for (const FieldOf& other : all_fields)
            if (std::string_view(other.name) != c.field.name) {
                EXPECT_EQ(other.get(after), other.get(before)) << other.name << " changed too";
            }
        if (*c.shown) {
            EXPECT_TRUE(has(shown, c.shown)) << shown;
        }
    }
}

// The global items not of the text kind reach every user of the list, user 1
// included; a free slot stays free.
TEST_F(UserEditor, GlobalItemsReachEveryUser)
{
    struct Case {
        std::string keys;  // after the item menu is open
        FieldOf field;
        const char* want;
    };
    const Case cases[] = {
        {"B90\r", TIMEBANK_F, "90"},
        {"%4\r", PCR_F, "4"},
        {"E12/31/27\r", EXPDATE_F, "12/31/27"},
        {"F55\r", XLVL_F, "55"},
        {"X300\r", FILEPTS_F, "44"},  // the low byte of 300
        {"$3\r", UP_DOWN_RATIO_F, "3"},
        {"^6\r", UP_DOWN_K_RATIO_F, "6"},
        {"!cab\r", ACCESSFLAGS_F, "CAB"},
    };
    const USERREC free_slot = stored(6);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        std::vector<USERREC> before;
        for (int n = 1; n <= 5; ++n)
            before.push_back(stored(n));
        run("3\r." + c.keys + "QN\r");
        for (int n = 1; n <= 5; ++n) {
            USERREC after = stored(n);
            EXPECT_EQ(c.field.get(after), c.want) << "user " << n;
            EXPECT_EQ(HANDLE_F.get(after), HANDLE_F.get(before[n - 1]));
            EXPECT_EQ(LVL_F.get(after), LVL_F.get(before[n - 1]));
        }
        EXPECT_EQ(c.field.get(*UREC), c.want) << "the session would write its old value back";
        USERREC slot = stored(6);
        EXPECT_TRUE(slot.HANDLE.empty());
        EXPECT_EQ(c.field.get(slot), c.field.get(free_slot)) << "a free slot was written";
    }
}

// The password is never shown: a mask stands for it, and W takes a new one
// typed masked; an empty answer keeps it.
TEST_F(UserEditor, PasswordIsMasked)
{
    std::string shown = run("2\rWNewSecret\rQY\r");
    EXPECT_EQ(stored(2).PASSWORD[0].str(), "NewSecret");
    EXPECT_TRUE(has(shown, "********")) << shown;
    EXPECT_FALSE(has(shown, "NewSecret"));
    EXPECT_FALSE(has(shown, "pwWre")) << "the old password was shown";
    run("2\rW\rQY\r");
    EXPECT_EQ(stored(2).PASSWORD[0].str(), "NewSecret");
}

// Profiles are listed and applied from the same profiles.dat, numbered from
// 1 on the screen.
TEST_F(UserEditor, ProfilesNumberedFromOne)
{
    console_take_captured();
    console_push_keys("2\r=?");
    // The list stays on the screen while the prompt waits again.
    console_push_keys("\rQN\r");
    USEREDITOR("users");
    EXPECT_FALSE(KEYWAITING());
    std::string shown = plain(console_take_captured());
    for (const char* line : {"1: Validated", "2: Regular", "3: Co-SysOp"})
        EXPECT_TRUE(has(shown, line)) << line;

    run("3\r=1QY\r");
    USERREC u = stored(3);
    EXPECT_EQ(+u.LVL, 10);
    EXPECT_EQ(u.ACCESSFLAGS.str(), "A");
    EXPECT_EQ(u.USERNOTE.str(), "Validated");
    EXPECT_EQ(+u.TIMELIMIT, 45);
}

// The flag editor toggles letters, keeps them in order, and +/- set all or
// none.
TEST_F(UserEditor, FlagEditor)
{
    run("3\r!BABCZQY\r");
    EXPECT_EQ(stored(3).ACCESSFLAGS.str(), "AC");
    run("3\r!+ZQY\r");
    EXPECT_EQ(stored(3).ACCESSFLAGS.str(), "ABCDEFGHIJKLMNOPQRSTUVWXY");
    run("3\r!-YZQY\r");
    EXPECT_EQ(stored(3).ACCESSFLAGS.str(), "Y");
    EXPECT_EQ(user_editor::toggle_flag("ZCA", 'B'), "ABC") << "letters past Y are no flags";
}

// Quitting without a change, or answering No, leaves the user as stored.
TEST_F(UserEditor, QuitWithoutSaving)
{
    std::string before = list_bytes();
    run("2\rQ\r");
    run("2\rN" + std::string(1, CLEAR_FIELD) + "changed\rQN\r");
    EXPECT_EQ(list_bytes(), before);
}

// The new-user scan asks about users below the validation level and counts
// them; the prefix scan edits handles that start with the prefix.
TEST_F(UserEditor, Scans)
{
    std::string shown = run("N\rN\r");
    EXPECT_TRUE(has(shown, "Edit Robin")) << shown;
    EXPECT_FALSE(has(shown, "Edit Wren"));
    EXPECT_TRUE(has(shown, "End of user list! 1 Match(s) found!")) << shown;

    shown = run("he*\rYN" + std::string(1, CLEAR_FIELD) + "scanned\rQY\r");
    EXPECT_TRUE(has(shown, "Continuing with the scan...")) << shown;
    EXPECT_FALSE(has(shown, "Edit Wren"));
    EXPECT_EQ(stored(4).USERNOTE.str(), "scanned");
}

// The list pages after 21 users and leaves free slots out.
TEST_F(UserEditor, ListPages)
{
    ASSERT_TRUE(OPENUSERS("users"));
    for (int i = 0; i < 25; ++i)
        ADDUSER(user("Finch" + std::to_string(i), 10));
    CLOSEUSERS();
    std::string shown = run("?\r\rN\r");
    EXPECT_TRUE(has(shown, "More")) << shown;
    EXPECT_TRUE(has(shown, "Kestrel"));
    // Users 1-5, then Finch0 took the free slot 6: 21 lines reach Finch15.
    EXPECT_TRUE(has(shown, "Finch15"));
    EXPECT_FALSE(has(shown, "Finch16"));
}

TEST_F(UserEditor, MissingListIsNamed)
{
    std::string shown = run("", "nolist");
    EXPECT_TRUE(has(shown, "There is no users list named nolist")) << shown;
}

// CREATEUSER: both handles asked pass the same tests; the password is typed
// masked and never empty; the new user has level 0.
TEST_F(UserEditor, CreateUser)
{
    struct Case {
        const char* keys;
        bool made;
    };
    const Case cases[] = {
        {"robin\r", false},                 // taken
        {"Newbie\rN@@@\r", false},          // the second handle is no handle
        {"Newbie\rNKestrel\r", false},      // nor another user's
        {"Newbie\rY\rHatch1\rNew Bie\r01/02/03\rf\r5551234\r24\rhello\r", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        console_take_captured();
        console_push_keys(c.keys);
        CREATEUSER();
        EXPECT_FALSE(KEYWAITING());
        std::string shown = plain(console_take_captured());
        ASSERT_TRUE(OPENUSERS("users"));
        int n = FINDUSER("Newbie");
        CLOSEUSERS();
        EXPECT_EQ(n != -1, c.made);
        if (!c.made)
            continue;
        EXPECT_EQ(n, 6) << "the free slot";
        USERREC u = stored(n);
        EXPECT_EQ(u.PASSWORD[0].str(), "Hatch1");
        EXPECT_EQ(+u.LVL, 0);
        EXPECT_EQ(u.GENDER, 'F');
        EXPECT_EQ(u.USERNOTE.str(), "hello");
        EXPECT_TRUE(u.FILELIST[0] && u.FILELIST[1] && u.FILELIST[5] && u.FILELIST[6]) << "the listing's columns";
        EXPECT_TRUE(has(shown, "A password is needed.")) << shown;
        EXPECT_FALSE(has(shown, "Hatch1"));
        EXPECT_TRUE(has(shown, "Don't forget to validate Newbie"));
    }
}

}  // namespace
