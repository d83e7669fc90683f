/*
 * Edits the accounts of one users list on screen: a prompt picks users by number, handle, prefix
 * or scan, and each one opens a full-screen form. The form works on a copy of the record; ordinary
 * field keys change that copy, and the list is written when the editor quits and agrees to save.
 * Deleting a user and the global commands act on the list at once. The users list has to be open
 * and its name noted in editing_list before a form starts, because the checks for the logged-in
 * caller's own account compare against that name. Level rules keep anyone but the SysOp from
 * editing or granting at or above his own level.
 */
#include "users/user_editor.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/cnfgrec.h"
#include "core/gensubs.h"
#include "core/vars.h"
#include "platform/console.h"
#include "term/input.h"
#include "term/output.h"
#include "term/pipes.h"
#include "users/services.h"
#include "users/sysop_tools.h"
#include "users/users.h"

namespace user_editor {

// The comparison is strict: an editor of level 50 may open a user of level 49 but not one of 50,
// which also shuts out his own record. Without a user record nobody but the SysOp passes.
bool may_edit(int edited_level) { return ISSYSOP() || (UREC && edited_level < UREC->LVL); }

// Keeping or lowering a level passes for anyone; raising it is allowed up to just below the
// editor's own. With an editor of level 50 and an old level of 20, 49 passes and 50 is refused.
bool may_set_level(int old, int wanted)
{
    return ISSYSOP() || wanted <= old || (UREC && wanted < UREC->LVL);
}

// A profile sets both levels in one go, so both must pass. The file level is also measured against
// the editor's main level, not against his file level.
bool may_apply_profile(const USERREC& u, const PROFILEREC& p)
{
    return may_set_level(u.LVL, p.ACLVL) && may_set_level(u.XLVL, p.XFERLVL);
}

// A handle of digits alone is refused because the editor's prompt takes such an answer as a user
// number: "123" would open record 123 and never the user of that name.
bool acceptable_handle(std::string_view handle)
{
    bool digits_only = !handle.empty() && std::all_of(handle.begin(), handle.end(), [](char c) {
        return c >= '0' && c <= '9';
    });
    return VALIDHANDLE(handle) && !digits_only;
}

// The string is rebuilt from a table of 25 places, so the result is in alphabetical order without
// duplicates, and characters outside A to Y drop out. Toggling B in "CA" gives "ABC", and toggling
// it again gives "AC". A letter outside A to Y toggles nothing.
std::string toggle_flag(std::string_view flags, char letter)
{
    bool held[25] = {};
    for (char c : flags)
        if (c >= 'A' && c <= 'Y')
            held[c - 'A'] = true;
    if (letter >= 'A' && letter <= 'Y')
        held[letter - 'A'] = !held[letter - 'A'];
    std::string out;
    for (int i = 0; i < 25; ++i)
        if (held[i])
            out += static_cast<char>('A' + i);
    return out;
}

}  // namespace user_editor

using namespace user_editor;

namespace {

// The flags stop at Y, which leaves Z free as the exit key of the flag editor.
constexpr std::string_view all_flags = "ABCDEFGHIJKLMNOPQRSTUVWXY";
// Screen columns. The widest left value runs from 22 to 46 and so ends before the right labels at
// 50.
constexpr int left_value = 22, right_label = 50, right_value = 72;
// The fields end at row 17 and the flags stand on row 18, so everything from here down may be
// wiped for questions.
constexpr int dialog_row = 20;

// The list USEREDITOR has open, for the whole editing run.
std::string editing_list;

// Takes the key as an unsigned byte and shifts a to z alone; digits, signs, Return and bytes above
// 127 come back unchanged.
char upper(std::uint8_t c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c); }

// An empty string counts as no number, so the caller needs no test of its own.
bool all_digits(std::string_view s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Strips blanks at both ends but not inside, and no other white space. A text of blanks alone
// becomes empty.
std::string trimmed(std::string_view s)
{
    std::size_t a = s.find_first_not_of(' ');
    if (a == std::string_view::npos)
        return {};
    std::size_t b = s.find_last_not_of(' ');
    return std::string(s.substr(a, b - a + 1));
}

// Before the text record is loaded the prompts come from an empty one, so that callers need not
// test MYSTR. It is static because a reference to it is handed out.
const STRINGREC& strings()
{
    static const STRINGREC empty{};
    return MYSTR ? *MYSTR : empty;
}

// Is user n of the list being edited the caller himself?
bool is_session_user(int n)
{
    // User numbers count within one list, so number 5 of another list is a different account: the
    // list's name has to agree as well.
    return caller_logged_in() && n == UNUM && logged_in_list() == std::string_view(editing_list);
}

// A date that prints as "0/0/80" is treated as no date at all.
std::string date_or_na(std::int32_t t)
{
    std::string d = DATESTR(t);
    return d == "0/0/80" ? "N/A" : d;
}

// The fields of the edit screen: the key, its label, where it stands.
struct Field {
    // Compared after upper(), so a letter here must be a capital.
    char key;
    const char* label;
    bool right;  // right column
    int row;
    int width;   // of the value when edited; 0 for a label alone
};

// Drives both the drawing and the key lookup. Keys must be unique, since field_of returns the
// first match, and Q must stay out because the edit loop takes it before looking here. Rows must
// stay below 18, where the flags are drawn.
constexpr Field fields[] = {
    {'H', "Handle", false, 2, 25},      {'R', "Real Name", false, 3, 25},   {'W', "Password", false, 4, 10},
    {'P', "Phone #", false, 5, 10},     {'N', "User Note", false, 6, 25},   {'S', "SysOp Note", false, 7, 25},
    {'M', "Main Level", false, 8, 5},   {'T', "Time Left", false, 9, 5},    {'Z', "Time Limit", false, 10, 5},
    {'B', "Time Bank", false, 11, 5},   {'#', "Posts", false, 12, 5},       {'L', "# Logins", false, 13, 5},
    {'%', "PCR", false, 14, 5},         {'E', "Exp Date", false, 15, 25},   {'/', "Birth Date", false, 16, 8},
    {'\\', "Gender", false, 17, 1},     {'F', "File Level", true, 2, 5},    {'X', "File Points", true, 3, 5},
    {'+', "Uploads", true, 4, 5},       {'>', "Up K", true, 5, 5},          {'-', "Downloads", true, 6, 5},
    {'<', "Down K", true, 7, 5},        {'$', "Up/Down Ratio", true, 8, 5}, {'^', "KiloByte Ratio", true, 9, 5},
    {'=', "Set Profile", true, 10, 0},  {'!', "Flags", true, 11, 0},        {'A', "Access", true, 12, 0},
    {'I', "Interviews", true, 13, 0},   {'.', "Global", true, 14, 0},       {'?', "Find User", true, 15, 0},
    {'*', "Msg Access", true, 16, 0},   {'D', "Delete", true, 17, 0},
};

// Null for a key that has no field; the edit loop relies on that to ignore it.
const Field* field_of(char key)
{
    for (const Field& f : fields)
        if (f.key == key)
            return &f;
    return nullptr;
}

int value_col(const Field& f) { return f.right ? right_value : left_value; }

// What a field shows; caller text is marked so.
struct Shown {
    std::string text;
    // Board is the default, so text that a caller may have typed must be marked by hand where it
    // is produced.
    TextFrom from = TextFrom::Board;
};

// Turns one field of the record into display text. Keys that are labels alone fall to the default
// and give an empty text.
Shown shown_value(const USERREC& u, char key)
{
    auto num = [](long v) { return Shown{std::to_string(v)}; };
    auto caller = [](std::string_view s) { return Shown{std::string(s), TextFrom::Caller}; };
    switch (key) {
    case 'H': return caller(u.HANDLE.view());
    case 'R': return caller(u.REALNAME.view());
    // Never the password itself: whether there is one.
    case 'W': return Shown{u.PASSWORD[0].empty() ? "|08(none)" : "********"};
    case 'P': return caller(u.PHONE[0].view());
    case 'N': return caller(u.USERNOTE.view());
    case 'S': return caller(u.SYSOPNOTE.view());
    case 'M': return num(u.LVL);
    case 'T': return num(u.TIMELEFT);
    case 'Z': return num(u.TIMELIMIT);
    case 'B': return num(u.TIMEBANK);
    case '#': return num(u.POSTS);
    case 'L': return num(u.NUMCALLS);
    case '%': return num(u.PCR);
    case 'E': return Shown{date_or_na(u.EXPDATE)};
    case '/':
        if (u.AGE.empty())
            return {};
        // AGE holds the birth date as text, and the age is worked out from it. Eight characters of
        // date, a two-digit age in brackets and the blanks make 16, the width show_value clears
        // for this field.
        return Shown{std::string(u.AGE.view()) + " (" + std::to_string(UAGE(u.AGE.view())) + ")   ", TextFrom::Caller};
    // A zero byte means no gender is set; it must become an empty text and not a string holding a
    // NUL.
    case '\\': return caller(u.GENDER ? std::string(1, u.GENDER) : std::string());
    case 'F': return num(u.XLVL);
    case 'X': return num(u.FILEPTS);
    case '+': return num(u.UPLOADS);
    case '>': return num(u.UPK);
    case '-': return num(u.DOWNLOADS);
    case '<': return num(u.DOWNK);
    case '$': return num(u.UP_DOWN_RATIO);
    case '^': return num(u.UP_DOWN_K_RATIO);
    default: return {};
    }
}

void show_value(const USERREC& u, const Field& f)
{
    if (!f.width)
        return;
    Shown v = shown_value(u, f.key);
    // The old value is blanked first, so a shorter one leaves no remains. On the right, 8 columns
    // from 72 reach column 79; the birth date needs 16 for the age behind it.
    int width = f.key == '/' ? 16 : (f.right ? 8 : 25);
    CLEARFIELD(value_col(f), f.row, width);
    SETCOLOR(15);
    PIPEOUT2(v.text, v.from);
    SETCOLOR(7);
}

// The flags are not in the field table, so they are drawn apart, both with the whole screen and
// after each change in the flag editor.
void show_flags(const USERREC& u)
{
    CLEARFIELD(left_value, 18, 25);
    SETCOLOR(15);
    OUTSTR(u.ACCESSFLAGS.view());
    SETCOLOR(7);
}

void show_values(const USERREC& u)
{
    for (const Field& f : fields)
        show_value(u, f);
    show_flags(u);
}

// Draws everything from an empty screen. It has to be called again after anything that writes over
// the fields, as the profile list does.
void draw_screen(const USERREC& u, int n)
{
    CLS();
    PIPEOUT("|15User Editor |08- |03User |11#" + std::to_string(n) + " |08(|07" + editing_list + "|08)");
    MOVETO(right_label, 1);
    PIPEOUT("|03Last on |11" + date_or_na(u.LASTCALL));
    for (const Field& f : fields) {
        MOVETO(f.right ? right_label : 2, f.row);
        PIPEOUT(std::string("|08[|11") + f.key + "|08] |03" + f.label);
    }
    MOVETO(2, 18);
    PIPEOUT("|03    Access Flags");
    MOVETO(right_label, 18);
    PIPEOUT("|08[|11Q|08] |03Quit");
    show_values(u);
}

// The rows below the fields, for questions; the cursor at their start.
void clear_dialog()
{
    for (int r = dialog_row; r <= CON_ROWS; ++r) {
        MOVETO(1, r);
        CLEARLINE();
    }
    MOVETO(1, dialog_row);
    SETCOLOR(7);
}

// A short note in the dialog rows, left for two seconds.
void note(std::string_view text)
{
    clear_dialog();
    PIPEOUT(text);
    CONDELAY(2000);
    clear_dialog();
}

// True means refused, with the note already shown, so a caller simply returns. The text passed in
// finishes the sentence "Only the SysOp ...".
bool editor_is_sysop_only(std::string_view what)
{
    if (ISSYSOP())
        return false;
    note("|12Only the SysOp " + std::string(what) + ".|07");
    return true;
}

// The numbers of the record are handed in and out by value: the record is
// packed, many of its numbers sit at odd offsets, and a reference or pointer
// to one would be a misaligned access.
template <class Int>
Int edited_number(const Field& f, Int value, long low = -32767, long high = 32767)
{
    // A total past the range (the K fields hold more) starts at the range's
    // end: its own digits, cut to the field's width, would be taken for a
    // different number when the field is left unchanged.
    std::string s = std::to_string(std::clamp(static_cast<long>(value), low, high));
    FIELDEDIT(s, value_col(f), f.row, f.width);
    long v = VALU(s);
    // The limit is applied before the cast, so the field's type receives a number within
    // low..high, by default -32767 to 32767.
    return static_cast<Int>(std::clamp(v, low, high));
}

// value must be a member of u itself: the redraw reads the record again by the field's key and
// would otherwise show the old text.
template <std::size_t N>
void edit_text(USERREC& u, const Field& f, CStr<N>& value)
{
    std::string s(value.view());
    FIELDEDIT(s, value_col(f), f.row, f.width);
    value = s;
    show_value(u, f);
}

// Serves the main and the file level. Each refusal gives back the level passed in, so the caller
// can assign the result without a test.
std::int16_t edited_level(const USERREC& u, const Field& f, std::int16_t level)
{
    // The field opens only for a user below the editor's own level, or for
    // a SysOp; without it the key does nothing.
    if (!ISSYSOP() && !(UREC && u.LVL < UREC->LVL))
        return level;
    std::string s = std::to_string(level);
    FIELDEDIT(s, value_col(f), f.row, f.width);
    std::int16_t wanted = VALU(s);
    // With an editor of level 50 and a user of 20, typing 60 shows the note and leaves 20, while
    // 40 is taken.
    if (!may_set_level(level, wanted)) {
        note("|12A level at or above your own is the SysOp's to give.|07");
        return level;
    }
    return wanted;
}

void edit_handle(USERREC& u, int n, const Field& f)
{
    std::string s(u.HANDLE.view());
    FIELDEDIT(s, value_col(f), f.row, f.width);
    s = trimmed(s);
    // The tests run on a changed handle alone, so an older one that would fail them today can stay
    // as it is.
    if (s != u.HANDLE.view()) {
        if (!acceptable_handle(s))
            note("|12That is no handle a caller could log in with.|07");
        else if (handle_owner(s, n) >= 0)
            note(strings().DUPHANDLE.view());
        else
            u.HANDLE = s;
    }
    // Redrawn in every case: after a refusal this replaces the typed text with the handle still in
    // the record.
    show_value(u, f);
}

void edit_password(USERREC& u, const Field& f)
{
    // Typed masked; an empty answer keeps the password (an account without
    // one would let anybody in).
    CLEARFIELD(value_col(f), f.row, 25);
    SETCOLOR(user_record().INPUTCOLOR);
    // DOTS is shared by all input, so it must be switched off again right after the line is read,
    // or later answers would be masked too.
    DOTS = true;
    // The limit is what the record can hold, so a password is not accepted here at a length that
    // could not be stored whole.
    std::string s = LINEINPUT(static_cast<int>(u.PASSWORD[0].capacity()));
    DOTS = false;
    if (!s.empty())
        u.PASSWORD[0] = s;
    show_value(u, f);
}

// Changes every user of the list (from `first`) and, so that nothing undoes
// the change, the edit copy and the session's own record when they are
// among them.
void change_everyone(USERREC& copy, int n, int first, const std::function<void(USERREC&)>& change)
{
    // The list itself is changed first, then the two records held in memory, which would otherwise
    // write their old values back on their next save.
    update_every_user(first, change);
    // An edit copy without a handle stands for a free record and is left alone.
    if (n >= first && !copy.HANDLE.empty())
        change(copy);
    // The caller's record is touched only when he is logged in from the list being edited; his
    // number in another list means someone else.
    if (caller_logged_in() && UNUM >= first && logged_in_list() == std::string_view(editing_list))
        change(*UREC);
}

// The change reaches the list as soon as the value is given, without waiting for the save question
// of the edit screen; answering No there does not take it back.
void global_commands(USERREC& copy, int n)
{
    if (editor_is_sysop_only("changes every user at once"))
        return;
    clear_dialog();
    PIPEOUTLN("|15      - Global Commands - ");
    PIPEOUTLN("|03Valid Items:");
    PIPEOUTLN("|11  N,M,Z,B,%,E,F,X,$,^,!,=");
    PIPEOUT("|03Item to change: |07");
    Key k = read_key();
    // Special keys carry no character, so they become NUL, which the test below turns away along
    // with Return.
    char item = k.special() ? '\0' : upper(k.ch);
    if (item == '\r' || std::string_view("NMZB%EFX$^!=").find(item) == std::string_view::npos || item == '\0') {
        clear_dialog();
        return;
    }
    OUTSTR(std::string(1, item));
    OUTLN("");
    if (item == '=') {
        // The number typed counts from 1, while the vector and APPLYPROFILE count from 0: profile
        // 3 is index 2. The range test comes before either use.
        int p = VALU(PROMPTLINE("Profile #: ", 2, false));
        std::vector<PROFILEREC> profiles = read_profiles();
        if (p >= 1 && p <= static_cast<int>(profiles.size())) {
            // The SysOp's own account (user 1) keeps its levels.
            change_everyone(copy, n, 2, [p](USERREC& u) { APPLYPROFILE(u, p - 1); });
            WRITELOG("Global: profile " + profiles[p - 1].NAME.str() + " for every user");
        } else {
            clear_dialog();
            return;
        }
    } else {
        std::string value = PROMPTLINE("Value Of Item: ", 25, false);
        if (value.empty()) {
            clear_dialog();
            return;
        }
        std::int16_t v = VALU(value);
        // The item chosen decides what this function does to one record; change_everyone then runs
        // the same function on the list and on the copies in memory.
        std::function<void(USERREC&)> change;
        switch (item) {
        // value is captured by reference, which holds because change is called inside this block,
        // while value still exists.
        case 'N': change = [&](USERREC& u) { u.USERNOTE = value; }; break;
        case 'M': change = [v](USERREC& u) { u.LVL = v; }; break;
        case 'Z': change = [v](USERREC& u) { u.TIMELIMIT = v; }; break;
        case 'B': change = [v](USERREC& u) { u.TIMEBANK = v; }; break;
        case '%': change = [v](USERREC& u) { u.PCR = v; }; break;
        case 'E': {
            // The date is worked out once here, so every user gets the same one.
            std::int32_t d = DATEVAL(value);
            change = [d](USERREC& u) { u.EXPDATE = d; };
            break;
        }
        case 'F': change = [v](USERREC& u) { u.XLVL = v; }; break;
        // One byte is kept for the points: an answer of 300 is stored as 44.
        case 'X': change = [v](USERREC& u) { u.FILEPTS = static_cast<std::uint8_t>(v & 0xff); }; break;
        case '$': change = [v](USERREC& u) { u.UP_DOWN_RATIO = v; }; break;
        case '^': change = [v](USERREC& u) { u.UP_DOWN_K_RATIO = v; }; break;
        case '!': {
            std::string flags = UPSTRING(value);
            change = [flags](USERREC& u) { u.ACCESSFLAGS = flags; };
            break;
        }
        }
        // The user note starts at user 2 and leaves the first account's note as it is; the other
        // value items start at user 1.
        change_everyone(copy, n, item == 'N' ? 2 : 1, change);
        WRITELOG(std::string("Global: item ") + item + " set for every user");
    }
    // The copy on screen was changed along with the list, so its values are drawn again.
    show_values(copy);
    clear_dialog();
    PIPEOUT("|11Done!|07");
    CONDELAY(1000);
    clear_dialog();
}

void profile_prompt(USERREC& u)
{
    // Read once for the whole prompt, so the numbers listed and the profile picked come from the
    // same table.
    std::vector<PROFILEREC> profiles = read_profiles();
    for (;;) {
        clear_dialog();
        PIPEOUT("|03Profile #: |08(|11?|09/|11List|08)|03:|07 ");
        Key k = read_key();
        // Return or a special key leaves without applying anything. Of the other keys, just the
        // question mark comes round to the prompt again.
        if (k.special() || k.ch == '\r')
            break;
        if (k.ch == '?') {
            // Numbered from 1: the number typed is the number shown.
            for (int r = 2; r <= 17; ++r) {
                // Clears rows 2 to 17 from column 49 to the end of the line: the list takes the
                // place of the right-hand fields, and the caller redraws the screen afterwards.
                MOVETO(right_label - 1, r);
                CLEARLINE();
            }
            for (std::size_t i = 0; i < profiles.size() && i < 16; ++i) {
                MOVETO(51, static_cast<int>(i) + 2);
                PIPEOUT("|11" + std::to_string(i + 1) + "|08: |15" + profiles[i].NAME.str());
            }
            continue;
        }
        if (k.ch >= '1' && k.ch <= '9') {
            std::size_t p = static_cast<std::size_t>(k.ch - '1');
            // A number past the last profile is ignored and ends the prompt.
            if (p < profiles.size()) {
                // Tested before anything is applied, since APPLYPROFILE is given only the user and
                // the index and not the editor's level.
                if (may_apply_profile(u, profiles[p]))
                    APPLYPROFILE(u, static_cast<int>(p));
                else
                    note("|12That profile gives a level at or above your own.|07");
            }
        }
        break;
    }
}

// Works straight on the record passed in, so each key counts at once and there is no way back to
// the flags held on entry. They reach the list with the save of the edit screen.
void flag_editor(USERREC& u)
{
    clear_dialog();
    PIPEOUTLN("|15      - Access Flags - ");
    for (;;) {
        // The cursor returns to the same spot on every turn, so the row of letters is redrawn in
        // place. A flag not held shows as a dark dash.
        MOVETO(7, dialog_row + 1);
        for (char c : all_flags) {
            bool held = std::string_view(u.ACCESSFLAGS.view()).find(c) != std::string_view::npos;
            SETCOLOR(held ? 15 : 8);
            OUTSTR(std::string(1, held ? c : '-'));
        }
        MOVETO(7, dialog_row + 2);
        PIPEOUT("|08[|11Z|08] |03Exit |08[|11+|08] |03All |08[|11-|08] |03None|07");
        show_flags(u);
        Key k = read_key();
        if (k.special())
            continue;
        char c = upper(k.ch);
        if (c == 'Z')
            break;
        if (c == '+')
            u.ACCESSFLAGS = all_flags;
        else if (c == '-')
            u.ACCESSFLAGS.clear();
        else if (c >= 'A' && c <= 'Y')
            u.ACCESSFLAGS = toggle_flag(u.ACCESSFLAGS.view(), c);
    }
    clear_dialog();
}

// True when the user was deleted.
bool delete_user(const USERREC& u, int n)
{
    // The refusals come before the question, so nobody is asked about a deletion that would not
    // take place.
    if (editor_is_sysop_only("deletes users"))
        return false;
    // The session would write its own record back at the next menu.
    if (is_session_user(n)) {
        note("|12You cannot delete the account you are logged in with.|07");
        return false;
    }
    clear_dialog();
    if (!YESNO("Delete user:", false)) {
        clear_dialog();
        return false;
    }
    // Asked after the deletion is confirmed and before it is done. No to this question still
    // deletes the user.
    if (YESNO("Add to Blacklist", false))
        ADDBLACKLIST(u.HANDLE.view());
    DELETEUSER(n);
    // u is the edit copy, so the handle is still there to be logged once the record is gone.
    WRITELOG("|12Deleted user: " + u.HANDLE.str());
    CLS();
    // The edit screen must end on true without its save question: saving would write the copy back
    // over the deleted record.
    return true;
}

// Ends the edit screen: asks and saves when something may have changed.
void quit_editing(const USERREC& copy, int n, bool modified)
{
    if (!modified)
        return;
    clear_dialog();
    PIPEOUTLN("|15 - User Editor - ");
    if (!YESNO("Save Changes: ", false))
        return;
    // The whole record is replaced by the edit copy, and returning true asks for it to be written.
    UserWrite w = update_user_at(n, [&copy](USERREC& u) {
        u = copy;
        return true;
    });
    // The handle was tested when it was typed, but another user may have taken it while the form
    // stood open. In that case the edits are dropped.
    if (w == UserWrite::HandleTaken) {
        note("|12Not saved: another user has that handle now.|07");
        return;
    }
    // Covers every other result short of a written record, so the log line and the session's
    // record below follow a real save.
    if (w != UserWrite::Written) {
        note("|12Not saved: the users list could not be written.|07");
        return;
    }
    WRITELOG("Changes Saved to: " + copy.HANDLE.str());
    // The session's own record is this one: what the next menu saves must
    // be what was just written.
    if (is_session_user(n))
        *UREC = copy;
}

// The widths 4, 25, 7, 9, 6 and 6 match the header in list_users. pad fills up but does not cut,
// so a longer value pushes the rest of its line to the right.
std::string user_line(int n, const USERREC& u)
{
    auto pad = [](std::string s, std::size_t w) {
        if (s.size() < w)
            s.resize(w, ' ');
        return s;
    };
    return "|01" + pad(std::to_string(n), 4) + "|09" + pad(u.HANDLE.str(), 25) + "|03" + pad(std::to_string(u.LVL), 7) +
           "|13" + pad(DATESTR(u.LASTCALL), 9) + "|15" + pad(std::to_string(u.POSTS), 6) + "|11" +
           pad(std::to_string(u.NUMCALLS), 6) + "|03" + date_or_na(u.EXPDATE);
}

void list_users()
{
    std::int16_t first = 1;
    // RANGEPROMPT works with 16-bit numbers, so the last number is capped at 32767 to keep the
    // cast from wrapping.
    std::int16_t last = static_cast<std::int16_t>(std::min(LASTUSERNUMBER(), 32767));
    RANGEPROMPT(first, last);
    // Quitting the question gives -1. With an empty list the range stays 1 to 0 and the loop below
    // does not run.
    if (first < 1)
        return;
    const std::string header = "|01Num |09Name                     |03Level  |13Last on  |15Posts |11Calls |03Exp Date";
    PIPEOUTLN(header);
    int shown = 0;
    // n is an int on purpose: a 16-bit counter could not step past a last number of 32767 to end
    // the loop.
    for (int n = first; n <= last; ++n) {
        USERREC u;
        SEEKUSER(n);
        if (READUSER(u) != n)
            break;
        if (u.HANDLE.empty())
            continue;
        // Asked before the 22nd line and not after the 21st, so a list of exactly 21 users ends
        // without a question. Free records were skipped above and do not count.
        if (shown > 0 && shown % 21 == 0) {
            if (!YESNO("More", true))
                return;
            PIPEOUTLN(header);
        }
        PIPEOUTLN(user_line(n, u), TextFrom::Caller);
        ++shown;
    }
}

// The users the scan asks about, each in turn.
void scan(const std::function<bool(const USERREC&)>& wanted, int* count)
{
    // The last number is asked for on each turn, because a user can be deleted from the form
    // opened inside this loop.
    for (int n = 1; n <= LASTUSERNUMBER(); ++n) {
        USERREC u;
        // The form and the saves it makes may move the position in the list, so each read seeks
        // its own record first.
        SEEKUSER(n);
        if (READUSER(u) != n || u.HANDLE.empty() || !wanted(u))
            continue;
        // Counts each match, whether or not it is then edited. A null count means the caller does
        // not want the number.
        if (count)
            ++*count;
        if (YESNO("|03Edit |11" + u.HANDLE.str() + "|07:", false, TextFrom::Caller)) {
            EDITUSER(n);
            PIPEOUTLN("Continuing with the scan...");
        }
    }
}

// A handle no longer than the prefix is compared whole. With the prefix "JO", "JOHN" is cut to
// "JO" and matches, while "J" is compared as it is and does not.
bool starts_with_prefix(std::string_view handle, std::string_view prefix)
{
    if (handle.size() <= prefix.size())
        return MATCH(handle, prefix);
    return MATCH(handle.substr(0, prefix.size()), prefix);
}

}  // namespace

// Needs the users list open and editing_list set, as both callers outside the scan arrange. The
// level is checked here, so number, handle and scan all pass the same test.
void EDITUSER(int n)
{
    USERREC copy;
    if (n < 1 || n > LASTUSERNUMBER()) {
        PIPEOUTLN("|12User not found!|07");
        return;
    }
    SEEKUSER(n);
    // READUSER answers with the number of the record it read; anything but n means the copy cannot
    // be used.
    if (READUSER(copy) != n) {
        PIPEOUTLN("|12User not found!|07");
        return;
    }
    if (!may_edit(copy.LVL)) {
        PIPEOUTLN("|12" + copy.HANDLE.str() + " is at or above your own level: the SysOp's to edit.|07",
                  TextFrom::Caller);
        return;
    }
    draw_screen(copy, n);
    WRITELOG("Editing user: " + copy.HANDLE.str());
    bool modified = false;
    for (;;) {
        MOVETO(1, dialog_row);
        Key k = read_key();
        if (k.special())
            continue;
        char key = upper(k.ch);
        // Taken before the field lookup, because Q is drawn apart and has no entry in the table.
        if (key == 'Q') {
            quit_editing(copy, n, modified);
            CLS();
            return;
        }
        // Set for any key but Q, even one that changes nothing: the save question may come without
        // need, but no edit is lost for want of it.
        modified = true;
        const Field* f = field_of(key);
        if (!f || key == '?' || key == '*')
            continue;
        switch (key) {
        case 'H': edit_handle(copy, n, *f); break;
        case 'R': edit_text(copy, *f, copy.REALNAME); break;
        case 'W': edit_password(copy, *f); break;
        case 'P': edit_text(copy, *f, copy.PHONE[0]); break;
        case 'N': edit_text(copy, *f, copy.USERNOTE); break;
        case 'S': edit_text(copy, *f, copy.SYSOPNOTE); break;
        case 'M': copy.LVL = edited_level(copy, *f, copy.LVL); show_value(copy, *f); break;
        case 'F': copy.XLVL = edited_level(copy, *f, copy.XLVL); show_value(copy, *f); break;
        case 'T': copy.TIMELEFT = edited_number(*f, copy.TIMELEFT); show_value(copy, *f); break;
        case 'Z': copy.TIMELIMIT = edited_number(*f, copy.TIMELIMIT); show_value(copy, *f); break;
        case 'B': copy.TIMEBANK = edited_number(*f, copy.TIMEBANK); show_value(copy, *f); break;
        case '#': copy.POSTS = edited_number(*f, copy.POSTS); show_value(copy, *f); break;
        case 'L': copy.NUMCALLS = edited_number(*f, copy.NUMCALLS); show_value(copy, *f); break;
        case '%': copy.PCR = edited_number(*f, copy.PCR); show_value(copy, *f); break;
        case '+': copy.UPLOADS = edited_number(*f, copy.UPLOADS); show_value(copy, *f); break;
        case '>': copy.UPK = edited_number(*f, copy.UPK); show_value(copy, *f); break;
        case '-': copy.DOWNLOADS = edited_number(*f, copy.DOWNLOADS); show_value(copy, *f); break;
        case '<': copy.DOWNK = edited_number(*f, copy.DOWNK); show_value(copy, *f); break;
        case '$': copy.UP_DOWN_RATIO = edited_number(*f, copy.UP_DOWN_RATIO); show_value(copy, *f); break;
        case '^': copy.UP_DOWN_K_RATIO = edited_number(*f, copy.UP_DOWN_K_RATIO); show_value(copy, *f); break;
        case 'E': {
            // The field starts empty instead of with the old date, so leaving it blank keeps the
            // date already in the record.
            std::string s;
            CLEARFIELD(value_col(*f), f->row, 25);
            FIELDEDIT(s, value_col(*f), f->row, f->width);
            if (!trimmed(s).empty())
                copy.EXPDATE = DATEVAL(s);
            show_value(copy, *f);
            break;
        }
        case '/': edit_text(copy, *f, copy.AGE); break;
        case '\\': {
            // No gender yet starts an empty field: a blank in it would fill
            // the one place, and the letter typed would be refused.
            std::string s = copy.GENDER ? std::string(1, copy.GENDER) : std::string();
            FIELDEDIT(s, value_col(*f), f->row, 1);
            std::string g = UPSTRING(s);
            // Other letters and an empty answer leave the gender as it was; a small m or f is
            // accepted through UPSTRING.
            if (g == "M" || g == "F")
                copy.GENDER = g[0];
            show_value(copy, *f);
            break;
        }
        case '=':
            profile_prompt(copy);
            // The profile list may have covered the right-hand column, and a profile changes
            // several fields at once, so the whole screen is drawn anew.
            draw_screen(copy, n);
            break;
        case '!': flag_editor(copy); break;
        case '.': global_commands(copy, n); break;
        case 'D':
            // On a deletion the form ends here, past the save question.
            if (delete_user(copy, n))
                return;
            break;
        default: break;  // X, A, I: nothing
        }
    }
}

void USEREDITOR(std::string_view listname)
{
    CLS();
    std::string list(listname);
    if (!users_list_exists(list)) {
        PIPEOUTLN("|12There is no users list named " + list + ".|07");
        return;
    }
    // Lives until the function returns, so the list stays open for all the lookups and edits of
    // the loop.
    OpenUsers open(list);
    if (!open) {
        PIPEOUTLN("|12The users list " + list + " cannot be opened.|07");
        return;
    }
    // Set once the list is known to be open, and cleared at the end so that no later check
    // compares against a list no longer being edited.
    editing_list = list;
    for (;;) {
        std::string a = PROMPTLINE("|03Edit User |08(|11N|09/|11New Users |08- |11?|09/|11List|08)|07:  ", 25, false);
        if (a.empty() || a[0] == 'Q' || a[0] == 'q')
            break;
        if (MATCH(a, "N")) {
            int count = 0;
            // New users are those below this level. Without a configuration the limit is 1, which
            // finds the users of level 0.
            const int validated = CNF ? CNF->SECCALLLVL : 1;
            scan([validated](const USERREC& u) { return u.LVL < validated; }, &count);
            PIPEOUTLN("|03End of user list! |11" + std::to_string(count) + " |03Match(s) found!");
        } else if (a == "?") {
            list_users();
        } else if (all_digits(a) && VALU(a) > 0) {
            // A number past the last user is nobody: never another record.
            int n = VALU(a);
            if (n > LASTUSERNUMBER())
                PIPEOUTLN("|12User not found!|07");
            else
                EDITUSER(n);
        } else if (a.size() > 1) {
            // At least one character stands before the star here, since an answer of one character
            // does not get this far: "JO*" scans for "JO", and "*" alone does nothing.
            if (a.back() == '*') {
                std::string prefix = a.substr(0, a.size() - 1);
                scan([&prefix](const USERREC& u) { return starts_with_prefix(u.HANDLE.view(), prefix); }, nullptr);
            } else {
                int n = FINDUSER(a);
                if (n == -1)
                    PIPEOUTLN("|12User not found!|07");
                else
                    EDITUSER(n);
            }
        }
    }
    editing_list.clear();
}

void edit_user_named(std::string_view listname, std::string_view handle)
{
    const std::string list(listname);
    if (!users_list_exists(list)) {
        PIPEOUTLN("|12There is no users list named " + list + ".|07");
        return;
    }
    OpenUsers open(list);
    // A list that failed to open and an empty handle both end as -1, so one test below covers
    // every way of not finding the user.
    const int n = open && !handle.empty() ? FINDUSER(handle) : -1;
    if (n <= 0) {
        PIPEOUTLN("|12User not found!|07");
        return;
    }
    // The name of any list already being edited is put back afterwards, so that an editing run
    // around this call goes on with its own.
    const std::string outer = editing_list;
    editing_list = list;
    EDITUSER(n);
    editing_list = outer;
}

void CREATEUSER()
{
    std::string list = CURUFILE.empty() ? std::string("users") : CURUFILE.str();
    HEADER("Create New User");
    if (!users_list_exists(list)) {
        PIPEOUTLN("|12There is no users list named " + list + ".|07");
        return;
    }
    OpenUsers open(list);
    if (!open)
        return;
    // Both answers pass the same tests: the second handle is a login name
    // as much as the first.
    auto usable = [](const std::string& h) {
        // An unacceptable handle ends the command without a message, while a duplicate is
        // explained first.
        if (!acceptable_handle(h))
            return false;
        if (HANDLEEXISTS(h)) {
            PIPEOUTLN(strings().DUPHANDLE.view());
            CONDELAY(2000);
            return false;
        }
        return true;
    };
    std::string handle = trimmed(PROMPTLINE("Users Handle: ", 25, false));
    if (!usable(handle))
        return;
    // No allows one more try. The second handle passes the same tests but is not asked about
    // again.
    if (!YESNO(handle + ", is this correct: ", true, TextFrom::Caller)) {
        handle = trimmed(PROMPTLINE(strings().NEWHANDLE.view(), 25, false));
        if (!usable(handle))
            return;
    }
    USERREC u;
    // Every field not asked for below starts at zero or empty, so this must come before the first
    // assignment.
    std::memset(&u, 0, sizeof u);
    u.HANDLE = handle;
    // Typed masked, and never empty: an account without a password lets
    // anybody in under its handle.
    std::string pw;
    DOTS = true;
    while (pw.empty()) {
        // The length limit is the record's own capacity, so the password is stored as it was
        // typed.
        pw = PROMPTLINE(strings().NEWPASSWORD.view(), static_cast<int>(u.PASSWORD[0].capacity()), false);
        if (pw.empty())
            PIPEOUTLN("|12A password is needed.");
    }
    // Switched off after the loop, not inside it, so that each repeated try is masked and the
    // questions that follow are not.
    DOTS = false;
    u.PASSWORD[0] = pw;
    u.REALNAME = PROMPTLINE(strings().GETREALNAME.view(), 25, false);
    u.AGE = PROMPTLINE(strings().BIRTHDATE.view(), 8, false);
    std::string g = PROMPTLINE("Gender (M/F): ", 1, false);
    // No answer is stored as zero, which the edit screen shows as an empty field.
    u.GENDER = g.empty() ? 0 : UPSTRING(g)[0];
    u.PHONE[0] = PROMPTLINE(strings().GETPHONE.view(), 13, false);
    // Two digits give at most 99, which fits the single byte of the field.
    u.SCRNLENGTH = static_cast<std::uint8_t>(VALU(PROMPTLINE(strings().SCRLEN.view(), 2, false)));
    u.USERNOTE = PROMPTLINE("User Note: ", 25, false);
    u.MSGHEADER = 1;
    u.TIMELEFT = 10;
    // Both levels start at 0, so the new account turns up in the scan for new users as long as the
    // calling level is above 0.
    u.LVL = 0;
    u.XLVL = 0;
    u.USERVERSION = 65;
    set_new_user_colours(u);
    set_new_user_file_columns(u);
    // Checked again and added under the list's lock: a caller applying with
    // the same handle on another node meanwhile does not get it twice.
    if (add_new_user(list, u) < 0) {
        PIPEOUTLN(strings().DUPHANDLE.view());
        CONDELAY(2000);
        return;
    }
    // Reached only when the record was added, so the log does not name a user who was refused.
    WRITELOG(handle + " Created");
    PIPEOUTLN("Don't forget to validate " + handle, TextFrom::Caller);
}
