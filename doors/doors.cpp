#include "doors/doors.h"

#include <unistd.h>

#include <cstring>

#include "core/cnfgrec.h"
#include "core/gensubs.h"
#include "core/recfile.h"
#include "core/startup.h"
#include "core/vars.h"
#include "doors/drop_files.h"
#include "term/input.h"
#include "term/output.h"
#include "term/pipes.h"
#include "users/access.h"
#include "users/users.h"

// DOORS.DAT is shared by every node without a lock: the editor and delete
// write one record in place, and nothing reads a record and writes it back
// later but the SysOp's own edit, where the last one saved wins.

std::string doors_file() { return host_path(CNF->DATADIR.view()) + "DOORS.DAT"; }

bool read_door(int n, DOORREC& door)
{
    if (n < 1)
        return false;
    RecordFile<DOORREC> f(doors_file(), OpenMode::Read);
    return f.is_open() && n <= f.count() && f.read_at(n - 1, door);
}

int door_count()
{
    RecordFile<DOORREC> f(doors_file(), OpenMode::Read);
    return f.is_open() ? static_cast<int>(f.count()) : 0;
}

bool door_is_empty(const DOORREC& door) { return door.DOORPATH.empty() || door.BATCHNAME.empty(); }

bool prepare_door(int n)
{
    DOORREC door;
    if (!read_door(n, door) || door_is_empty(door))
        return false;
    // The menu command's own condition lets the caller reach the command;
    // the door's FLAGS say who may open this door.
    if (!CHECKACCESS(door.FLAGS.view())) {
        PIPEOUT2LN(MYSTR->BADLEVEL.view());
        WRITELOG("|12Door refused by its flags: " + door.NAME.str());
        return false;
    }
    WRITELOG("|14Opening Door: " + door.NAME.str());
    // A door directory that does not exist leaves the door without its drop
    // file; the start script then finds no directory and says so.
    write_drop_file(door);
    // A DOOR.BAT that was not written whole would leave the last one in
    // place, and the start script would carry out that one: another door,
    // and perhaps another caller's number. The caller stays instead.
    if (!write_door_batch(door)) {
        ::unlink(DOOR_BATCH_FILE);
        WRITELOG("|12Cannot write DOOR.BAT for door " + door.NAME.str());
        PIPEOUT2LN("|12The door cannot be opened now.|RE");
        return false;
    }
    return true;
}

namespace {

// The caller goes to the door and comes back in a new node, which reads his
// record from the users list: whatever this session changed in it (a new
// caller's level, his settings) is saved first, or it would be lost.
[[noreturn]] void hand_over()
{
    if (UREC && caller_logged_in())
        SAVEUSER(*UREC);
    HALTNODE(31);
}

}  // namespace

void open_door(int n)
{
    if (prepare_door(n))
        hand_over();
}

namespace {

// MENUDIR + the display file's name in lower case, or "" when the menu gave
// a name that would reach outside the directory.
std::string display_file(std::string_view name, const char* ext)
{
    std::string file = LOWERSTR(std::string(name) + ext);
    if (!is_bare_name(file))
        return {};
    return host_path(CNF->MENUDIR.view()) + file;
}

// The prompt's width: the number of the last door fits in it (one
// character up to door 9, two from door 10 on).
int number_width(int count) { return static_cast<int>(std::to_string(count < 1 ? 1 : count).size()); }

// Asks for a door number with INPUT preset to "1"; 0 when the answer is no
// door of the file.
int ask_door_number(std::string_view prompt, int count)
{
    INPUT = "1";
    int n = VALU(PROMPTFIELD(prompt, number_width(count)));
    OUTLN("");
    return n >= 1 && n <= count ? n : 0;
}

// INPUT preset to the field, the answer cut to the field's capacity.
template <std::size_t N>
void ask_field(std::string_view prompt, CStr<N>& field, int typed = N)
{
    INPUT = field.view();
    field = PROMPTFIELD(prompt, typed);
    OUTLN("");
}

bool write_door(int n, const DOORREC& door)
{
    RecordFile<DOORREC> f(doors_file(), OpenMode::ReadWrite);
    return f.is_open() && f.write_at(n - 1, door);
}

}  // namespace

void list_doors(std::string_view name)
{
    std::string top = display_file(name, ".top");
    if (!top.empty() && EXIST(top)) {
        SHOWFILE(top);
    } else {
        CLS();
        RecordFile<DOORREC> f(doors_file(), OpenMode::Read);
        if (f.is_open()) {
            f.walk([](long k, const DOORREC& d) { OUTLN(std::to_string(k + 1) + " " + d.NAME.str()); });
        } else {
            PIPEOUT2LN("|12No doors exist!|RE");
        }
    }
    std::string bot = display_file(name, ".bot");
    if (!bot.empty() && EXIST(bot))
        SHOWFILE(bot);
    else
        PIPEOUT2LN("|08" + std::string(33, '\xc4') + "|RE");
}

void edit_door(std::string_view name)
{
    list_doors(name);
    int count = door_count();
    if (count == 0)
        return;
    int n = ask_door_number("Edit: ", count);
    DOORREC door;
    if (n == 0 || !read_door(n, door))
        return;
    WRITELOG("Editing Door: " + door.NAME.str());
    ask_field("Door Name: ", door.NAME);
    ask_field("Description: ", door.DESCRIPTION);
    ask_field("Flags: ", door.FLAGS);
    ask_field("Door Path: ", door.DOORPATH);
    ask_field("Batch File: ", door.BATCHNAME, 40);
    INPUT = std::to_string(door.DOORTYPE);
    OUTLN("1=DORINFOx.DEF 3=CHAIN.TXT 6=CALLINFO.BBS");
    door.DOORTYPE = static_cast<std::uint8_t>(VALU(PROMPTFIELD("Door Type: ", 1)));
    OUTLN("");
    write_door(n, door);
}

void delete_door(std::string_view name)
{
    list_doors(name);
    int count = door_count();
    if (count == 0)
        return;
    int n = ask_door_number("Delete: ", count);
    if (n == 0)
        return;
    DOORREC gone;
    std::memset(&gone, 0, sizeof gone);
    write_door(n, gone);
}

bool door_batch_is_callers()
{
    std::string text;
    return UNUM > 0 && read_whole_file(DOOR_BATCH_FILE, text) && door_batch_user(text) == UNUM;
}

void return_to_door()
{
    if (door_batch_is_callers())
        hand_over();
    WRITELOG("|12No DOOR.BAT of this caller to go back to");
    PIPEOUT2LN("|12There is no door of yours to go back to.|RE");
}
