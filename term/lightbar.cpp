#include "term/lightbar.h"

#include <string>

#include "core/gensubs.h"
#include "core/recfile.h"
#include "core/vars.h"
#include "platform/console.h"
#include "platform/scancodes.h"
#include "term/input.h"
#include "term/output.h"
#include "term/pipes.h"

namespace {

const USERREC& user() { return user_record(); }

char upper(std::uint8_t c) { return static_cast<char>((c >= 'a' && c <= 'z') ? c - 32 : c); }

// A key a choice can be chosen by: something that can be typed and is not
// one of the bar's own keys (Space, Backspace, Esc, Enter) or a NUL that a
// lightbar file's empty key column left.
bool usable_key(char k)
{
    auto c = static_cast<std::uint8_t>(k);
    return c > ' ' && c != 127;
}

struct Bar {
    MENUBARREC& r;
    int cur, prev;

    int count() const { return r.NUMCHOICES; }
    void next()
    {
        prev = cur;
        cur = cur >= count() ? 1 : cur + 1;
    }
    void back()
    {
        prev = cur;
        cur = cur <= 1 ? count() : cur - 1;
    }
    void select(int i)
    {
        prev = cur;
        cur = i;
    }
    // 1-based index of k among the choices' keys, 0 when none.
    int choice_of(char k) const
    {
        std::string_view keys = r.KEYCMDS.view();
        for (int i = 0; i < count() && i < static_cast<int>(keys.size()); ++i)
            if (keys[static_cast<std::size_t>(i)] == k)
                return i + 1;
        return 0;
    }
    bool is_command(char k) const { return usable_key(k) && r.KEYCMDS.view().find(k) != std::string_view::npos; }
    char key_of_current() const
    {
        std::string_view keys = r.KEYCMDS.view();
        return cur >= 1 && cur <= static_cast<int>(keys.size()) ? keys[static_cast<std::size_t>(cur - 1)] : '\0';
    }
};

// One key of a bar: a move of the highlight (moved is set) or a result,
// which is a choice's key when Enter or that key was pressed. The prompt-line
// bar takes the Up arrow as "next" and never moves for "?"; the full-screen
// bar takes Up as "back" and lets every key of KEYCMDS select its choice.
// Enter on a choice without a usable key does nothing.
char bar_key(Bar& b, bool up_is_next, bool help_selects, bool& moved)
{
    Key k = read_key();
    moved = true;
    if (k.special()) {
        std::uint8_t s = k.scan;
        bool next = up_is_next ? (s == scan::Up || s == scan::Right) : (s == scan::Right || s == scan::Down);
        bool back = up_is_next ? (s == scan::Left || s == scan::Down) : (s == scan::Up || s == scan::Left);
        if (next)
            b.next();
        else if (back)
            b.back();
        return 0;
    }
    if (k.ch == 8) {
        b.back();
        return 0;
    }
    if (k.ch == ' ') {
        b.next();
        return 0;
    }
    moved = false;
    // Esc alone: the arrows of every terminal arrive whole, so this is only
    // an Esc, and a bar has nothing for it to do.
    if (k.ch == 27)
        return 0;
    char u = upper(k.ch);
    if (usable_key(u) && (help_selects || u != '?'))
        if (int i = b.choice_of(u))
            b.select(i);
    if (k.ch != 13)
        return u;
    char current = b.key_of_current();
    return usable_key(current) ? current : '\0';
}

// Whether a bar can be left at all: a choice with a usable key (Enter on it
// returns that key), or a further key after the choices that can be typed
// as it stands (typed keys are taken in upper case).
bool has_way_out(const MENUBARREC& r)
{
    std::string_view keys = r.KEYCMDS.view();
    for (std::size_t i = 0; i < keys.size(); ++i) {
        char k = keys[i];
        bool choice = static_cast<int>(i) < r.NUMCHOICES;
        if (usable_key(k) && (choice || upper(static_cast<std::uint8_t>(k)) == k))
            return true;
    }
    return false;
}

// One choice of the prompt-line bar, its hot character in light cyan: the
// text before it and after it go out as runs.
void draw_choice(const MENUBARREC& r, int i)
{
    std::string_view text = r.CHOICE[i - 1].view();
    std::size_t hot = r.HIGHCHR[i - 1];
    if (hot >= text.size()) {
        OUTSTR(text);
        return;
    }
    OUTSTR(text.substr(0, hot));
    SETCOLOR(user().STATCOLOR);
    SETCOLOR(11);
    OUTSTR(text.substr(hot, 1));
    SETCOLOR(user().REGULARCOLOR);
    OUTSTR(text.substr(hot + 1));
}

char lightbar_text(MENUBARREC& r)
{
    OUTLN(r.MENUNAME.view());
    for (int i = 1; i <= r.NUMCHOICES; ++i) {
        std::string_view text = r.CHOICE[i - 1].view();
        std::size_t hot = r.HIGHCHR[i - 1];
        std::string shown;
        for (std::size_t k = 1; k < text.size(); ++k) {
            shown += text[k];
            if (k == hot)
                shown += ')';
        }
        OUTSTR(shown);
    }
    int def = r.DEFCHOICE >= 1 && r.DEFCHOICE <= r.NUMCHOICES ? r.DEFCHOICE : 1;
    std::string_view dtext = r.NUMCHOICES > 0 ? r.CHOICE[def - 1].view() : std::string_view();
    char d = dtext.size() >= 2 ? upper(static_cast<std::uint8_t>(dtext[1])) : ' ';
    std::string answer = PROMPTLINE(std::string("[") + d + "]:", 1, user().MENUTYPE == 1);
    return answer.empty() ? d : upper(static_cast<std::uint8_t>(answer[0]));
}

}  // namespace

char LIGHTBAR(MENUBARREC& r)
{
    if (r.NUMCHOICES > MAXCHOICES)
        r.NUMCHOICES = MAXCHOICES;
    if (EMULATION == Emulation::None)
        return lightbar_text(r);
    // A bar nobody could ever leave is not shown: the caller gets 0 at once
    // and matches no command with it.
    if (r.NUMCHOICES == 0 || !has_way_out(r))
        return '\0';
    int def = r.DEFCHOICE >= 1 && r.DEFCHOICE <= r.NUMCHOICES ? r.DEFCHOICE : 1;
    Bar b{r, def, def};

    // The title is cut to stay clear of the last column, which would move
    // the cursor on a row by itself. Its line end scrolls the screen when
    // the bar starts on the bottom row, so the bar's place is taken after
    // it: the title's row is the one above the choices.
    const int start_col = CONCOL();
    SETCOLOR(user().REGULARCOLOR);
    OUTSTR(r.MENUNAME.view().substr(0, static_cast<std::size_t>(CON_COLS - start_col)));
    CLEARLINE();
    OUTLN("");
    r.BARX = static_cast<std::uint8_t>(start_col);
    r.BARY = static_cast<std::uint8_t>(CONROW() - 1);
    SETCOLOR(user().MISCCOLOR);
    OUTSTR("\xb3");
    SETCOLOR(user().REGULARCOLOR);
    for (int i = 1; i <= r.NUMCHOICES; ++i) {
        r.MENUX[i - 1] = static_cast<std::uint8_t>(CONCOL());
        r.MENUY[i - 1] = static_cast<std::uint8_t>(CONROW());
        draw_choice(r, i);
    }
    SETCOLOR(user().MISCCOLOR);
    OUTSTR("\xb3");
    SETCOLOR(user().REGULARCOLOR);
    // The title's row as it stands now: drawn on the last row, the bar
    // scrolled the title up by one.
    if (r.NUMCHOICES > 0 && r.MENUY[0] > 1)
        r.BARY = static_cast<std::uint8_t>(r.MENUY[0] - 1);

    auto highlight = [&] {
        MOVETO(r.MENUX[b.prev - 1], r.MENUY[b.prev - 1]);
        SETCOLOR(user().REGULARCOLOR);
        draw_choice(r, b.prev);
        MOVETO(r.MENUX[b.cur - 1], r.MENUY[b.cur - 1]);
        SETCOLOR(user().CMDCOLOR);
        OUTSTR(r.CHOICE[b.cur - 1].view());
    };
    highlight();
    char result = 0;
    do {
        bool moved = false;
        result = bar_key(b, true, false, moved);
        if (moved || b.is_command(result))
            highlight();
    } while (!b.is_command(result));

    SETCOLOR(user().REGULARCOLOR);
    MOVETO(r.BARX, r.BARY);
    OUTLN("\x1b[K");
    OUTSTR("\x1b[K");
    MOVETO(r.BARX, r.BARY);
    return result;
}

void parse_lightbar(std::string_view text, int start_col, MENUBARREC& r, BarColours& colours)
{
    r = MENUBARREC{};
    r.DEFCHOICE = 1;
    std::string keys;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t nl = text.find('\n', pos);
        std::size_t end = nl == std::string_view::npos ? text.size() : nl;
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
            line.remove_suffix(1);
        if (line.empty() || line[0] == ';')
            continue;
        // Lines beyond the 25th have no place in the record.
        if (r.NUMCHOICES >= MAXCHOICES)
            break;
        line = line.substr(0, 80);
        std::string_view f[8];
        std::size_t start = 0;
        for (int i = 0; i < 8; ++i) {
            std::size_t comma = i < 7 ? line.find(',', start) : std::string_view::npos;
            if (start > line.size()) {
                f[i] = {};
                continue;
            }
            f[i] = line.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
            start = comma == std::string_view::npos ? line.size() + 1 : comma + 1;
        }
        int n = r.NUMCHOICES;  // 0-based index of this choice
        int col;
        if (!f[0].empty() && f[0][0] == '*')
            col = n == 0 ? start_col : r.MENUX[n - 1] + static_cast<int>(r.CHOICE[n - 1].size());
        else
            col = VALU(f[0]);
        r.MENUX[n] = static_cast<std::uint8_t>(col);
        r.MENUY[n] = static_cast<std::uint8_t>(VALU(f[1]));
        colours.high_fg = VALU(f[2]);
        colours.high_bg = VALU(f[3]);
        colours.norm_fg = VALU(f[4]);
        colours.norm_bg = VALU(f[5]);
        keys += f[6].empty() ? ' ' : f[6][0];
        r.CHOICE[n] = " " + std::string(f[7]) + " ";
        r.NUMCHOICES = static_cast<std::uint8_t>(n + 1);
    }
    r.KEYCMDS = keys;
}

char BARMENU(std::string_view filename)
{
    MENUBARREC r{};
    r.DEFCHOICE = 1;
    std::string data;
    std::string name = LOWERSTR(filename);
    bool found = CNF && is_bare_name(name) &&
                 read_whole_file(host_path(CNF->MENUDATADIR.view()) + name, data);
    BarColours c;
    if (found)
        parse_lightbar(data, CONCOL(), r, c);
    // A file without a choice that could ever be chosen is as good as none:
    // the menu asks in plain text instead of waiting for ever.
    if (!found || r.NUMCHOICES == 0 || !has_way_out(r)) {
        SETCOLOR(12);
        OUTLN(".BAR or .XY File: File Not Found.");
        SETCOLOR(7);
        CONDELAY(2000);
        return '\0';
    }
    Bar b{r, 1, 1};
    SETCOLORS(c.norm_fg, c.norm_bg);
    for (int i = 1; i <= r.NUMCHOICES; ++i) {
        MOVETO(r.MENUX[i - 1], r.MENUY[i - 1]);
        PIPEOUT(r.CHOICE[i - 1].view());
    }
    auto highlight = [&] {
        MOVETO(r.MENUX[b.prev - 1], r.MENUY[b.prev - 1]);
        SETCOLORS(c.norm_fg, c.norm_bg);
        PIPEOUT(r.CHOICE[b.prev - 1].view());
        MOVETO(r.MENUX[b.cur - 1], r.MENUY[b.cur - 1]);
        SETCOLORS(c.high_fg, c.high_bg);
        PIPEOUT(r.CHOICE[b.cur - 1].view());
    };
    highlight();
    char result = 0;
    do {
        bool moved = false;
        result = bar_key(b, false, true, moved);
        if (moved || b.is_command(result))
            highlight();
    } while (!b.is_command(result));
    SETCOLOR(user().REGULARCOLOR);
    return b.key_of_current();
}
