#include "term/input.h"

#include "core/gensubs.h"
#include "core/vars.h"
#include "platform/console.h"
#include "platform/keys.h"
#include "platform/scancodes.h"
#include "term/output.h"
#include "term/pipes.h"

CStr<255> INPUT;
bool DOTS = false;
bool USEHOTKEY = false;

namespace {

const USERREC& user() { return user_record(); }

char upper(std::uint8_t c) { return static_cast<char>((c >= 'a' && c <= 'z') ? c - 32 : c); }

// Bytes that are no character of a text.
bool is_control(std::uint8_t c) { return c < 32 || c == 127; }

void time_left_warning()
{
    if (TIMELEFT < 6)
        PIPEOUT2LN(STRR(user().TIMELEFT) + " mins left!");
}

// The echo of a masked character. An empty PWSTRING must still never show
// what was typed, so it echoes stars.
char mask_char(int pos)
{
    std::string_view pw = CNF ? CNF->PWSTRING.view() : std::string_view();
    if (pw.empty())
        return '*';
    return pw[static_cast<std::size_t>(pos - 1) % pw.size()];
}

int mask_len()
{
    std::size_t n = CNF ? CNF->PWSTRING.size() : 0;
    return n == 0 ? 1 : static_cast<int>(n);
}

}  // namespace

bool KEYWAITING() { return CONKEYWAITING(); }

Key read_key()
{
    Key k;
    k.ch = CONREADKEY();
    // The console hands a special key over as 0 and its scan code, always
    // together; a 0 alone never arrives.
    if (k.ch == 0)
        k.scan = CONREADKEY();
    return k;
}

std::uint8_t WAITKEY() { return CONREADKEY(); }

std::string LINEINPUT(int maxlen)
{
    if (maxlen > 80)
        maxlen = 80;
    std::string text;
    bool slash = false;
    int echo = 0;
    std::uint8_t last = 0;
    for (;;) {
        Key key = read_key();
        std::uint8_t k = key.ch;
        if (key.special()) {
            // Left and Delete take the last character back, as Backspace
            // does; the other special keys have no place in a line and are
            // as good as not pressed (they end no hot-key answer either).
            if (key.scan != scan::Left && key.scan != scan::Delete)
                continue;
            k = 8;
        }
        last = k;
        if (!slash && k == '/')
            slash = true;
        bool hot_end = user().MENUTYPE == 1 && !slash && !DOTS && USEHOTKEY;
        if (k == 13) {
            OUTLN("");
            break;
        }
        if (k == 8) {
            if (!text.empty()) {
                OUTSTR("\b \b");
                text.pop_back();
                echo = echo <= 1 ? mask_len() : echo - 1;
            }
        } else if (!is_control(k)) {
            // A character past the maximum is ignored, echo and all.
            if (static_cast<int>(text.size()) < maxlen) {
                text += static_cast<char>(k);
                echo = echo >= mask_len() ? 1 : echo + 1;
                if (DOTS)
                    con_putc(static_cast<std::uint8_t>(mask_char(echo)));
                else
                    OUTSTR(std::string(1, static_cast<char>(k)));
            }
        }
        if (hot_end)
            break;
    }
    if (user().MENUTYPE == 1 && last != 13)
        OUTLN("");
    return text;
}

std::string PROMPTLINE(std::string_view prompt, int maxlen, bool hotkeys)
{
    USEHOTKEY = hotkeys;
    time_left_warning();
    PIPEOUT("|PR" + std::string(prompt.substr(0, 80)));
    SETCOLOR(user().INPUTCOLOR);
    std::string answer = LINEINPUT(maxlen);
    SETCOLOR(user().REGULARCOLOR);
    return answer;
}

std::string PROMPTFIELD(std::string_view prompt, int maxlen)
{
    time_left_warning();
    if (ansi_like(EMULATION) || EMULATION == Emulation::ControlU) {
        PIPEOUT("|PR" + std::string(prompt));
        std::string s(INPUT.view());
        FIELDEDIT(s, CONCOL(), CONROW(), maxlen);
        INPUT = s;
    } else {
        INPUT = PROMPTLINE(prompt, maxlen, false);
    }
    return INPUT.str();
}

std::uint8_t FIELDEDIT(std::string& s, int x, int y, int n)
{
    // There is nothing to show a field in past the last column.
    if (x >= 1 && x <= CON_COLS && n > CON_COLS - x + 1)
        n = CON_COLS - x + 1;
    if (n < 1)
        n = 1;
    if (static_cast<int>(s.size()) > n)
        s.resize(static_cast<std::size_t>(n));
    const bool reaches_last_column = x + n - 1 >= CON_COLS;

    // Draws the field's positions from..to as they now stand: the text, then
    // blanks. A blank run to the last column is cleared rather than written,
    // since writing the last column moves the cursor on to the next row. A
    // character there does move it on, and on the bottom row the screen
    // scrolls: the field then stands a row higher.
    auto paint = [&](int from, int to) {
        if (from < 1)
            from = 1;
        if (to > n)
            to = n;
        if (from > to)
            return;
        int len = static_cast<int>(s.size());
        int text_end = len < to ? len : to;
        if (text_end >= from) {
            MOVETO(x + from - 1, y);
            OUTSTR(std::string_view(s).substr(static_cast<std::size_t>(from - 1),
                                              static_cast<std::size_t>(text_end - from + 1)));
            if (x + text_end - 1 >= CON_COLS && y == CON_ROWS)
                --y;
        }
        int blank = text_end + 1 > from ? text_end + 1 : from;
        if (blank > to)
            return;
        MOVETO(x + blank - 1, y);
        if (reaches_last_column && to == n)
            CLEARLINE();
        else
            OUTSTR(std::string(static_cast<std::size_t>(to - blank + 1), ' '));
    };

    bool insert = true;
    MOVETO(x, y);
    SETCOLOR(user().CMDCOLOR);
    paint(1, n);
    int p = static_cast<int>(s.size()) + 1;
    std::uint8_t result = 0;
    while (result == 0) {
        if (p < 1)
            p = 1;
        if (p > n)
            p = n;
        MOVETO(x + p - 1, y);
        Key key = read_key();
        int len = static_cast<int>(s.size());
        if (key.special()) {
            switch (key.scan) {
            case scan::Home: p = 1; break;
            case scan::Left: --p; break;
            case scan::Right: ++p; break;
            case scan::End: p = len + 1; break;
            case scan::Delete:
                if (p <= len)
                    s.erase(static_cast<std::size_t>(p - 1), 1);
                paint(p, len > p ? len : p);
                break;
            case scan::Insert: insert = !insert; break;
            default: break;
            }
            continue;
        }
        std::uint8_t k = key.ch;
        switch (k) {
        case 1: p = 1; break;
        case 19: --p; break;
        case 4: ++p; break;
        case 26: p = len + 1; break;
        case 22: insert = !insert; break;
        case 8:
            if (p > 1) {
                --p;
                if (p <= len)
                    s.erase(static_cast<std::size_t>(p - 1), 1);
                paint(p, len > p ? len : p);
            }
            break;
        case 25:
            s.clear();
            p = 1;
            paint(1, n);
            break;
        case 27:
            // Esc alone: the console delivers the arrows of every terminal
            // whole, so an Esc here is only an Esc, and it edits nothing.
            break;
        case 13:
        case 17: result = k; break;
        default:
            // Other control bytes are not text: stored, they would clear the
            // screen or ring when the text is shown.
            if (is_control(k) || len >= n)
                break;
            // Past the end of the text the gap fills with spaces.
            if (p > len + 1)
                s.append(static_cast<std::size_t>(p - 1 - len), ' ');
            if (insert) {
                s.insert(s.begin() + (p - 1), static_cast<char>(k));
                paint(p, static_cast<int>(s.size()));
            } else {
                if (p <= static_cast<int>(s.size()))
                    s[static_cast<std::size_t>(p - 1)] = static_cast<char>(k);
                else
                    s += static_cast<char>(k);
                paint(p, p);
            }
            ++p;
            break;
        }
    }
    SETCOLOR(user().INPUTCOLOR);
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    CLEARFIELD(x, y, n);
    // The text is what was typed: its colours show, nothing reaches past it.
    PIPEOUT2(s, TextFrom::Caller);
    return result;
}

bool YESNO(std::string_view question, bool yes_by_default, TextFrom from)
{
    bool yes = yes_by_default;
    PIPEOUT(std::string(question) + " ", from);
    if (EMULATION == Emulation::None) {
        OUTSTR(yes ? "(Y/n): " : "(y/N): ");
        Key k = read_key();
        if (k.ch == 'Y' || k.ch == 'y')
            yes = true;
        else if (k.ch == 'N' || k.ch == 'n')
            yes = false;
        else if (k.ch != 13)
            return yes;  // any other key, a special key too: the default, silently
        OUTLN(yes ? "Yes" : "No");
        return yes;
    }
    auto draw = [&] {
        SETCOLOR(yes ? user().CMDCOLOR : user().REGULARCOLOR);
        OUTSTR(" Yes ");
        SETCOLOR(yes ? user().REGULARCOLOR : user().CMDCOLOR);
        OUTSTR(" No ");
        OUTSTR("\x1b[9D");
    };
    draw();
    for (;;) {
        Key k = read_key();
        char u = upper(k.ch);
        bool turn;
        if (k.special())
            turn = k.scan == scan::Left || k.scan == scan::Right;
        else
            // 4 and 6 are Left and Right on a number pad without Num Lock.
            turn = (u == 'Y' && !yes) || (u == 'N' && yes) || u == '4' || u == '6' || u == ' ';
        if (turn) {
            yes = !yes;
            draw();
        }
        if (!k.special() && (k.ch == 13 || u == 'Y' || u == 'N'))
            break;
    }
    SETCOLOR(user().REGULARCOLOR);
    OUTLN("");
    return yes;
}

void CLEARFIELD(int col, int row, int width)
{
    if (width < 0)
        width = 0;
    MOVETO(col, row);
    if (width > 0 && col + width - 1 >= CON_COLS) {
        // A space in the last column would move the cursor on to the next
        // row, and on the bottom row scroll the screen: clear to the end of
        // the row instead, which leaves the cursor where it is.
        CLEARLINE();
        if (CONCOL() > col)
            OUTSTR(std::string(static_cast<std::size_t>(CONCOL() - col), '\b'));
        return;
    }
    OUTSTR(std::string(static_cast<std::size_t>(width), ' '));
    OUTSTR(std::string(static_cast<std::size_t>(width), '\b'));
}
