/*
 * Keeps the caller's current message area and provides the commands that select, list, show, edit,
 * add and delete areas. SELECTAREA, next_area and previous_area all end in CHANGEAREA, the one
 * place that checks access and sets the current record and its position. Area numbers start at 1
 * while list records start at 0, so area n is read at n - 1. The list file is opened anew for each
 * operation because other nodes change it too, and changes are made under a lock kept in a
 * separate file. The editor alters a record in memory only; its callers decide about writing it.
 */
#include "msgbase/areas.h"

#include <cstdio>
#include <string>
#include <vector>

#include "core/gensubs.h"
#include "core/lockfile.h"
#include "core/recfile.h"
#include "core/startup.h"
#include "core/vars.h"
#include "msgbase/base_screens.h"
#include "msgbase/storage.h"
#include "platform/console.h"
#include "term/input.h"
#include "term/output.h"
#include "term/pipes.h"
#include "users/access.h"
#include "users/users.h"

// Number of the current area counted from 1; 0 until one has been chosen.
std::uint8_t CURMSGAREA = 0;
// A copy of the current area's name, kept for the MB pipe code.
CStr<25> CURMSGAREANAME;

namespace {

// All zero until CHANGEAREA has read an area; cur_area_record is -1 for that time.
BOARDREC cur_area{};
int cur_area_record = -1;  // record the current area was read from

const USERREC& user() { return user_record(); }

// The test of CNF comes first, so before a configuration is present nobody counts as SysOp and the
// pointer is not followed.
bool is_sysop() { return CNF && user().LVL >= CNF->SYSOPLVL; }

std::string menu_file(const char* name) { return host_path(CNF->MENUDIR.view()) + name; }

// Every file operation on the area list is checked: a failure ends the node
// with its run-time error number.
void check(const RecFile& f, bool ok)
{
    // The file's own error number is preferred; 100 stands in when it reports none.
    if (!ok)
        runtime_error_exit(f.error() != 0 ? f.error() : 100);
}

// Serialises changes of one conference's area list between nodes. The list is
// replaced whole when an area is deleted, so the lock lives in a file of its
// own that is never replaced. Every operation on the list is checked, the
// lock too: a failure ends the node with its run-time error number.
class ListLock {
public:
    // The lock is a member, so it is tied to the life of the ListLock object. Functions therefore
    // declare one before they open the list, and keep it until they return.
    ListLock() : lock_(lock_path(), LockKind::Exclusive, LockFailure::Fatal) {}

private:
    static std::string lock_path()
    {
        std::string path = area_list_path();
        // Swaps the last four characters, which holds as long as area_list_path ends in ".dat".
        path.replace(path.size() - 4, 4, ".lck");
        return path;
    }
    LockFile lock_;
};

// Counts in the message base that belongs to the area in the current conference, so the same
// record can give another number after a change of conference.
int message_count(const BOARDREC& a)
{
    return COUNTMSGS(MsgBase::area(a, CURCONF), false);
}

// The SysOp gets a second line besides the message other callers see.
void invalid_area()
{
    PIPEOUTLN(MYSTR->INVALIDMSGAREA.view());
    if (is_sysop())
        PIPEOUTLN(MYSTR->NOAREAS.view());
}

// A list that cannot be opened reads as empty here, while read_area and count_areas end the node
// in that case.
std::vector<BOARDREC> all_areas()
{
    RecordFile<BOARDREC> f(area_list_path(), OpenMode::Read);
    return f.is_open() ? f.read_all() : std::vector<BOARDREC>{};
}

// Area headers and the list template know these codes of the general table
// besides their own. An unknown code in a header shows nothing; in the list
// it shows its two characters.
constexpr TemplateRules area_header_rules{"HA TI DA SY TL ~", UnknownCode::Drop};
constexpr TemplateRules area_list_rules{"HA TI DA SY TL ~", UnknownCode::ShowLetters};

// One area's fields in the list template, padded to their widths; without an
// area (the list ran out in the middle of a pass) the fields are blank.
std::vector<TemplateCode> area_list_codes(const BOARDREC* a, bool with_count)
{
    // Puts the test for a missing area in one place, so the small getters below run only when
    // there is a record to read.
    auto text = [a](const auto& field) { return a ? field(*a) : std::string(); };
    return {
        {'M', 'A', text([](const BOARDREC& r) { return r.AREACMD.str(); }), 8, SendWith::Text, TextFrom::Caller},
        {'D', 'E', text([](const BOARDREC& r) { return r.DESCRIPTION.str(); }), 25, SendWith::Text, TextFrom::Caller},
        {'P', 'O', a && with_count ? std::to_string(message_count(*a)) : std::string(), 5},
        {'S', 'O', text([](const BOARDREC& r) { return r.SUBOP.str(); }), 25, SendWith::Text, TextFrom::Caller},
        {'A', 'R', text([](const BOARDREC& r) { return r.AREANAME.str(); }), 25, SendWith::Text, TextFrom::Caller},
    };
}

// ---- the editor ----

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// Ties a command key to its screen row, label and field width; the editor finds everything it
// needs about a field through this.
struct EditRow {
    int row;
    char key;
    const char* label;
    int width;
};
// Rows run from 4 without gaps, in the order draw_editor prints them. The width of 0 belongs to
// the area type, for which no value is drawn and no editing is offered.
constexpr EditRow edit_rows[] = {
    {4, 'C', "Access Command", 8}, {5, 'N', "Name", 25},           {6, 'D', "Description", 40},
    {7, 'S', "Sub-Op", 25},        {8, 'P', "Password", 25},       {9, 'L', "Access Flags", 40},
    {10, 'O', "Post Flags", 40},   {11, 'M', "Max Messages", 5},   {12, 'K', "# Msgs to Kill", 5},
    {13, 'T', "Area Type", 0},     {14, 'F', "Net Address", 40},   {15, 'X', "Net Directory", 40},
    {16, 'E', "Private E-Mail", 3},
};

// Turns one field into the text shown on the form, and also into the starting text when a number
// is edited. Both answers for PRIV are three characters long, so either covers the other.
std::string field_text(const BOARDREC& a, char key)
{
    switch (key) {
    case 'C': return a.AREACMD.str();
    case 'N': return a.AREANAME.str();
    case 'D': return a.DESCRIPTION.str();
    case 'S': return a.SUBOP.str();
    case 'P': return a.PASSWORD.str();
    case 'L': return a.FLAGS.str();
    case 'O': return a.POSTFLAGS.str();
    case 'M': return std::to_string(a.MAXMSGS);
    case 'K': return std::to_string(a.NUMTODEL);
    case 'F': return a.ADDRESS.str();
    case 'X': return a.DIRECTORY.str();
    case 'E': return a.PRIV ? "Yes" : "No ";
    default: return {};
    }
}

void show_value(const BOARDREC& a, const EditRow& r)
{
    SETCOLOR(user().STATCOLOR);
    OUTAT(24, r.row, field_text(a, r.key));
}

void redraw_field(const BOARDREC& a, const EditRow& r)
{
    // Clearing the full width removes what a longer former value would leave behind.
    CLEARFIELD(24, r.row, r.width);
    show_value(a, r);
}

// Holds the message for two seconds at the field's column. The field is not restored here, so each
// caller draws it again afterwards.
void flash_at(int row, const std::string& text)
{
    SETCOLOR(12);
    OUTAT(24, row, text);
    CONDELAY(2000);
}

// Checks length and characters only: one to eight ASCII letters or digits. Whether another area
// already uses the command is not looked at.
bool valid_area_command(std::string_view c)
{
    if (c.empty() || c.size() > 8)
        return false;
    for (char ch : c)
        if (!((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9')))
            return false;
    return true;
}

// The user file is open only for this lookup and is closed before the result is returned. Failing
// to open it counts as not found.
bool user_exists(std::string_view handle)
{
    if (!OPENUSERS(CURUFILE.view()))
        return false;
    bool found = FINDUSER(handle) != -1;
    CLOSEUSERS();
    return found;
}

void draw_editor(const BOARDREC& a)
{
    CLS();
    PIPEOUT2LN("");
    PIPEOUT2LN("|CM Message Area Configuration ");
    PIPEOUT2LN("|BX\xd5" + std::string(77, '\xcd') + "\xb8");
    // The frame is printed from top to bottom, and only then are the values placed by row and
    // column. Each label is padded to 15 characters, which brings the inner border to column 22
    // and leaves column 24 free for the value.
    for (const EditRow& r : edit_rows) {
        std::string label = r.label;
        label.resize(15, ' ');
        PIPEOUT2LN(std::string("|BX\xb3 |MS[|IN") + r.key + "|MS] |IS" + label + "|BX\xb3" + std::string(56, ' ') +
                   "\xb3");
    }
    PIPEOUT2LN("|BX\xd4" + std::string(77, '\xcd') + "\xbe");
    PIPEOUT2LN(std::string(71, ' ') + "|MS(|INQ|MS)|PRuit");
    for (const EditRow& r : edit_rows)
        if (r.key != 'T')
            show_value(a, r);
    MOVETO(1, 18);
    PIPEOUT2("|08Last Date Scanned: " + DATESTR(a.LASTSCAN));
}

// Edits a record on screen; true when the caller wants it saved.
bool area_editor(BOARDREC& a)
{
    WRITELOG("Edit: " + a.AREANAME.str());
    draw_editor(a);
    for (;;) {
        char k = upper(static_cast<char>(WAITKEY()));
        // The accepted keys include some without a form line; those pass here and are dropped
        // after the table lookup.
        if (std::string_view("CNDSPLOMKITAE%FXQ").find(k) == std::string_view::npos || k == '\0')
            continue;
        if (k == 'Q')
            break;
        const EditRow* row = nullptr;
        for (const EditRow& r : edit_rows)
            if (r.key == k)
                row = &r;
        if (!row || k == 'T')
            continue;  // I, T, A and % do nothing
        // One lambda serves text fields of different types. It edits a copy, assigns it back, and
        // redraws from the record, so the screen shows the stored value and not merely the typed
        // one.
        auto edit_text = [&](auto& field) {
            std::string s(field.view());
            SETCOLOR(user().CMDCOLOR);
            FIELDEDIT(s, 24, row->row, row->width);
            field = s;
            redraw_field(a, *row);
        };
        switch (k) {
        case 'C':
            edit_text(a.AREACMD);
            if (!a.AREACMD.empty() && !valid_area_command(a.AREACMD.view())) {
                flash_at(row->row, "Invalid board name!");
                redraw_field(a, *row);
            }
            break;
        case 'N': edit_text(a.AREANAME); break;
        case 'D': edit_text(a.DESCRIPTION); break;
        case 'S':
            // Repeats until the handle belongs to a known user; the rejected entry stays in the
            // field as the starting text of the next try.
            for (;;) {
                edit_text(a.SUBOP);
                if (user_exists(a.SUBOP.view()))
                    break;
                std::string msg = "No such user.";
                // Padding to 24 characters overwrites the remains of a longer handle next to the
                // message.
                msg.resize(24, ' ');
                flash_at(row->row, msg);
                redraw_field(a, *row);
            }
            break;
        case 'P': edit_text(a.PASSWORD); break;
        case 'L': edit_text(a.FLAGS); break;
        case 'O': edit_text(a.POSTFLAGS); break;
        case 'F': edit_text(a.ADDRESS); break;
        case 'X': {
            edit_text(a.DIRECTORY);
            std::string d(a.DIRECTORY.view());
            // Adds the closing backslash only when it is missing, and leaves an empty or
            // single-character entry alone. The second redraw shows the added character.
            if (d.size() > 1 && d.back() != '\\') {
                a.DIRECTORY = d + "\\";
                redraw_field(a, *row);
            }
            break;
        }
        case 'M':
        case 'K': {
            // Both numbers start from their present value and share the input code; only the
            // limits differ.
            std::string s = field_text(a, k);
            FIELDEDIT(s, 24, row->row, 5);
            int v = VALU(s);
            if (k == 'M') {
                // Anything below 10 is raised to 10, after a message.
                if (v < 10) {
                    flash_at(row->row, "Can't be less than 10!");
                    v = 10;
                }
                a.MAXMSGS = static_cast<std::int16_t>(v);
            } else {
                // A negative count becomes 1, whereas 0 is kept as entered.
                if (v < 0)
                    v = 1;
                if (v > a.MAXMSGS) {
                    flash_at(row->row, "Can't be greater than " + std::to_string(a.MAXMSGS) + "!");
                    // Falls back to a tenth of the maximum: with MAXMSGS 200, an entry of 500 is
                    // stored as 20. The division drops the remainder, so a maximum below 10 gives
                    // 0.
                    v = a.MAXMSGS / 10;
                    if (v < 0)
                        v = 1;
                }
                a.NUMTODEL = static_cast<std::int16_t>(v);
            }
            redraw_field(a, *row);
            break;
        }
        case 'E':
            a.PRIV = !a.PRIV;
            // No clearing is needed, as both texts have the same length.
            show_value(a, *row);
            break;
        default: break;
        }
    }
    MOVETO(1, 23);
    // The answer does not undo anything: the caller's record keeps its edits either way.
    return YESNO("Save Changes:", true);
}

// The lock comes before the open, so the record cannot land in a file that a deletion on another
// node is about to replace.
void append_area(const BOARDREC& a)
{
    ListLock lock;
    RecordFile<BOARDREC> f(area_list_path(), OpenMode::Update);
    check(f, f.is_open());
    check(f, f.append(a));
}

}  // namespace

void init_message_areas()
{
    init_base_screens();
    // The code is bound to a function and not to a text, so it yields the area name current at the
    // moment it is shown.
    register_pipe_code('M', 'B', pipeset::Full | pipeset::Second | pipeset::File | pipeset::Header,
                       [] { return CURMSGAREANAME.str(); });
}

std::string area_list_path()
{
    return host_path(CNF->MSGDIR.view()) + "marea" + PADRIGHT(std::to_string(CURCONF), 3, '0') + ".dat";
}

const BOARDREC& current_area() { return cur_area; }

// Also prepares a conference that has no list: an empty file is created and the editor opens for
// the first area. If that area is not saved, the file stays empty and the count is 0.
int count_areas()
{
    std::string path = area_list_path();
    if (!EXIST(path)) {
        {
            // The block closes the new file before make_area opens the same path to append.
            RecordFile<BOARDREC> f(path, OpenMode::Update);
            check(f, f.is_open());
        }
        make_area();
    }
    RecordFile<BOARDREC> f(path, OpenMode::Read);
    check(f, f.is_open());
    return static_cast<int>(f.count());
}

// Returns false when there is no record for n, which callers treat as an invalid area; failing to
// open the list ends the node instead.
bool read_area(int n, BOARDREC& rec)
{
    RecordFile<BOARDREC> f(area_list_path(), OpenMode::Read);
    check(f, f.is_open());
    return f.read_at(n - 1, rec);
}

void show_area_header(const BOARDREC& a, int count, bool newscan_style)
{
    if (newscan_style) {
        OUTLN("New Scanning Area: " + a.AREANAME.str() + " (" + a.DESCRIPTION.str() + ")");
        return;
    }
    // This general header decides which way is taken: without it the built-in screen appears, even
    // if the area has a header file of its own.
    std::string generic = menu_file("areahdr.ans");
    if (!EXIST(generic)) {
        // The built-in header: a banner, then the area's name, description
        // and state in white.
        CLS();
        OUTLN("\x1b[0;1;34m\xdc\xdc\xdc\xdc\xdc\xdc\xdc\xdc\xdc\xdc\xdc\xdc\xdc\xdc\xdc\xdc\xdc\xdc\xdc\xdc\xdc\xdc\xdc\xdc"
              "\xdc\xdc\xdc\xdc\xdc\xdc\xdc\xdc\xdc\xdc\xdc\xdc\xdc\xdc\xdc\xdc\xdc\xdc\xdc\xdc\xdc\xdc\xdc\xdc\xdc\xdc"
              "\xdc\xdc\xdc\xdc\xdc\xdc\xdc\xdc\xdc\xdc\xdc\xdc\xdc\xdc\xdc\xdc\xdc\xdc\xdc\xdc\xdc\xdc\xdc\xdc\xdc\xdc"
              "\xdc\xdc\xdc");
        OUTLN("\x1b[44;37m  \xfe Message Area                                                               "
              "\x1b[0m");
        OUTLN("\x1b[1;34m\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf"
              "\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf"
              "\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf"
              "\xdf\xdf\xdf\x1b[0m");
        OUTLN("");
        const std::string rule(54, '\xc4');
        OUTLN("\x1b[0;36m                 \xda" + rule + "\xbf");
        // The upper border is on row 5, so these four lines are rows 6 to 9; the three texts below
        // go on rows 7 to 9, inside the box.
        for (int r = 0; r < 4; ++r)
            OUTLN("                 \xb3" + std::string(54, ' ') + "\xb3");
        OUTLN("                 \xc0" + rule + "\xd9\x1b[0m");
        OUTLN("");
        SETCOLOR(15);
        OUTAT(24, 7, "Area Name: " + a.AREANAME.str());
        OUTAT(24, 8, "Description: " + a.DESCRIPTION.str());
        OUTAT(24, 9,
              std::string(a.NETTYPE > 1 ? "Status: Net - Messages: " : "Status: Local - Messages: ") +
                  std::to_string(count));
        OUTLN("\r\r\r");
        return;
    }
    std::string own = menu_file((LOWERSTR(a.AREACMD.view()) + ".hdr").c_str());
    // The command is part of a file name here, so it must be a bare name before the path is looked
    // up. An area with the command "New" uses "new.hdr" if present, otherwise the general header.
    bool own_ok = is_bare_name(a.AREACMD.view()) && EXIST(own);
    const TemplateCode codes[] = {
        {'A', 'N', a.AREANAME.str(), 0, SendWith::Text, TextFrom::Caller},
        {'D', 'E', a.DESCRIPTION.str(), 0, SendWith::Text, TextFrom::Caller},
        {'M', 'S', std::to_string(count)},
        {'S', 'T', a.NETTYPE > 1 ? "Net" : "Local"},
    };
    expand_template(read_template(own_ok ? own : generic), codes, area_header_rules);
}

void CHANGEAREA(int n, bool newscan_style)
{
    // count_areas runs only for a positive n, and may create the list on the way.
    if (n <= 0 || n > count_areas()) {
        invalid_area();
        return;
    }
    BOARDREC kept = cur_area;
    int kept_record = cur_area_record;
    // Read into a separate record, so that a failed read or a refused access does not overwrite
    // the current area.
    BOARDREC fresh{};
    if (!read_area(n, fresh)) {
        invalid_area();
        return;
    }
    // A refused caller is shown the header of the area they are still in, and no change is logged.
    if (!CHECKACCESS(fresh.FLAGS.view())) {
        cur_area = kept;
        cur_area_record = kept_record;
        CURMSGAREANAME = cur_area.AREANAME.view();
        show_area_header(cur_area, message_count(cur_area), newscan_style);
        return;
    }
    cur_area = fresh;
    // Position and number are set together: choosing area 3 stores record 2 here and 3 in
    // CURMSGAREA.
    cur_area_record = n - 1;
    CURMSGAREA = static_cast<std::uint8_t>(n);
    CURMSGAREANAME = cur_area.AREANAME.view();
    show_area_header(cur_area, message_count(cur_area), newscan_style);
    WRITELOG("Changed to Area: " + cur_area.AREANAME.str());
}

void show_area_list()
{
    if (EXIST(menu_file("msgarea.top"))) {
        SHOWFILE(menu_file("msgarea.top"));
    } else {
        CLS();
        PIPEOUT("|08\xdc");
        SETCOLORS(11, 3);
        OUTLN("\xb3 Area Cmd \xb3 Name             \xb3 Description                     \xb3 # Msgs \xb3");
        PIPEOUTLN("|08" + std::string(74, '\xdf') + " ");
    }
    SETCOLOR(user().REGULARCOLOR);
    std::vector<BOARDREC> areas = all_areas();
    std::string mid_path = menu_file("msgarea.mid");
    bool have_mid = EXIST(mid_path);
    std::string mid = have_mid ? read_template(mid_path) : std::string();
    std::size_t next = 0;  // index of the next area to look at
    // Hands out the areas the caller has access to, one per call and in list order. The position
    // in next is shared by the outer loop and the template loop, so no area is shown twice.
    auto next_visible = [&](BOARDREC& out) {
        while (next < areas.size()) {
            const BOARDREC& a = areas[next++];
            if (CHECKACCESS(a.FLAGS.view())) {
                out = a;
                return true;
            }
        }
        return false;
    };
    // Each NX in the template starts a new piece, so a template with one NX shows two areas per
    // pass.
    const std::vector<std::string_view> pieces = split_template(mid, 'N', 'X');
    // Message bases are counted only if the template shows the count.
    const bool counts = template_has_code(mid, 'P', 'O');
    BOARDREC a{};
    while (next_visible(a)) {
        if (!have_mid) {
            OUTLN("  " + PADTEXT(a.AREACMD.view(), 11) + PADTEXT(a.AREANAME.view(), 20) +
                  PADTEXT(a.DESCRIPTION.view(), 40) + std::to_string(message_count(a)));
            continue;
        }
        // Each NX moves to the next area the caller may see. After an NX
        // with no further area the rest of the pass shows blank fields, and
        // the list ends with that pass.
        bool ran_out = false;
        // The outer loop has already fetched the area for the first piece. With five visible areas
        // and two pieces, the passes show areas 1 and 2, 3 and 4, then 5 and a blank one.
        for (std::size_t p = 0; p < pieces.size(); ++p) {
            if (p > 0 && !ran_out)
                ran_out = !next_visible(a);
            expand_template(pieces[p], area_list_codes(ran_out ? nullptr : &a, counts), area_list_rules);
        }
        if (ran_out)
            break;
    }
    if (EXIST(menu_file("msgarea.bot")))
        SHOWFILE(menu_file("msgarea.bot"));
    else
        PIPEOUTLN("|BX[|IS" + std::string(54, '\xc4') + "|BX]|RE");
    OUTLN("");
}

void SELECTAREA()
{
    OUTLN("");
    if (count_areas() == 0) {
        invalid_area();
        return;
    }
    // Only a question mark leads to another prompt; an empty answer, a match and an unknown
    // command all leave.
    for (;;) {
        std::string answer = PROMPTLINE(MYSTR->MSGAREAPROMPT.view(), 25, false);
        if (answer.empty())
            return;
        if (answer[0] == '?') {
            show_area_list();
            continue;
        }
        // Read again after the answer, so changes made by other nodes while the prompt was waiting
        // are seen.
        std::vector<BOARDREC> areas = all_areas();
        for (std::size_t i = 0; i < areas.size(); ++i) {
            // The first accessible match in list order wins. The index counts from 0, hence the
            // added 1 for the area number.
            if (CHECKACCESS(areas[i].FLAGS.view()) && MATCH(areas[i].AREACMD.view(), answer)) {
                CHANGEAREA(static_cast<int>(i) + 1, false);
                return;
            }
        }
        return;
    }
}

void next_area()
{
    ++CURMSGAREA;
    // Past the last area the step is taken back, and the current area stays without a message.
    if (CURMSGAREA <= count_areas())
        CHANGEAREA(CURMSGAREA, false);
    else
        --CURMSGAREA;
}

void previous_area()
{
    // Stops at the first area; from 0, with nothing chosen yet, it does nothing either.
    if (CURMSGAREA > 1) {
        --CURMSGAREA;
        CHANGEAREA(CURMSGAREA, false);
    }
}

void edit_current_area()
{
    BOARDREC before = cur_area;
    if (!area_editor(cur_area) || cur_area_record < 0)
        return;
    // Another node may have deleted or moved areas since this one was read:
    // the record is written back only where the same area still stands.
    ListLock lock;
    // Opened under the lock, which lasts through the comparison and the write, so no other node
    // can shift the records in between.
    RecordFile<BOARDREC> f(area_list_path(), OpenMode::ReadWrite);
    check(f, f.is_open());
    BOARDREC there{};
    // Name and access command identify the area. If it stood at record 4 and another node deleted
    // area 2, record 4 now holds its former successor, and writing there would destroy that one. A
    // record that can no longer be read counts as changed as well.
    if (!f.read_at(cur_area_record, there) || there.AREANAME.view() != before.AREANAME.view() ||
        there.AREACMD.view() != before.AREACMD.view()) {
        PIPEOUTLN("|12The area list changed on another node; nothing was saved.");
        WRITELOG("|12Area edit not saved: the list changed meanwhile (" + before.AREANAME.str() + ")");
        return;
    }
    check(f, f.write_at(cur_area_record, cur_area));
}

// The form starts from the defaults with the current user as sub-operator, and nothing is written
// unless the answer is to save.
void make_area()
{
    BOARDREC a = new_area_defaults(user().HANDLE.view());
    if (!area_editor(a))
        return;
    append_area(a);
    // The new area's index under the name its messages use, so that
    // newscan finds it.
    MAKEINDEX(MsgBase::area(a, CURCONF));
}

void kill_area()
{
    PIPEOUT2LN("Current Area:" + cur_area.AREANAME.str() + " (" + std::to_string(CURMSGAREA) + ")");
    int n = VALU(PROMPTLINE("Delete Message Area #: ", 3, false));
    if (n <= 0)
        return;
    // Taken only after the number has been entered, so other nodes are not held up by an open
    // prompt, and kept until the list has been replaced.
    ListLock lock;
    BOARDREC victim{};
    {
        RecordFile<BOARDREC> f(area_list_path(), OpenMode::ReadWrite);
        check(f, f.is_open());
        if (!f.read_at(n - 1, victim))
            return;  // no such area: nothing to delete
        WRITELOG("Deleted Area: " + victim.AREANAME.str());
        // The file names come from the victim's record, which is why they are worked out before it
        // is cleared.
        MsgBaseFiles files = MsgBase::area(victim, CURCONF).files();
        // Names that are empty and files that do not exist are skipped, so an area without
        // messages can be deleted too.
        for (const std::string* name : {&files.ndx, &files.hdr, &files.txt, &files.lock})
            if (!name->empty() && EXIST(*name))
                std::remove(name->c_str());
        // The zeroed record has an empty name, and that is the mark by which the loop below leaves
        // it out.
        BOARDREC zero{};
        check(f, f.write_at(n - 1, zero));
    }
    // The remaining areas keep their order and close the gap: after deleting area 2 of four, the
    // former areas 3 and 4 are numbers 2 and 3.
    std::vector<BOARDREC> keep;
    for (const BOARDREC& a : all_areas())
        if (!a.AREANAME.empty())
            keep.push_back(a);
    // Written in full under another name in the same directory before the rename, so a failed
    // write leaves the list file itself in place.
    std::string tmp = host_path(CNF->MSGDIR.view()) + "TMP$$$.$$$";
    if (!write_file_replacing(tmp, keep.data(), keep.size() * sizeof(BOARDREC)) ||
        std::rename(tmp.c_str(), area_list_path().c_str()) != 0)
        runtime_error_exit(101);
}
