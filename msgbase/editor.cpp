#include "msgbase/editor.h"

#include <algorithm>
#include <climits>
#include <string>
#include <string_view>
#include <vector>

#include "core/cnfgrec.h"
#include "core/gensubs.h"
#include "core/vars.h"
#include "msgbase/messages.h"
#include "multinode/nodes.h"
#include "platform/console.h"
#include "platform/keys.h"
#include "platform/scancodes.h"
#include "term/input.h"
#include "term/output.h"
#include "term/pipes.h"

namespace {

constexpr int MAXLINES = MAXMESSAGESIZE;  // 201
constexpr int FIRST_ROW = 3;              // text rows 3..24
constexpr int TEXT_ROWS = 22;
constexpr int LINE_WIDTH = 78;           // the longest line typing makes
constexpr int PAGE = TEXT_ROWS - 4;      // lines a page key moves
constexpr int MODE_COL = 34;             // status line fields
constexpr int SIG_COL = 56;

constexpr std::uint8_t BAR = 179, LOWER_HALF = 220, UPPER_HALF = 223, RULE = 196;

const USERREC& user() { return user_record(); }

std::string bytes(std::uint8_t b, int n) { return std::string(static_cast<std::size_t>(n), static_cast<char>(b)); }

void rstrip(std::string& s)
{
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
}

bool blank(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }

// The cursor is placed the way the board always placed it: ESC[row;colH with
// a row of 1 and a column of 1 left out.
void cursor_to(int col, int row)
{
    std::string seq = "\x1b[";
    if (row != 1)
        seq += std::to_string(row);
    if (col != 1)
        seq += ";" + std::to_string(col);
    OUTSTR(seq + "H");
}

class Editor {
public:
    Editor(MSGTXT& t, const MSGHDR& h) : t_(t), h_(h) {}

    bool run();

private:
    // ---- the text, lines counted from 1 ----
    std::string get(int n) const { return n >= 1 && n <= MAXLINES ? t_.TEXT[n - 1].str() : std::string(); }
    int len(int n) const { return static_cast<int>(get(n).size()); }
    void put(int n, std::string_view s) { t_.TEXT[n - 1] = s; }
    int lines() const { return t_.NUMLINES; }
    bool insert_line(int n);
    void delete_line(int n);

    // ---- the screen ----
    int row_of(int n) const { return n - top_ + FIRST_ROW; }
    bool shown(int n) const { return n >= top_ && n < top_ + TEXT_ROWS; }
    void draw_all();
    void draw_status();
    void draw_tail(int n, int from_col);
    void draw_rows_from(int n);
    void show_mode(bool toggled);
    void show_sig();
    void place_cursor();
    void keep_cursor_shown();
    void after_prompt(int row);

    // ---- moving ----
    void leave_line();
    void go_line(int n);
    void clamp_col() { col_ = std::min(col_, len(cur_) + 1); }
    bool step_left();
    bool step_right();
    bool at_word_start() const;
    void word_left();
    void word_right();
    void page_down();
    void page_up();

    // ---- editing ----
    void key(std::uint8_t k);
    void special(std::uint8_t scan);
    void character(char c);
    void wrap(char c);
    void backspace();
    void delete_char();
    void tab();
    void join();
    void delete_word();
    void reformat();
    void kill_line();
    void new_line();

    // ---- prompts ----
    void command_prompt();
    void abandon();
    void help();
    void quote();
    void append_signature();

    MSGTXT& t_;
    const MSGHDR& h_;
    int cur_ = 1, col_ = 1, top_ = 1;
    bool insert_ = true, sig_ = true, done_ = false, saved_ = false;
    // What the key just handled left to redraw: the whole screen, or the
    // shown rows from a text line down.
    bool redraw_all_ = false;
    int redraw_from_ = INT_MAX;
};

bool Editor::insert_line(int n)
{
    if (lines() >= MAXLINES)
        return false;
    for (int i = lines(); i >= n; --i)
        t_.TEXT[i] = t_.TEXT[i - 1];
    put(n, "");
    ++t_.NUMLINES;
    return true;
}

void Editor::delete_line(int n)
{
    if (lines() <= 1) {
        put(1, "");
        return;
    }
    for (int i = n; i < lines(); ++i)
        t_.TEXT[i - 1] = t_.TEXT[i];
    put(lines(), "");
    --t_.NUMLINES;
    // The cursor stays on a line of the text.
    if (cur_ > lines())
        cur_ = lines();
}

// ---------------------------------------------------------------- screen

void Editor::draw_status()
{
    cursor_to(1, 1);
    SETCOLOR(user().BOXCOLOR);
    OUTSTR(bytes(LOWER_HALF, 1));
    SETCOLOR(user().CMDCOLOR);
    const std::string bar = bytes(BAR, 1);
    OUTSTR(bar + " Corvantis Pro " + bar + " /? For Help " + bar + std::string(12, ' ') + bar + " AutoSig:    " + bar +
           std::string(19, ' ') + bar);
    cursor_to(1, 2);
    SETCOLOR(user().BOXCOLOR);
    OUTSTR(bytes(UPPER_HALF, 78) + " ");
    show_mode(false);
    show_sig();
}

void Editor::show_mode(bool toggled)
{
    cursor_to(MODE_COL, 1);
    SETCOLOR(user().CMDCOLOR);
    if (toggled)
        OUTSTR(insert_ ? "Insert     " : "Overstrike");
    else
        OUTSTR(insert_ ? "Insert" : "OverStrike");
}

void Editor::show_sig()
{
    cursor_to(SIG_COL, 1);
    SETCOLOR(user().CMDCOLOR);
    OUTSTR(sig_ ? "On " : "Off");
}

// Line n from column from_col to its end, and the rest of its row cleared.
// Text lines are the caller's own: sent as they are, pipe codes and all. The
// console scrolls the whole screen when the last cell of row 24 is written,
// so that row shows at most 79 characters.
void Editor::draw_tail(int n, int from_col)
{
    if (!shown(n))
        return;
    int row = row_of(n);
    int last_col = row == CON_ROWS ? CON_COLS - 1 : CON_COLS;
    if (from_col > last_col)
        return;
    std::string s = get(n);
    std::string part = from_col <= static_cast<int>(s.size()) ? s.substr(static_cast<std::size_t>(from_col - 1)) : "";
    if (static_cast<int>(part.size()) > last_col - from_col + 1)
        part.resize(static_cast<std::size_t>(last_col - from_col + 1));
    cursor_to(from_col, row);
    SETCOLOR(user().REGULARCOLOR);
    OUTSTR(part);
    // A row written up to column 80 has already moved the cursor on.
    if (from_col + static_cast<int>(part.size()) <= CON_COLS)
        CLEARLINE();
}

void Editor::draw_rows_from(int n)
{
    for (int i = std::max(n, top_); i < top_ + TEXT_ROWS; ++i)
        draw_tail(i, 1);
}

void Editor::draw_all()
{
    SETCOLOR(user().REGULARCOLOR);
    CLS();
    draw_status();
    draw_rows_from(top_);
}

void Editor::place_cursor()
{
    int col = std::min(col_, CON_COLS);
    int row = row_of(cur_);
    if (CONCOL() != col || CONROW() != row)
        cursor_to(col, row);
}

// A current line above the first text row is shown on row 21 of the text;
// one below the last on the second.
void Editor::keep_cursor_shown()
{
    if (cur_ < top_) {
        top_ = std::max(1, cur_ - (TEXT_ROWS - 2));
        redraw_all_ = true;
    } else if (cur_ >= top_ + TEXT_ROWS) {
        top_ = cur_ - 1;
        redraw_all_ = true;
    }
}

// A prompt asked on a text row ends with a line end: on row 24 that scrolled
// the screen, elsewhere only its own row needs its line back.
void Editor::after_prompt(int row)
{
    if (row >= CON_ROWS || CONROW() != row + 1)
        draw_all();
    else
        draw_tail(top_ + row - FIRST_ROW, 1);
}

// ---------------------------------------------------------------- moving

// Lines are left without trailing spaces.
void Editor::leave_line()
{
    std::string s = get(cur_);
    std::size_t n = s.size();
    rstrip(s);
    if (s.size() != n)
        put(cur_, s);
}

// The column is kept, but never beyond the end of the new line + 1. Going
// past the last line lengthens the text with empty lines.
void Editor::go_line(int n)
{
    leave_line();
    cur_ = n;
    if (n > lines())
        t_.NUMLINES = static_cast<std::int16_t>(n);
    clamp_col();
}

bool Editor::step_left()
{
    if (col_ > 1) {
        --col_;
        return true;
    }
    if (cur_ == 1)
        return false;
    go_line(cur_ - 1);
    col_ = len(cur_) + 1;
    return true;
}

bool Editor::step_right()
{
    if (col_ <= len(cur_)) {
        ++col_;
        return true;
    }
    if (cur_ >= MAXLINES)
        return false;
    go_line(cur_ + 1);
    col_ = 1;
    return true;
}

// Column 1, or a character after a space.
bool Editor::at_word_start() const
{
    if (col_ == 1)
        return true;
    std::string s = get(cur_);
    return col_ <= static_cast<int>(s.size()) && s[static_cast<std::size_t>(col_ - 1)] != ' ' &&
           s[static_cast<std::size_t>(col_ - 2)] == ' ';
}

void Editor::word_left()
{
    while (step_left() && !at_word_start()) {
    }
}

void Editor::word_right()
{
    while (step_right() && !at_word_start()) {
    }
}

void Editor::page_down()
{
    if (cur_ >= lines())
        return;
    go_line(std::min(cur_ + PAGE, static_cast<int>(lines())));
    int top = top_ + PAGE;
    // A short text: the current line stays on the screen.
    if (cur_ < top)
        top = std::max(1, cur_ - (TEXT_ROWS - 2));
    if (top != top_) {
        top_ = top;
        redraw_all_ = true;
    }
}

void Editor::page_up()
{
    go_line(std::max(1, cur_ - PAGE));
    int top = std::max(1, top_ - PAGE);
    if (top != top_) {
        top_ = top;
        redraw_all_ = true;
    }
}

// ---------------------------------------------------------------- editing

void Editor::character(char c)
{
    std::string s = get(cur_);
    if (static_cast<int>(s.size()) >= LINE_WIDTH) {
        if (col_ == static_cast<int>(s.size()) + 1 && cur_ < MAXLINES)
            wrap(c);
        return;
    }
    int at = col_;
    if (static_cast<int>(s.size()) < col_ - 1) {
        at = static_cast<int>(s.size()) + 1;
        s.resize(static_cast<std::size_t>(col_ - 1), ' ');
    }
    if (insert_ || col_ > static_cast<int>(s.size()))
        s.insert(static_cast<std::size_t>(col_ - 1), 1, c);
    else
        s[static_cast<std::size_t>(col_ - 1)] = c;
    put(cur_, s);
    if (at == static_cast<int>(s.size()) && CONCOL() == col_ && CONROW() == row_of(cur_) && shown(cur_) &&
        !(row_of(cur_) == CON_ROWS && col_ >= CON_COLS)) {
        // Typing at the end of the line: the character alone.
        SETCOLOR(user().REGULARCOLOR);
        OUTSTR(std::string(1, c));
    } else {
        draw_tail(cur_, at);
    }
    ++col_;
}

// The cursor is after the last character of a full line: the character goes
// on, and the last word (or, without a space, the character alone) moves to
// the next line, which is pushed down when it holds text.
void Editor::wrap(char c)
{
    std::string s = get(cur_) + c;
    std::string word;
    std::size_t space = s.rfind(' ');
    if (space == std::string::npos) {
        word = std::string(1, c);
        s.pop_back();
    } else {
        word = s.substr(space + 1);
        s.erase(space);
        rstrip(s);
    }
    int next = cur_ + 1;
    bool push = next <= lines() && !get(next).empty();
    // With 201 lines nothing can be pushed down: the key is ignored rather
    // than a line lost.
    if (push && lines() >= MAXLINES)
        return;
    put(cur_, s);
    draw_tail(cur_, 1);
    if (push)
        insert_line(next);
    if (next > lines())
        t_.NUMLINES = static_cast<std::int16_t>(next);
    put(next, word);
    cur_ = next;
    col_ = static_cast<int>(word.size()) + 1;
    redraw_from_ = std::min(redraw_from_, next);
}

void Editor::backspace()
{
    std::string s = get(cur_);
    if (s.empty()) {
        int was = cur_;
        delete_line(cur_);
        // On line 1 there is no line before to go to.
        if (was > 1) {
            cur_ = was - 1;
            col_ = len(cur_) + 1;
        } else {
            cur_ = 1;
            col_ = 1;
        }
        redraw_from_ = std::min(redraw_from_, cur_);
        return;
    }
    if (col_ < 2 || col_ - 1 > static_cast<int>(s.size()))
        return;
    s.erase(static_cast<std::size_t>(col_ - 2), 1);
    put(cur_, s);
    --col_;
    draw_tail(cur_, col_);
}

void Editor::delete_char()
{
    std::string s = get(cur_);
    if (s.empty()) {
        delete_line(cur_);
        clamp_col();
        redraw_from_ = std::min(redraw_from_, cur_);
        return;
    }
    if (col_ > static_cast<int>(s.size()))
        return;
    s.erase(static_cast<std::size_t>(col_ - 1), 1);
    put(cur_, s);
    draw_tail(cur_, col_);
}

// Tab stops stand at columns 9, 17, 25, ...
void Editor::tab()
{
    int stop = (((col_ - 1) + 8) & ~7) + 1;
    int n = stop - col_;
    std::string s = get(cur_);
    if (stop >= 80 || static_cast<int>(s.size()) + n >= 80)
        return;
    if (static_cast<int>(s.size()) < col_ - 1)
        s.resize(static_cast<std::size_t>(col_ - 1), ' ');
    s.insert(static_cast<std::size_t>(col_ - 1), static_cast<std::size_t>(n), ' ');
    put(cur_, s);
    draw_tail(cur_, col_);
    col_ = stop;
}

void Editor::join()
{
    if (cur_ >= lines() || len(cur_) + len(cur_ + 1) > LINE_WIDTH)
        return;
    put(cur_, get(cur_) + get(cur_ + 1));
    delete_line(cur_ + 1);
    redraw_from_ = std::min(redraw_from_, cur_);
}

// From the cursor up to the next word start, or to the end of the line.
void Editor::delete_word()
{
    std::string s = get(cur_);
    int n = static_cast<int>(s.size());
    if (col_ > n)
        return;
    int end = col_ + 1;
    while (end <= n && !(s[static_cast<std::size_t>(end - 1)] != ' ' && s[static_cast<std::size_t>(end - 2)] == ' '))
        ++end;
    s.erase(static_cast<std::size_t>(col_ - 1), static_cast<std::size_t>(end - col_));
    put(cur_, s);
    draw_tail(cur_, col_);
}

// The paragraph from the current line to the next empty line is filled anew
// to 78 characters: one space between words, two after the end of a
// sentence. Lines it no longer needs are left empty. A paragraph that needs
// more lines than it had pushes the text below down; when the text has no
// room for that, the paragraph stays as it was.
void Editor::reformat()
{
    if (blank(get(cur_)))
        return;
    int last = cur_;
    while (last < lines() && !blank(get(last + 1)))
        ++last;
    std::vector<std::string> out;
    std::string line;
    bool sentence_end = false;
    for (int n = cur_; n <= last; ++n) {
        std::string s = get(n);
        std::size_t i = 0;
        while (i < s.size()) {
            if (s[i] == ' ') {
                ++i;
                continue;
            }
            std::size_t j = s.find(' ', i);
            if (j == std::string::npos)
                j = s.size();
            std::string word = s.substr(i, j - i);
            i = j;
            std::string gap = line.empty() ? "" : (sentence_end ? "  " : " ");
            if (!line.empty() && line.size() + gap.size() + word.size() > static_cast<std::size_t>(LINE_WIDTH)) {
                out.push_back(line);
                line.clear();
                gap.clear();
            }
            line += gap + word;
            char e = word.back();
            sentence_end = e == '.' || e == '!' || e == '?';
        }
    }
    if (!line.empty())
        out.push_back(line);
    int had = last - cur_ + 1;
    int need = static_cast<int>(out.size());
    if (need > had) {
        if (lines() + (need - had) > MAXLINES)
            return;
        for (int i = 0; i < need - had; ++i)
            insert_line(last + 1);
    }
    for (int i = 0; i < std::max(had, need); ++i)
        put(cur_ + i, i < need ? out[static_cast<std::size_t>(i)] : std::string());
    clamp_col();
    redraw_from_ = std::min(redraw_from_, cur_);
}

void Editor::kill_line()
{
    delete_line(cur_);
    clamp_col();
    redraw_from_ = std::min(redraw_from_, cur_);
}

void Editor::new_line()
{
    if (!insert_line(cur_))
        return;
    col_ = 1;
    redraw_from_ = std::min(redraw_from_, cur_);
}

void Editor::special(std::uint8_t scan)
{
    switch (scan) {
    case scan::Up: key(5); break;
    case scan::Down: key(24); break;
    case scan::Left: key(19); break;
    case scan::Right: key(4); break;
    case scan::Home: key(17); break;
    case scan::End: key(23); break;
    case scan::Insert: key(22); break;
    case scan::Delete: key(7); break;
    case scan::PgUp: key(18); break;
    case scan::PgDn: key(3); break;
    case scan::F1: key(21); break;
    default: break;  // other special keys do nothing
    }
}

void Editor::key(std::uint8_t k)
{
    switch (k) {
    case 1: word_left(); break;
    case 2: reformat(); break;
    case 3: page_down(); break;
    case 4: step_right(); break;
    case 5:
        if (cur_ > 1)
            go_line(cur_ - 1);
        break;
    case 6: word_right(); break;
    case 7:
    case 127: delete_char(); break;
    case 8: backspace(); break;
    case 9: tab(); break;
    case 10: join(); break;
    case 12: redraw_all_ = true; break;
    case 13:
        if (cur_ < MAXLINES) {
            go_line(cur_ + 1);
            col_ = 1;
        }
        break;
    case 14: new_line(); break;
    case 15:
        sig_ = !sig_;
        show_sig();
        break;
    case 16: {
        std::string s = get(cur_);
        if (col_ <= static_cast<int>(s.size())) {
            put(cur_, s.substr(0, static_cast<std::size_t>(col_ - 1)));
            draw_tail(cur_, col_);
        }
        break;
    }
    case 17: col_ = 1; break;
    case 18: page_up(); break;
    case 19: step_left(); break;
    case 20: delete_word(); break;
    case 21: help(); break;
    case 22:
        insert_ = !insert_;
        show_mode(true);
        break;
    case 23: col_ = len(cur_) + 1; break;
    case 24:
        if (cur_ < MAXLINES)
            go_line(cur_ + 1);
        break;
    case 25: kill_line(); break;
    case 26: abandon(); break;
    default:
        // The other control bytes (Esc among them: the terminal's cursor
        // sequences arrive as special keys already) are never text.
        if (k < 32)
            break;
        if (k == '/' && get(cur_).empty())
            command_prompt();
        else
            character(static_cast<char>(k));
        break;
    }
}

// ---------------------------------------------------------------- prompts

void Editor::command_prompt()
{
    for (;;) {
        int row = row_of(cur_);
        cursor_to(1, row);
        SETCOLOR(user().REGULARCOLOR);
        CLEARLINE();
        std::string answer = PROMPTLINE(MYSTR->EDITCMD.view(), 1, true);
        char c = answer.empty() ? 'C' : static_cast<char>(UPSTRING(answer.substr(0, 1))[0]);
        switch (c) {
        case 'S':
            done_ = true;
            leave_line();
            for (int n = 1; n <= lines(); ++n)
                if (!blank(get(n)))
                    saved_ = true;
            break;
        case 'A':
            after_prompt(row);
            abandon();
            return;
        case 'Q':
            quote();
            redraw_all_ = true;
            return;
        case '?':
            help();
            continue;
        default: break;
        }
        after_prompt(row);
        return;
    }
}

void Editor::abandon()
{
    int row = row_of(cur_);
    cursor_to(1, row);
    SETCOLOR(user().REGULARCOLOR);
    CLEARLINE();
    if (YESNO("Abort: ", false)) {
        saved_ = false;
        done_ = true;
        for (int n = 1; n <= MAXLINES; ++n)
            put(n, "");
        t_.NUMLINES = 0;
        return;
    }
    after_prompt(row);
}

void Editor::help()
{
    CLS();
    if (CNF)
        SHOWFILE(CNF->MENUDIR.str() + "EDITHELP");
    PIPEOUT(MYSTR->HITAKEY.view());
    read_key();
    draw_all();
}

// The message being answered, or part of it, goes in at the current line,
// which is empty: a title line naming its author, the quoted lines behind the
// author's initials, a closing line, and an empty line to go on writing on.
// Text below the current line moves down. When the quote would take the text
// past 201 lines, quoted lines are left out from its end.
void Editor::quote()
{
    const int q = std::min<int>(QMSG.NUMLINES, MAXLINES);
    if (q <= 0)
        return;
    HEADER("Quoting Message");
    for (int n = 1; n <= q - 1 && n <= MAXLINES; ++n)
        PIPEOUT2LN("|11" + std::to_string(n) + "|03)|07 " + QMSG.TEXT[n - 1].str(), TextFrom::Caller);
    std::string a = PROMPTLINE("|03Start of Quote or |08(|11A|08)|03ll|07:", 3, false);
    int s, e;
    if (a.empty() || a == "A" || a == "a") {
        s = 1;
        e = q;
    } else {
        s = VALU(a);
        if (s == 0)
            return;
        e = VALU(PROMPTLINE("|03End line |08(|11" + std::to_string(q - 1) + "|08)|07:", 3, false));
        if (e == 0 || e < s || e > q - 1)
            e = q - 1;
        if (s < 1 || s > e || s > q - 1 || e > q - 1) {
            s = 1;
            e = 7;
        }
    }

    // The quote takes the current (empty) line and adds its own lines after
    // it: the title, an empty line, the quoted lines, the closing line and
    // the empty line to write on.
    int room = MAXLINES - lines() - 3;
    int count = std::min(e - s + 1, room);
    if (count < 1)
        return;

    std::string from = QHDR.FROM.str();
    if (from.empty())
        from = "[DELETED User]";
    std::string initials;
    if (QHDR.ANON) {
        initials = "XX";
    } else {
        initials = from.substr(0, 1);
        std::size_t sp = from.find(' ');
        if (sp != std::string::npos && sp + 1 < from.size())
            initials += from[sp + 1];
    }
    std::string who = QHDR.ANON ? MYSTR->ANONYMOUSSTR.str() : from;
    const std::string rule = bytes(RULE, 2);

    std::vector<std::string> block;
    block.push_back("|IS" + rule + "|IN=|ST]|PR Quoting " + who + " |ST[|IN=|IS" + rule + "|RE");
    block.emplace_back();
    for (int n = s; n < s + count; ++n) {
        std::string line = QMSG.TEXT[n - 1].str();
        // An include code in a quoted line would show a file of the board
        // when the reply is read: it is taken out and the line marked.
        if (line.find("|%%") != std::string::npos) {
            std::string clean;
            for (std::size_t i = 0; i < line.size();) {
                if (line.compare(i, 3, "|%%") == 0) {
                    i += 3;
                } else {
                    clean += line[i];
                    ++i;
                }
            }
            line = "<" + clean + ">";
        }
        block.push_back(initials + "> " + line);
    }
    block.push_back("|RE");
    block.emplace_back();

    int at = cur_;
    for (std::size_t i = 1; i < block.size(); ++i)
        insert_line(at + 1);
    for (std::size_t i = 0; i < block.size(); ++i)
        put(at + static_cast<int>(i), block[i]);
    cur_ = at + static_cast<int>(block.size()) - 1;
    col_ = 1;
}

void Editor::append_signature()
{
    const AUTOSIGREC& sig = user().AUTOSIG;
    int n = std::min<int>(sig.LENGTH, 5);
    if (!sig_ || n <= 0 || h_.ANON || h_.TITLE.view() == "(HideMySig)")
        return;
    if (lines() > 1 && get(lines()).empty()) {
        put(lines(), "");
        --t_.NUMLINES;
    }
    for (int i = 0; i < n && lines() < MAXLINES; ++i) {
        ++t_.NUMLINES;
        put(lines(), sig.LINE[i].view());
    }
}

bool Editor::run()
{
    if (t_.NUMLINES < 1)
        t_.NUMLINES = 1;
    if (t_.NUMLINES > MAXLINES)
        t_.NUMLINES = MAXLINES;
    for (int n = t_.NUMLINES + 1; n <= MAXLINES; ++n)
        put(n, "");

    draw_all();
    while (!done_) {
        place_cursor();
        std::uint8_t k = WAITKEY();
        if (k == 0)
            special(WAITKEY());
        else
            key(k);
        if (done_)
            break;
        keep_cursor_shown();
        if (redraw_all_)
            draw_all();
        else if (redraw_from_ != INT_MAX)
            draw_rows_from(redraw_from_);
        redraw_all_ = false;
        redraw_from_ = INT_MAX;
    }
    if (saved_)
        append_signature();
    return saved_;
}

// The caller's page pauses are off while the editor runs. A caller who
// hangs up meanwhile is saved by the hang-up path, so the setting goes back
// before that path runs.
constexpr std::uint32_t MORE = 1u << MOREPROMPTS;
HangupHandler outer_hangup = nullptr;
bool more_taken = false;

void give_more_back()
{
    if (more_taken && UREC)
        UREC->CONFIG |= MORE;
    more_taken = false;
}

void hangup_while_editing()
{
    give_more_back();
    if (outer_hangup)
        outer_hangup();
}

}  // namespace

bool message_editor(MSGTXT& text, const MSGHDR& header)
{
    if (!ansi_like(EMULATION) && EMULATION != Emulation::ControlU) {
        OUTLN("Full screen editing, requires ANSi Emulation!");
        OUTLN("");
        return false;
    }
    // The editor draws its own screen: no page pauses meanwhile.
    bool had_more = UREC && (UREC->CONFIG & MORE);
    if (had_more) {
        UREC->CONFIG &= ~MORE;
        more_taken = true;
        outer_hangup = current_hangup_handler();
        set_hangup_handler(hangup_while_editing);
    }

    bool saved = Editor(text, header).run();

    if (had_more) {
        give_more_back();
        set_hangup_handler(outer_hangup);
    }
    cursor_to(1, CON_ROWS);
    return saved;
}

bool posting_form(const MsgBase& base, MSGHDR& header, MSGTXT& text)
{
    text = MSGTXT{};
    NODEUPDATE(user().HANDLE.view(), "Posting Message", NodeOp::Update);
    if (!message_editor(text, header))
        return false;
    return APPENDMSG(base, header, text) >= 0;
}

bool editing_form(MSGTXT& text, const MSGHDR& header)
{
    NODEUPDATE(user().HANDLE.view(), "Editing Message", NodeOp::Update);
    return message_editor(text, header);
}
