/*
 * Edits message area records on a full-screen form and carries out the three commands around it:
 * changing the current area, adding one and deleting one. The form works in place on a record its
 * caller owns, and its result only says whether that record should be stored. One table ties each
 * command key to a screen row and a field width, and drawing, key lookup and redrawing all go
 * through it. Storing is left to the area list functions, which take the list's lock themselves,
 * so no lock is held while someone sits in the form.
 */
#include "msgbase/areas.h"

#include <string>
#include <string_view>

#include "core/cnfgrec.h"
#include "core/gensubs.h"
#include "core/vars.h"
#include "msgbase/area_list.h"
#include "msgbase/storage.h"
#include "platform/console.h"
#include "term/input.h"
#include "term/output.h"
#include "term/pipes.h"
#include "users/users.h"

namespace {

const USERREC& user() { return user_record(); }

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// One line of the form: the screen row, the key that selects it, its label, and the width used
// both to edit and to clear its value.
struct EditRow {
    int row;
    char key;
    const char* label;
    int width;
};
// The entries must stay in screen order without gaps from row 4, because draw_editor prints the
// frame line by line but places the values by row number. A new key also needs a case in
// field_text and in area_editor, and a place in the editor's list of accepted keys.
constexpr EditRow edit_rows[] = {
    {4, 'C', "Access Command", 8}, {5, 'N', "Name", 25},           {6, 'D', "Description", 40},
    {7, 'S', "Sub-Op", 25},        {8, 'P', "Password", 25},       {9, 'L', "Access Flags", 40},
    {10, 'O', "Post Flags", 40},   {11, 'M', "Max Messages", 5},   {12, 'K', "# Msgs to Kill", 5},
    {13, 'T', "Area Type", 0},     {14, 'F', "Net Address", 40},   {15, 'X', "Net Directory", 40},
    {16, 'E', "Private E-Mail", 3},
};

// The text a field shows for its key. "No " carries a blank so that it fully covers "Yes" when the
// flag is switched without clearing the field.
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

// Column 24 follows from the frame: border, blank, bracketed key and blank fill columns 1 to 6,
// the label 7 to 21, the inner border 22, and one blank 23.
void show_value(const BOARDREC& a, const EditRow& r)
{
    SETCOLOR(user().STATCOLOR);
    OUTAT(24, r.row, field_text(a, r.key));
}

// The whole width is cleared first, since a shorter new value would leave the tail of the old one
// standing.
void redraw_field(const BOARDREC& a, const EditRow& r)
{
    CLEARFIELD(24, r.row, r.width);
    show_value(a, r);
}

// A message at the field for two seconds, then gone whole: the field is
// redrawn over a clean row, never beside what is left of the message.
void flash_at(int row, const std::string& text)
{
    SETCOLOR(12);
    OUTAT(24, row, text);
    CONDELAY(2000);
    // The length cleared is that of the message, not of the field: "Can't be greater than 100!"
    // has 26 characters, while the numeric field it covers is only 5 wide.
    CLEARFIELD(24, row, static_cast<int>(text.size()));
}

// The line under the box tells how long a text field may be while it is
// edited: what does not fit is not taken.
constexpr int hint_row = 19;
void show_hint(int width)
{
    MOVETO(1, hint_row);
    PIPEOUT2("|08Up to " + std::to_string(width) + " characters; Enter keeps the field.");
}
void clear_hint()
{
    MOVETO(1, hint_row);
    CLEARLINE();
}

// Accepts one to eight ASCII letters or digits. An empty command fails here, so a caller that
// allows one must test for it first, as area_editor does.
bool valid_area_command(std::string_view c)
{
    if (c.empty() || c.size() > 8)
        return false;
    for (char ch : c)
        if (!((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9')))
            return false;
    return true;
}

// A user file that cannot be opened gives the same answer as an unknown handle. The search result
// is kept in a variable so that the file is closed before returning.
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
    // Thirteen lines starting at row 4 put the lower border on row 17 and the quit line on row 18.
    // Each line is 22 + 56 + 1 = 79 columns wide, the same as the borders.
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
    // Shares row 18 with the quit prompt, whose text begins only at column 72.
    MOVETO(1, 18);
    PIPEOUT2("|08Last Date Scanned: " + DATESTR(a.LASTSCAN));
}

// Edits a record on screen; true when the caller wants it saved.
bool area_editor(BOARDREC& a)
{
    WRITELOG("Edit: " + a.AREANAME.str());
    draw_editor(a);
    for (;;) {
        // A special key is taken whole and means nothing here: its scan code
        // must not be read as a command letter (Left is K, Down is P).
        const Key key = read_key();
        if (key.special())
            continue;
        char k = upper(static_cast<char>(key.ch));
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
        // Generic because the record's text fields differ in type. Editing happens on a copy that
        // is then assigned back, and the redraw shows what the record really holds afterwards.
        auto edit_text = [&](auto& field) {
            std::string s(field.view());
            show_hint(row->width);
            // Set after the hint, which prints in a colour of its own.
            SETCOLOR(user().CMDCOLOR);
            FIELDEDIT(s, 24, row->row, row->width);
            clear_hint();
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
            // The sub-operator must be an existing user, so the field is offered again until the
            // lookup succeeds.
            for (;;) {
                edit_text(a.SUBOP);
                if (user_exists(a.SUBOP.view()))
                    break;
                std::string msg = "No such user.";
                // Blanks after the 13 letters cover the rest of a longer handle while the message
                // stands.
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
            // Ends the directory in a backslash, so "NET" becomes "NET\". An empty or
            // one-character entry is left as typed.
            if (d.size() > 1 && d.back() != '\\') {
                a.DIRECTORY = d + "\\";
                redraw_field(a, *row);
            }
            break;
        }
        case 'M':
        case 'K': {
            std::string s = field_text(a, k);
            FIELDEDIT(s, 24, row->row, 5);
            int v = VALU(s);
            if (k == 'M') {
                if (v < 10) {
                    flash_at(row->row, "Can't be less than 10!");
                    v = 10;
                }
                a.MAXMSGS = static_cast<std::int16_t>(v);
            } else {
                if (v < 0)
                    v = 1;
                // Too large a count falls back to a tenth of the maximum: with MAXMSGS 100, an
                // entry of 250 becomes 10.
                if (v > a.MAXMSGS) {
                    flash_at(row->row, "Can't be greater than " + std::to_string(a.MAXMSGS) + "!");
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
            show_value(a, *row);
            break;
        default: break;
        }
    }
    MOVETO(1, 23);
    // The record already carries the edits at this point; a refusal only tells the caller not to
    // store them.
    return YESNO("Save Changes:", true);
}

}  // namespace

void edit_current_area()
{
    BOARDREC& area = editable_current_area();
    // A negative position means that no area has been read from the list yet, so there is no
    // record to write to.
    if (!area_editor(area) || current_area_position() < 0)
        return;
    // Another node may have deleted or moved areas since this one was read:
    // the record is written back only where the area as it was read still
    // stands (not the copy an unsaved edit left behind).
    const BOARDREC& before = current_area_as_loaded();
    if (rewrite_area_if_unchanged(current_area_position(), before, area)) {
        // Makes the stored version the new basis for comparison; otherwise the next save after a
        // rename would be taken for a change by another node.
        current_area_saved();
    } else {
        PIPEOUTLN("|12The area list changed on another node; nothing was saved.");
        WRITELOG("|12Area edit not saved: the list changed meanwhile (" + before.AREANAME.str() + ")");
    }
}

// The user who creates the area is proposed as its sub-operator. Refusing to save leaves the list
// and the message files untouched.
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
    PIPEOUT2LN("Current Area:" + current_area().AREANAME.str() + " (" + std::to_string(CURMSGAREA) + ")");
    int n = VALU(PROMPTLINE("Delete Message Area #: ", 3, false));
    if (n <= 0)
        return;
    // The message files are found through the record's own name, so they are erased in the
    // callback, while that record is still intact. For a number without an area the callback does
    // not run, and nothing is logged or erased.
    delete_area(n, [](const BOARDREC& victim) {
        WRITELOG("Deleted Area: " + victim.AREANAME.str());
        erase_base(MsgBase::area(victim, CURCONF));
    });
}
