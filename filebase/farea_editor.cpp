/*
 * Edits file area records on a full-screen form and adds files to the current area's list, singly,
 * by asking about each file of a directory, or in bulk. The form changes a record in memory and
 * only reports whether to save; its callers write the list. Commands that edit the current area or
 * add files call load_current_area first, because the record it enters decides which list is
 * written. The three adding commands end in add_file, which builds the entry and appends it.
 */
#include "filebase/fareas.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/cnfgrec.h"
#include "core/gensubs.h"
#include "core/vars.h"
#include "filebase/farea_list.h"
#include "platform/console.h"
#include "term/input.h"
#include "term/lightbar.h"
#include "term/output.h"
#include "term/pipes.h"

namespace {

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// One line of the form. The key is both the letter drawn in brackets and the one that selects the
// field.
struct EditRow {
    int row;
    char key;
    const char* label;  // after the key, padded to 15
    int width;          // 0: a yes/no field
};
// The frame is printed line by line in array order while values are placed by row number, so the
// rows must stay consecutive from 4. A new key also needs a case in field_text, a place in the
// editor's key string and, for a text field, a case in its switch.
constexpr EditRow edit_rows[] = {
    {4, 'N', "ame", 25},          {5, 'D', "escription", 25}, {6, 'P', "ath", 40},
    {7, 'S', "ub-Op", 25},        {8, 'W', " Password", 10},  {9, 'A', "ccess Flags", 25},
    {10, '+', " Upload", 0},      {11, '-', " Download", 0},  {12, 'X', " Download Flag", 25},
    {13, 'U', "pload Flags", 25},
};
// The frame, a space, the bracketed key and the 15-character label take columns 1 to 20 and the
// divider column 21, so a value starts after one blank.
constexpr int value_col = 23;

// Gives the text of a field for the first drawing, for the start of an edit and for the redraw
// after it.
std::string field_text(const FAREAREC& a, char key)
{
    switch (key) {
    case 'N': return a.AREA.str();
    case 'D': return a.DESCRIPTION.str();
    case 'P': return a.PATH.str();
    case 'S': return a.SUBOP.str();
    case 'W': return a.PASSWORD.str();
    case 'A': return a.FLAGS.str();
    case '+': return a.UPLOAD ? "Yes" : "No";
    case '-': return a.DOWNLOAD ? "Yes" : "No";
    case 'X': return a.DOWNFLAG.str();
    case 'U': return a.UPFLAG.str();
    default: return {};
    }
}

void draw_editor(const FAREAREC& a)
{
    CLS();
    OUTLN("");
    PIPEOUT2LN("|CM  File Area Configuration ");
    PIPEOUT2LN("|BX\xd5" + std::string(77, '\xcd') + "\xb8");
    for (const EditRow& r : edit_rows) {
        std::string label = r.label;
        label.resize(15, ' ');
        PIPEOUT2LN(std::string("|BX\xb3 |MS[|IN") + r.key + "|MS]|IS" + label + "|BX\xb3" + std::string(57, ' ') +
                   "\xb3");
    }
    PIPEOUT2LN("|BX\xd4" + std::string(77, '\xcd') + "\xbe");
    PIPEOUT2LN(std::string(71, ' ') + "|MS(|INQ|MS)|PRuit  ");
    // Values go on in a second pass, over the finished frame, in the user's status colour or in 7
    // when no user record is loaded.
    SETCOLOR(UREC ? UREC->STATCOLOR : 7);
    for (const EditRow& r : edit_rows)
        OUTAT(value_col, r.row, field_text(a, r.key));
}

// A directory typed in the editor ends in a separator; "\" and "/" are
// both taken as one.
void end_with_separator(std::string& path)
{
    // "C:\UP" becomes "C:\UP\", while an empty path stays empty instead of turning into a bare
    // separator.
    if (path.size() > 1 && path.back() != '\\' && path.back() != '/')
        path += '\\';
}

// The regular files of a directory, by name: what "*.*" finds on the PC,
// without the entries for the directory, its parent and subdirectories.
std::vector<std::string> files_in(const std::string& dir)
{
    std::vector<std::string> names;
    std::string d = host_path(dir);
    // A directory that can't be opened gives an empty list, so the adding loops simply do nothing.
    DIR* h = opendir(d.c_str());
    if (!h)
        return names;
    while (dirent* e = readdir(h)) {
        std::string n = e->d_name;
        if (n == "." || n == "..")
            continue;
        if (regular_file_exists(d + (d.empty() || d.back() == '/' ? "" : "/") + n))
            names.push_back(n);
    }
    closedir(h);
    // readdir promises no order. The sort is by byte value, so "B.ZIP" comes before "a.zip".
    std::sort(names.begin(), names.end());
    return names;
}

MENUBARREC add_file_bar()
{
    MENUBARREC bar{};
    bar.MENUNAME = "Add File";
    const char* choices[] = {" Yes ", " No ", " View ", " Delete ", " Quit "};
    bar.NUMCHOICES = 5;
    for (int i = 0; i < 5; ++i) {
        bar.CHOICE[i] = choices[i];
        bar.HIGHCHR[i] = 1;
    }
    bar.DEFCHOICE = 1;
    bar.KEYCMDS = "YNVDQ";
    return bar;
}

// The directory the adding commands start from: the current area's, edited.
std::string ask_directory(const char* title)
{
    // The area's path is offered as the starting text and the edited one is left in INPUT. The
    // result may lack its final separator; the callers add it after checking for an empty answer.
    INPUT = current_file_area().PATH.view();
    OUTLN(title);
    std::string dir(INPUT.view());
    FIELDEDIT(dir, CONCOL(), CONROW(), 40);
    INPUT = dir;
    OUTLN("");
    return dir;
}

// Loads the current area when none has been entered, so that a save goes
// over the area it was read from.
bool load_current_area()
{
    if (file_area_entered())
        return true;
    // Makes a missing list before it is read, which can take a SysOp into the editor for a first
    // area.
    count_file_areas();
    FAREAREC a{};
    if (!read_farea(CURFILEAREA, a) || farea_deleted(a)) {
        PIPEOUTLN(MYSTR->INVALIDMSGAREA.view());
        return false;
    }
    // CHANGEFILEAREA returns nothing and may refuse for access flags or a wrong password, so
    // success is read from whether an area is now entered.
    CHANGEFILEAREA(CURFILEAREA);
    return file_area_entered();
}

}  // namespace

// Fields are changed in the record as they are edited, even if the final answer is No, so callers
// pass a copy and drop it when this returns false.
bool file_area_editor(FAREAREC& a)
{
    draw_editor(a);
    for (;;) {
        // A special key is taken whole and means nothing here.
        const Key key = read_key();
        if (key.special())
            continue;
        char k = upper(static_cast<char>(key.ch));
        // The ten field keys and Q; other characters are ignored without a redraw.
        if (std::string_view("NPWSAUXD-+Q").find(k) == std::string_view::npos)
            continue;
        if (k == 'Q')
            break;
        const EditRow* row = nullptr;
        for (const EditRow& r : edit_rows)
            if (r.key == k)
                row = &r;
        if (!row)
            continue;
        if (row->width == 0) {
            BoolByte& flag = k == '+' ? a.UPLOAD : a.DOWNLOAD;
            // Clears the width of the old word before the flip: 3 for "Yes", 2 for "No".
            CLEARFIELD(value_col, row->row, flag ? 3 : 2);
            flag = !flag;
            SETCOLOR(UREC ? UREC->STATCOLOR : 7);
            OUTAT(value_col, row->row, flag ? "Yes" : "No");
            continue;
        }
        std::string s = field_text(a, k);
        FIELDEDIT(s, value_col, row->row, row->width);
        switch (k) {
        case 'N': a.AREA = s; break;
        case 'D': a.DESCRIPTION = s; break;
        case 'P':
            end_with_separator(s);
            a.PATH = s;
            break;
        case 'S': a.SUBOP = s; break;
        case 'W': a.PASSWORD = s; break;
        case 'A': a.FLAGS = s; break;
        case 'X': a.DOWNFLAG = s; break;
        case 'U': a.UPFLAG = s; break;
        default: break;
        }
        // Read back from the record, so the screen shows what was stored, including a separator
        // added to the path.
        std::string shown = field_text(a, k);
        CLEARFIELD(value_col, row->row, static_cast<int>(shown.size()));
        SETCOLOR(UREC ? UREC->STATCOLOR : 7);
        OUTAT(value_col, row->row, shown);
    }
    MOVETO(1, 23);
    return YESNO("Save Changes: ", true);
}

void edit_current_file_area()
{
    if (!load_current_area())
        return;
    FAREAREC a = current_file_area();
    if (!file_area_editor(a))
        return;  // the area stays as it was loaded
    // The list is written first and the area in memory follows only on success, so a failed write
    // leaves the current area as it was.
    if (rewrite_farea(current_file_area_record(), a))
        set_current_file_area(current_file_area_record(), a);
}

void add_file_area()
{
    FAREAREC a = current_file_area();
    if (!file_area_entered())
        a = new_farea_defaults(UREC ? UREC->HANDLE.view() : std::string_view());
    // The new area starts from the current one's values; the current area
    // stays what it was, saved or not.
    if (file_area_editor(a))
        append_farea(a);
}

// The single form prompts and reports a missing file; the mass form asks nothing and skips a file
// it can't size.
void add_file(std::string path, bool mass)
{
    INPUT.clear();
    if (!mass) {
        SETCOLOR(15);
        if (path.empty())
            path = PROMPTLINE("Path\\FileName: ", 25, false);
        if (path.empty())
            return;
        if (!regular_file_exists(path)) {
            OUTLN("File not found.");
            return;
        }
    }
    // Without an entered area there is no list to append to.
    if (!file_area_entered())
        return;
    // For the mass form this is the only check that the path is a regular file.
    const long long bytes = file_size_bytes(path);
    if (bytes < 0)
        return;
    FFILEREC e{};
    e.FROM = UREC ? UREC->HANDLE.view() : std::string_view();
    e.WHEN = e.WHENRATED = NOW();
    // The path is kept as typed: the host's file names tell the cases apart.
    e.FILENAME = mass ? std::string(name_part(path)) : UPSTRING(name_part(path));
    e.PATH = path;
    // Whole kilobytes, rounded down: 2047 bytes give 1 and 1023 give 0.
    e.FSIZE = static_cast<std::int32_t>(bytes / 1024);
    if (!mass) {
        e.POINTS = VALU(PROMPTLINE("File Value: ", 5, false));
        e.DESCRIPTION = PROMPTLINE("Single Line Description: ", 40, false);
        e.DOWNLOADED = 0;
        e.SENDTO = PROMPTLINE("Send To: ", 25, false);
        e.PASSWORD = PROMPTLINE("File Password: ", 25, false);
        e.NEWFILE = false;
        e.SPECIALFILE = YESNO("Mark as Special: ", false);
    } else {
        e.NEWFILE = true;
    }
    e.ABORTED = e.CRASHED = false;
    // Stopping here keeps the area's count from rising for an entry that was not written.
    if (!append_file_entry(current_file_list(), e))
        return;
    OUTLN("File added.");
    if (!mass) {
        std::int16_t now = 0;
        // The count comes from the list, not from memory: with 12 held here and 13 on disk after
        // another node's addition, now becomes 14. Only NUMFILES is replaced in the copy held in
        // memory.
        if (raise_file_count(current_file_area_record(), current_file_area().AREA.view(), now))
            set_current_file_area(current_file_area_record(), [&] {
                FAREAREC a = current_file_area();
                a.NUMFILES = now;
                return a;
            }());
    }
}

void add_one_file()
{
    if (load_current_area())
        add_file("", false);
}

void add_files_asking()
{
    if (!load_current_area())
        return;
    std::string dir = ask_directory("--- Manual File Adding ---");
    if (dir.empty())
        return;
    // Names are joined straight onto dir below, so the separator must be there first.
    end_with_separator(dir);
    for (const std::string& name : files_in(dir)) {
        OUTLN(name);
        MENUBARREC bar = add_file_bar();
        char c = LIGHTBAR(bar);
        // Quitting ends the whole run; files already added stay in the list.
        if (c == 'Q')
            return;
        if (c == 'Y')
            add_file(dir + name, false);
    }
}

void add_files_mass()
{
    if (!load_current_area())
        return;
    std::string dir = ask_directory("--- Mass File Adding ---");
    if (dir.empty())
        return;
    end_with_separator(dir);
    // add_file returns no result, so a file that fails does not stop the ones after it.
    for (const std::string& name : files_in(dir))
        add_file(dir + name, true);
}
