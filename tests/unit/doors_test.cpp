// Doors: the drop files byte for byte, DOOR.BAT, who may open a door, the
// SysOp's list, editor and delete, and going back to a door (RDOOR), on the
// capture console with keys typed into it. Opening a door is tested up to
// the exit: prepare_door writes what the start script needs and says whether
// the node is to end with 31.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/cnfgrec.h"
#include "core/config_options.h"
#include "core/gensubs.h"
#include "core/recfile.h"
#include "core/vars.h"
#include "doors/commands.h"
#include "doors/doors.h"
#include "doors/drop_files.h"
#include "platform/console.h"
#include "platform/keys.h"
#include "term/output.h"
#include "tests/unit/capture_session.h"
#include "tests/unit/file_helpers.h"
#include "tests/unit/local_time.h"
#include "tests/unit/temp_dir.h"

namespace fs = std::filesystem;

namespace {

std::string joined(const std::vector<std::string>& lines)
{
    std::string s;
    for (const auto& l : lines)
        s += l + "\n";
    return s;
}

int mode_of(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

// The packed date-time, spelled out bit by bit (seconds/2 0-4, minutes 5-10,
// hours 11-15, day 16-20, month 21-24, year-1980 25-31).
std::int32_t packed(int y, int mo, int d, int h, int mi)
{
    return static_cast<std::int32_t>((static_cast<std::uint32_t>(y - 1980) << 25) | (mo << 21) | (d << 16) |
                                     (h << 11) | (mi << 5));
}

DOORREC door(const std::string& name, const std::string& path, std::uint8_t type, const std::string& flags = "")
{
    DOORREC d;
    std::memset(&d, 0, sizeof d);
    d.NAME = name;
    d.DESCRIPTION = name + " door";
    d.FLAGS = flags;
    d.DOORPATH = path;
    d.BATCHNAME = "run.sh";
    d.DOORTYPE = type;
    return d;
}

class Doors : public ::testing::Test {
protected:
    SessionRecords records_;

    void SetUp() override
    {
        start_capture_session();
        root_ = fs::canonical(dir_.path()).string();
        setup_config_in(root_);
        for (const auto* d : {&CNF->DATADIR, &CNF->MENUDIR, &CNF->SYSLOGDIR, &CNF->DOORDIR})
            fs::create_directories(d->str());
        CNF->FULLSYSNAME = "Night Owl";
        CNF->SYSOPNAME = "Marta";
        CNF->MODEMPORT = 2;
        CNF->DEFBAUDRATE = 19200;
        MYSTR->BADLEVEL = "|12Sorry, your access level doesn't allow that.";
        // The node's working directory holds DOOR.BAT.
        node_dir_ = root_ + "/nodes/3";
        fs::create_directories(node_dir_);
        CNF->SYSDIR = node_dir_ + "/";
        old_cwd_ = fs::current_path();
        fs::current_path(node_dir_);

        USERREC& u = *UREC;
        u.HANDLE = "Wren";
        u.REALNAME = "Jenny Wren";
        u.AGE = "04/01/90";
        u.GENDER = 'F';
        u.PASSWORD[0] = "Sparrow7";
        u.PHONE[0] = "5551234";
        u.LASTCALL = packed(1999, 7, 20, 21, 30);
        u.NUMCALLS = 17;
        u.TIMELEFT = 45;
        u.UPLOADS = 3;
        u.DOWNLOADS = 9;
        u.LVL = 20;
        u.FILEPTS = 5;
        u.SCRNLENGTH = 24;
        u.UPK = 120;
        u.DOWNK = 340;
        u.TIMELIMIT = 60;
        UNUM = 12;
        BAUDRATE = 38400;
        LOCALLOGIN = false;
        pin_clock(local_time(1999, 7, 27, 0, 5));
    }
    void TearDown() override
    {
        pin_clock(0);
        fs::current_path(old_cwd_);
        console_close();
        UNUM = -1;
        BAUDRATE = 0;
        LOCALLOGIN = false;
    }

    std::string door_dir(const std::string& name)
    {
        std::string d = CNF->DOORDIR.str() + name + "/";
        fs::create_directories(d);
        return d;
    }
    void write_doors(const std::vector<DOORREC>& list)
    {
        RecordFile<DOORREC> f(doors_file(), OpenMode::Create);
        for (const auto& d : list)
            ASSERT_TRUE(f.append(d));
    }
    std::vector<DOORREC> doors_on_disk()
    {
        RecordFile<DOORREC> f(doors_file(), OpenMode::Read);
        return f.read_all();
    }
    static std::string screen()
    {
        std::string all;
        for (int r = 1; r <= 24; ++r) {
            std::string s = con_row_text(r);
            s.erase(s.find_last_not_of(' ') + 1);
            all += s + "\n";
        }
        return all;
    }
    std::string batch() { return slurp(node_dir_ + "/DOOR.BAT"); }
    std::string logs() { return slurp(CNF->SYSLOGDIR.str() + log_file_name(NOW())); }

    TempDir dir_;
    std::string root_, node_dir_;
    fs::path old_cwd_;
};

}  // namespace

// Each door type writes its drop file into the door's directory, line for
// line as its layout gives it, for the owner only; DOOR.BAT follows it and
// the node is to end with 31. A type without a drop file still hands over.
TEST_F(Doors, DropFilesMatchTheirLayouts)
{
    const std::string now = std::to_string(packed(1999, 7, 27, 0, 5));
    const std::string dorinfo = joined({"Night Owl", "Marta", " ", "2", "19200 BAUD N,8,1", "0", "Wren", " ",
                                        "MyTown, USA", "1", "20", "45", "0"});
    const std::string chain = joined({
        "12", "Wren", "Jenny Wren", "XYZZY", "9", "F", "5", std::to_string(packed(1999, 7, 20, 21, 30)), "80", "24",
        "20", "0", "0", "1", "0", "45", CNF->MENUDIR.str(), CNF->DATADIR.str(), CNF->WORKDIR.str(),
        CNF->WORKDIR.str(), "38400", "2", "Night Owl", "Marta", now, std::to_string(packed(1999, 7, 27, 0, 5) - 60),
        "120", "3", "340", "9", "8N1",
    });
    const std::string callinfo = joined({
        "Wren", "5", " ", "20", "45", "COLOR", "", "12", now, "12:05 a", "12:05 a7/27/99", "ABCDEF", "0", "0", "0",
        "0", "5551234", "7/27/9912:05 a", "EXPERT", "ALL", "7/27/99", "17", "24", "1", "3", "9", "8", "REMOTE",
        "COM2", "04/01/90", "19200", "TRUE", "Normal Connection", "", "1", "0",
    });
    struct Case {
        std::uint8_t type;
        const char* file;  // null: no drop file
        const std::string* text;
        std::size_t lines;
    };
    const Case cases[] = {
        {1, "DORINFO1.DEF", &dorinfo, 13},
        {3, "CHAIN.TXT", &chain, 31},
        {6, "CALLINFO.BBS", &callinfo, 36},
        {4, nullptr, nullptr, 0},
        {0, nullptr, nullptr, 0},
    };
    std::vector<DOORREC> list;
    for (const Case& k : cases)
        list.push_back(door("Type " + std::to_string(k.type), door_dir("t" + std::to_string(k.type)), k.type));
    write_doors(list);
    // An earlier door's drop file, readable by all: it is emptied and closed up.
    put(CNF->DOORDIR.str() + "t1/DORINFO1.DEF", std::string(5000, 'x'));
    fs::permissions(CNF->DOORDIR.str() + "t1/DORINFO1.DEF", fs::perms(0644));

    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& k = cases[i];
        SCOPED_TRACE("type " + std::to_string(k.type));
        fs::remove(node_dir_ + "/DOOR.BAT");
        EXPECT_TRUE(prepare_door(static_cast<int>(i + 1)));
        std::string dir = CNF->DOORDIR.str() + "t" + std::to_string(k.type) + "/";
        if (k.file) {
            std::string got = slurp(dir + k.file);
            EXPECT_EQ(got, *k.text);
            EXPECT_EQ(static_cast<std::size_t>(std::count(got.begin(), got.end(), '\n')), k.lines);
            EXPECT_EQ(mode_of(dir + k.file), 0600);
        } else {
            EXPECT_TRUE(fs::is_empty(dir));
        }
        EXPECT_EQ(batch(), joined({"CD " + dir, "CALL run.sh", "CD " + node_dir_ + "/",
                                   "CVPRO.BAT /U 12 /REMOTE /ANSI /M DOOR"}));
        EXPECT_EQ(mode_of(node_dir_ + "/DOOR.BAT"), 0600);
    }
    EXPECT_TRUE(has(logs(), "Opening Door: Type 3"));
}

// CALLINFO.BBS keeps 36 lines either way; its password line carries the
// login password only when the board allows it, and the short time is the
// first seven characters of the time of day.
TEST_F(Doors, CallinfoPasswordLineAndShortTime)
{
    struct Case {
        bool allowed;
        int hour, minute;
        const char* password;
        const char* shorttime;
    };
    const Case cases[] = {
        {false, 0, 5, "", "12:05 a"},
        {true, 0, 5, "Sparrow7", "12:05 a"},
        {false, 14, 44, "", "2:44 pm"},
        {true, 9, 3, "Sparrow7", "9:03 am"},
    };
    CNF->RESERVED = "Keep-Me";
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.allowed) + " " + k.shorttime);
        ASSERT_TRUE(set_config_option(*CNF, CALLINFO_PASSWORD_OPTION, k.allowed));
        EXPECT_EQ(callinfo_password_allowed(*CNF), k.allowed);
        EXPECT_EQ(CNF->RESERVED.str(), k.allowed ? "Keep-Me callinfo-password" : "Keep-Me");
        pin_clock(local_time(1999, 7, 27, k.hour, k.minute));
        std::string text = callinfo_text(*CNF, *UREC, UNUM, NOW());
        std::vector<std::string> lines;
        for (std::size_t at = 0, nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1)
            lines.push_back(text.substr(at, nl - at));
        ASSERT_EQ(lines.size(), 36u);
        EXPECT_EQ(lines[6], k.password);
        EXPECT_EQ(lines[9], k.shorttime);
        EXPECT_EQ(lines[10], std::string(k.shorttime) + "7/27/99");
        EXPECT_EQ(lines[17], "7/27/99" + std::string(k.shorttime));
        EXPECT_EQ(lines[7], "12");
    }
    // The word is found whatever its case, and only whole.
    CNF->RESERVED = "CALLINFO-PASSWORD";
    EXPECT_TRUE(callinfo_password_allowed(*CNF));
    CNF->RESERVED = "callinfo-passwords callinfo";
    EXPECT_FALSE(callinfo_password_allowed(*CNF));
    // No room left in RESERVED: the setting is refused and nothing changes.
    CNF->RESERVED = std::string(75, 'x');
    EXPECT_FALSE(set_config_option(*CNF, CALLINFO_PASSWORD_OPTION, true));
    EXPECT_EQ(CNF->RESERVED.str(), std::string(75, 'x'));
}

// DOOR.BAT's last line brings the node back as a local or a remote caller,
// for the user who opened the door; the number is the one a start script
// reads from it.
TEST_F(Doors, DoorBatchForLocalAndRemoteCallers)
{
    std::string dir = door_dir("trade");
    write_doors({door("Trade", dir, 3)});
    struct Case {
        bool local;
        int unum;
        const char* last;
    };
    const Case cases[] = {
        {false, 12, "CVPRO.BAT /U 12 /REMOTE /ANSI /M DOOR"},
        {true, 12, "CVPRO.BAT /U 12 /LOCAL /ANSI /M DOOR"},
        {false, 3, "CVPRO.BAT /U 3 /REMOTE /ANSI /M DOOR"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.last);
        LOCALLOGIN = k.local;
        UNUM = static_cast<std::int16_t>(k.unum);
        ASSERT_TRUE(prepare_door(1));
        EXPECT_EQ(batch(), joined({"CD " + dir, "CALL run.sh", "CD " + node_dir_ + "/", k.last}));
        EXPECT_EQ(door_batch_user(batch()), k.unum);
        EXPECT_TRUE(door_batch_is_callers());
    }
}

// A door's FLAGS are its access condition: a caller they keep out is told
// so, and nothing is written for him.
TEST_F(Doors, FlagsKeepCallersOut)
{
    std::string dir = door_dir("ops");
    write_doors({door("Ops Only", dir, 1, "S500")});
    EXPECT_FALSE(prepare_door(1));
    EXPECT_FALSE(EXIST(node_dir_ + "/DOOR.BAT"));
    EXPECT_TRUE(fs::is_empty(dir));
    EXPECT_TRUE(has(screen(), "Sorry, your access level doesn't allow that.")) << screen();
    EXPECT_FALSE(has(logs(), "Opening Door"));

    UREC->LVL = 600;
    EXPECT_TRUE(prepare_door(1));
    EXPECT_TRUE(EXIST(node_dir_ + "/DOOR.BAT"));
    EXPECT_TRUE(EXIST(dir + "DORINFO1.DEF"));
}

// @DOOR opens the door PARAM1 names, or the one of PARAM2 when PARAM1 is
// AUTO in any case: the door prepared is the one whose directory DOOR.BAT
// enters, and the node ends with 31. A number that is no door hands nobody
// over.
TEST_F(Doors, DoorCommandTakesItsNumber)
{
    const std::string dirs[] = {door_dir("one"), door_dir("two"), door_dir("three")};
    write_doors({door("One", dirs[0], 1), door("Two", dirs[1], 1), door("Three", dirs[2], 1)});
    CommandProc run = nullptr;
    for (const CommandEntry& e : doors_commands())
        if (e.code == "@DOOR")
            run = e.run;
    ASSERT_NE(run, nullptr);
    struct Case {
        const char* p1;
        const char* p2;
        int door;  // 0: none opened
    };
    const Case cases[] = {
        {"2", "", 2},     {"3", "1", 3},    {"auto", "3", 3}, {"AUTO", "1", 1}, {"Auto", "2", 2},
        {"auto", "", 0},  {"autox", "2", 0}, {"auto", "9", 0}, {"", "2", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.p1) + "/" + c.p2);
        fs::remove(node_dir_ + "/DOOR.BAT");
        const Command cmd{c.p1, c.p2, "@DOOR"};
        if (c.door == 0) {
            run(cmd);
            EXPECT_FALSE(EXIST(node_dir_ + "/DOOR.BAT"));
            continue;
        }
        EXPECT_EXIT(run(cmd), ::testing::ExitedWithCode(31), "");
        EXPECT_EQ(batch().substr(0, batch().find('\n')), "CD " + dirs[c.door - 1]);
    }
}

// A DOOR.BAT that cannot be written would leave the start script the last
// one to carry out: the caller is told and stays.
TEST_F(Doors, UnwritableDoorBatchKeepsTheCaller)
{
    std::string dir = door_dir("hi");
    write_doors({door("Hello", dir, 1)});
    // A directory in DOOR.BAT's place (with something in it) cannot be opened
    // as a file.
    put(node_dir_ + "/DOOR.BAT/keep", "x");
    EXPECT_FALSE(prepare_door(1));
    EXPECT_TRUE(has(screen(), "The door cannot be opened now.")) << screen();
    EXPECT_TRUE(has(logs(), "Cannot write DOOR.BAT for door Hello"));
}

// Without a door file there are no doors. A deleted door is an empty record
// that keeps its place: the doors after it keep their numbers, the list
// shows its number alone, and opening it hands nobody over. Numbers outside
// the file do nothing either.
TEST_F(Doors, DeletedOrMissingDoorsAreNoDoors)
{
    EXPECT_FALSE(prepare_door(1));
    list_doors("doors");
    EXPECT_TRUE(has(screen(), "No doors exist!"));

    std::string dir = door_dir("all");
    DOORREC no_batch = door("Half", dir, 1);
    no_batch.BATCHNAME.clear();
    write_doors({door("One", dir, 1), door("Two", dir, 1), door("Three", dir, 1), no_batch});
    console_push_keys("\x19" "2\r");
    delete_door("doors");
    std::vector<DOORREC> after = doors_on_disk();
    ASSERT_EQ(after.size(), 4u);
    DOORREC zero;
    std::memset(&zero, 0, sizeof zero);
    EXPECT_EQ(std::memcmp(&after[1], &zero, sizeof zero), 0);
    EXPECT_EQ(after[2].NAME.str(), "Three");

    console_take_captured();
    list_doors("doors");
    EXPECT_TRUE(has(screen(), "1 One\n2\n3 Three\n4 Half\n")) << screen();

    for (int n : {0, 2, 4, 5, -1}) {
        SCOPED_TRACE(n);
        EXPECT_FALSE(prepare_door(n));
        EXPECT_FALSE(EXIST(node_dir_ + "/DOOR.BAT"));
    }
    EXPECT_TRUE(prepare_door(3));
    EXPECT_TRUE(has(batch(), "\nCALL run.sh\n"));

    // A number at the prompt that is no door of the file changes nothing.
    std::vector<DOORREC> before = doors_on_disk();
    console_push_keys("\x19" "9\r");
    delete_door("doors");
    std::vector<DOORREC> same = doors_on_disk();
    ASSERT_EQ(same.size(), before.size());
    EXPECT_EQ(std::memcmp(same.data(), before.data(), same.size() * sizeof(DOORREC)), 0);
}

// The editor asks for every field in turn, each preset to its value, and
// writes the door back in its place. The number prompt is as wide as the
// last door's number, so door 10 of 10 can be edited.
TEST_F(Doors, EditorWritesEveryFieldInPlace)
{
    std::vector<DOORREC> list;
    for (int i = 1; i <= 10; ++i)
        list.push_back(door("Door " + std::to_string(i), door_dir("d" + std::to_string(i)), 1));
    write_doors(list);
    const std::string batch_typed = "a-batch-name-of-thirty-chars.sh";  // 31 typed, 25 kept
    console_push_keys("\x19" "10\r");
    console_push_keys("\x19Trade Wars\r");
    console_push_keys("\x19Space trading for the patient\r");
    console_push_keys("\x19S50 FA\r");
    console_push_keys("\x19/srv/doors/trade/\r");
    console_push_keys("\x19" + batch_typed + "\r");
    console_push_keys("\x19" "3\r");
    edit_door("doors");

    std::vector<DOORREC> after = doors_on_disk();
    ASSERT_EQ(after.size(), 10u);
    const DOORREC& d = after[9];
    EXPECT_EQ(d.NAME.str(), "Trade Wars");
    EXPECT_EQ(d.DESCRIPTION.str(), "Space trading for the patient");
    EXPECT_EQ(d.FLAGS.str(), "S50 FA");
    EXPECT_EQ(d.DOORPATH.str(), "/srv/doors/trade/");
    EXPECT_EQ(d.BATCHNAME.str(), batch_typed.substr(0, 25));
    EXPECT_EQ(d.DOORTYPE, 3);
    EXPECT_EQ(std::memcmp(after.data(), list.data(), 9 * sizeof(DOORREC)), 0);
    EXPECT_TRUE(has(screen(), "1=DORINFOx.DEF 3=CHAIN.TXT 6=CALLINFO.BBS")) << screen();
    EXPECT_TRUE(has(logs(), "Editing Door: Door 10"));

    // Enter on every preset field leaves the door as it was.
    console_push_keys("\x19" "10\r\r\r\r\r\r\r");
    edit_door("doors");
    std::vector<DOORREC> again = doors_on_disk();
    EXPECT_EQ(std::memcmp(&again[9], &d, sizeof d), 0);
}

// The list is the node's own (number and name, a rule below) unless the
// menu's display files stand in: NAME.top instead of the list, NAME.bot
// instead of the rule.
TEST_F(Doors, ListUsesTheDisplayFilesWhenThereAreAny)
{
    write_doors({door("Hello", door_dir("hi"), 1)});
    list_doors("doors");
    std::string s = screen();
    EXPECT_TRUE(has(s, "1 Hello\n" + std::string(33, '\xc4') + "\n")) << s;

    put(CNF->MENUDIR.str() + "doors.top", "Our finest doors\r\n");
    put(CNF->MENUDIR.str() + "doors.bot", "Type a number\r\n");
    CLS();
    list_doors("DOORS");
    s = screen();
    EXPECT_TRUE(has(s, "Our finest doors\nType a number\n")) << s;
    EXPECT_FALSE(has(s, "1 Hello"));
    EXPECT_FALSE(has(s, std::string(33, '\xc4')));
}

// RDOOR hands the caller over again only to a DOOR.BAT that brings the node
// back for him; any other one (another caller's, a broken one, none) keeps
// him in the menu, told why.
TEST_F(Doors, GoingBackToADoorOnlyForItsCaller)
{
    DOORREC d = door("Trade", door_dir("trade"), 3);
    const std::string own = door_batch_text(d, *CNF, 12, false);
    struct Case {
        std::string bat;  // "" for no DOOR.BAT
        int unum;
        bool hands_over;
    };
    const Case cases[] = {
        {own, 12, true},
        {door_batch_text(d, *CNF, 12, true), 12, true},
        {"CD x\r\nCALL y\r\nCD z\r\nCVPRO.BAT /U 12 /REMOTE /ANSI /M DOOR\r\n", 12, true},
        {"CD x\nCALL y\nCD z\ncorvants -u 12 -M DOOR", 12, true},
        {own, 7, false},
        {own, -1, false},
        {door_batch_text(d, *CNF, 7, false), 12, false},
        {"CD x\nCALL y\nCD z\nCVPRO.BAT /U 12x /M DOOR\n", 12, false},
        {"CD x\nCALL y\nCD z\nCVPRO.BAT /REMOTE /ANSI /M DOOR 12\n", 12, false},
        {"CD x\nCALL y\nCVPRO.BAT /U 12 /M DOOR\n", 12, false},
        {"", 12, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.bat + " for " + std::to_string(k.unum));
        fs::remove(node_dir_ + "/DOOR.BAT");
        if (!k.bat.empty())
            put(node_dir_ + "/DOOR.BAT", k.bat);
        UNUM = static_cast<std::int16_t>(k.unum);
        EXPECT_EQ(door_batch_is_callers(), k.hands_over);
        if (!k.hands_over) {
            CLS();
            return_to_door();  // returns: the caller stays
            EXPECT_TRUE(has(screen(), "There is no door of yours to go back to.")) << screen();
        }
    }
}
