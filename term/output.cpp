#include "term/output.h"

#include <array>
#include <cstring>
#include <string_view>
#include <utility>

#include "core/startup.h"
#include "platform/console.h"

Emulation EMULATION = Emulation::None;
bool EIGHTBIT = false;
OutputTarget OUTTARGET = OutputTarget::Both;

namespace {

constexpr std::uint8_t ESC = 27;
constexpr std::uint8_t CTRL_U = 21;

int cur_colour = 0;

// The 7-bit table: accented letters and symbols to their plain letter,
// box-drawing and block bytes to their nearest plain-text look. It never
// makes a control byte of a character: an accented letter that became a
// form feed or an ESC would clear the caller's screen or start a sequence.
//
// CP437 128-175, in order: accented letters, currency, punctuation.
constexpr std::string_view letters_128 = "CueaaaaceeeiiiAAEaAooouuyOUcLYPfaiounNao?--//!<>";
// CP437 224-255: Greek letters and mathematical signs; 255 is a blank.
constexpr std::string_view signs_224 = "aBGpSsutFOOd8fen=+><||/~o..vn2# ";
static_assert(letters_128.size() == 48 && signs_224.size() == 32);

const std::array<std::uint8_t, 256> seven_bit = [] {
    std::array<std::uint8_t, 256> t{};
    for (int b = 0; b < 256; ++b)
        t[static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(b);
    for (int b = 128; b <= 175; ++b)
        t[static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(letters_128[static_cast<std::size_t>(b - 128)]);
    for (int b = 224; b <= 255; ++b)
        t[static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(signs_224[static_cast<std::size_t>(b - 224)]);
    for (int b : {176, 177, 178, 219})
        t[static_cast<std::size_t>(b)] = ':';
    for (int b : {179, 180, 181, 182, 185, 186, 221, 222})
        t[static_cast<std::size_t>(b)] = '|';
    for (int b : {183, 184, 187, 188, 189, 190, 191, 192, 202, 212, 213, 217, 218})
        t[static_cast<std::size_t>(b)] = '*';
    for (int b : {193, 194, 197})
        t[static_cast<std::size_t>(b)] = '+';
    t[196] = '-';
    t[205] = '=';
    t[220] = '.';
    t[223] = '\'';
    return t;
}();

// PC colour number of each ANSI colour digit 0..7.
constexpr std::uint8_t pc_of_ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
// ANSI colour digit of each PC colour number 0..7.
constexpr char ansi_of_pc[8] = {'0', '4', '2', '6', '1', '5', '3', '7'};

// The ANSI interpreter.
struct Interp {
    enum State { Plain = 0, AfterEsc = 1, AfterBracket = 2, AfterSemicolon = 3, InNumber = 4 };
    State state = Plain;
    // The parameters as their values, with how many digits each has (at most
    // five are taken): a parameter without digits takes its default.
    int params[5] = {};
    int digits[5] = {};
    int count = 0;  // parameters begun
    char raw[10];   // characters since the ESC, at most 10
    int raw_len = 0;
    int save_col = 1, save_row = 1;
    bool bold = false, reverse = false;

    void reset()
    {
        state = Plain;
        for (int k = 0; k < 5; ++k)
            params[k] = digits[k] = 0;
        count = 0;
        raw_len = 0;
    }
};
Interp I;

void plain_char(std::uint8_t c)
{
    if (c == 7)
        con_bell();
    else if (c == 12)
        con_formfeed();
    else
        con_putc(c);
}

void abort_sequence()
{
    char r[sizeof I.raw];
    const int n = I.raw_len;
    std::memcpy(r, I.raw, static_cast<std::size_t>(n));
    I.reset();
    for (int k = 0; k < n; ++k)
        plain_char(static_cast<std::uint8_t>(r[k]));
}

std::uint8_t swap_nibbles(std::uint8_t a) { return static_cast<std::uint8_t>((a << 4) | (a >> 4)); }

void rendition(int p)
{
    if (I.reverse)
        CONATTR = swap_nibbles(CONATTR);
    if (p == 0) {
        CONATTR = 7;
        I.bold = false;
        I.reverse = false;
    } else if (p == 1 || p == 4) {
        I.bold = true;
    } else if (p == 5) {
        CONATTR |= 0x80;
    } else if (p == 7) {
        I.reverse = true;
    } else if (p == 8) {
        CONATTR &= 0xF0;
    } else if (p == 27) {
        I.reverse = false;
    } else if (p >= 30 && p <= 37) {
        std::uint8_t fg = pc_of_ansi[p - 30];
        if (I.bold)
            fg |= 8;
        CONATTR = static_cast<std::uint8_t>((CONATTR & 0xF0) | fg);
    } else if (p >= 40 && p <= 47) {
        CONATTR = static_cast<std::uint8_t>((CONATTR & 0x8F) | (pc_of_ansi[p - 40] << 4));
    }
    if (I.reverse) {
        CONATTR = swap_nibbles(CONATTR);
        CONATTR &= 0x7F;
    }
    if (I.bold)
        CONATTR |= 0x08;
}

// Writes spaces in the current attribute from (c1,row) to (c2,row), keeping
// the cursor; a clear that reaches column 80 uses the console's erase.
void clear_span(int row, int c1, int c2)
{
    if (c1 > c2)
        return;
    CONGOTO(c1, row);
    if (c2 >= CON_COLS) {
        CONCLREOL();
        return;
    }
    for (int c = c1; c <= c2; ++c)
        con_putc(' ');
}

void carry_out(char final)
{
    auto param = [](int i, int dflt) {
        if (i >= I.count || I.digits[i] == 0)
            return dflt;
        return I.params[i];
    };
    bool first_missing = I.count == 0 || I.digits[0] == 0;
    int n = param(0, 1);
    int m = param(1, 1);
    int col = CONCOL(), row = CONROW();
    switch (final) {
    case 'A':
    case 'B':
    case 'C':
    case 'D':
        if (n == 0)
            n = 1;
        if (final == 'A')
            CONGOTO(col, row - n < 1 ? 1 : row - n);
        else if (final == 'B')
            CONGOTO(col, row + n);
        else if (final == 'C')
            CONGOTO(col + n, row);
        else
            CONGOTO(col - n < 1 ? 1 : col - n, row);
        break;
    case 'H':
    case 'f': CONGOTO(m, n); break;
    case 'J':
        if (first_missing)
            n = 2;
        if (n == 0) {
            clear_span(row, col, CON_COLS);
            for (int r = row + 1; r <= CON_ROWS; ++r)
                clear_span(r, 1, CON_COLS);
            CONGOTO(col, row);
        } else if (n == 1) {
            for (int r = 1; r < row; ++r)
                clear_span(r, 1, CON_COLS);
            clear_span(row, 1, col);
            CONGOTO(col, row);
        } else if (n == 2) {
            CONCLEAR();
        }
        break;
    case 'K':
        if (first_missing)
            n = 0;
        if (n == 0)
            clear_span(row, col, CON_COLS);
        else if (n == 1)
            clear_span(row, 1, col);
        else if (n == 2)
            clear_span(row, 1, CON_COLS);
        CONGOTO(col, row);
        break;
    case 'm':
    case 'l': {
        int k = I.count == 0 ? 1 : I.count;
        for (int i = 0; i < k; ++i)
            rendition(param(i, 1));
        break;
    }
    case 'n': break;
    case 's':
        I.save_col = col;
        I.save_row = row;
        break;
    case 'u': CONGOTO(I.save_col, I.save_row); break;
    default: abort_sequence(); return;
    }
    I.reset();
}

void interpret(std::uint8_t c)
{
    // Plain text is by far the most of what passes here: its raw characters
    // would be emptied at once, so they are not kept at all.
    if (I.state == Interp::Plain) {
        if (c == ESC)
            I.state = Interp::AfterEsc;
        else
            plain_char(c);
        return;
    }
    if (I.raw_len < static_cast<int>(sizeof I.raw))
        I.raw[I.raw_len++] = static_cast<char>(c);
    switch (I.state) {
    case Interp::Plain:
        return;
    case Interp::AfterEsc:
        if (c == '[')
            I.state = Interp::AfterBracket;
        else
            abort_sequence();
        return;
    default:
        if (c >= '0' && c <= '9') {
            if (I.count == 0)
                I.count = 1;
            const int k = I.count - 1;
            if (I.digits[k] < 5) {
                I.params[k] = I.params[k] * 10 + (c - '0');
                ++I.digits[k];
            }
            I.state = Interp::InNumber;
        } else if (c == '=' || c == '?') {
            // ignored
        } else if (c == ';') {
            if (I.state == Interp::AfterSemicolon) {
                abort_sequence();
                return;
            }
            if (I.count == 0)
                I.count = 1;
            if (I.count == 5) {
                abort_sequence();
                return;
            }
            ++I.count;
            I.state = Interp::AfterSemicolon;
        } else {
            carry_out(static_cast<char>(c));
        }
    }
}

bool remote_side() { return OUTTARGET == OutputTarget::Remote || OUTTARGET == OutputTarget::Both; }
bool local_side() { return OUTTARGET == OutputTarget::Local || OUTTARGET == OutputTarget::Both; }

}  // namespace

void init_output()
{
    cur_colour = 0;
    reset_ansi_interpreter();
}

void reset_ansi_interpreter()
{
    I = Interp{};
}

int current_colour() { return cur_colour; }

std::string to_7bit(std::string_view text)
{
    std::string r(text);
    for (char& c : r)
        c = static_cast<char>(seven_bit[static_cast<std::uint8_t>(c)]);
    return r;
}

void out_byte(std::uint8_t c) { interpret(EIGHTBIT ? c : seven_bit[c]); }

bool ansi_sequence_pending() { return I.state != Interp::Plain; }

void OUTSTR(std::string_view text)
{
    // Plain text is most of what passes here: outside an escape sequence a
    // run of bytes that are all glyphs (the 7-bit form of each, when 8-bit is
    // off) goes to the console in one piece; plain ASCII, the same in both
    // modes, without being copied.
    char mapped[256];
    // The common case first: nothing but ASCII glyphs, outside a sequence.
    if (I.state == Interp::Plain && plain_ascii(text)) {
        if (!text.empty())
            con_write_ascii(text);
        return;
    }
    std::size_t i = 0;
    while (i < text.size()) {
        if (I.state == Interp::Plain) {
            std::size_t n = 0;
            if (EIGHTBIT) {
                while (i + n < text.size() && static_cast<std::uint8_t>(text[i + n]) >= 32)
                    ++n;
            } else {
                while (i + n < text.size() && static_cast<std::uint8_t>(text[i + n]) >= 32 &&
                       static_cast<std::uint8_t>(text[i + n]) < 128)
                    ++n;
            }
            if (n > 0) {
                con_write_glyphs(text.substr(i, n));
                i += n;
                continue;
            }
            if (!EIGHTBIT) {
                while (i + n < text.size() && n < sizeof mapped) {
                    std::uint8_t m = seven_bit[static_cast<std::uint8_t>(text[i + n])];
                    if (m < 32)
                        break;
                    mapped[n++] = static_cast<char>(m);
                }
                if (n > 0) {
                    con_write_glyphs(std::string_view(mapped, n));
                    i += n;
                    continue;
                }
            }
        }
        out_byte(static_cast<std::uint8_t>(text[i++]));
    }
}

void OUTLN(std::string_view text)
{
    OUTSTR(text);
    con_newline();
}

void OUTRAW(std::string_view text)
{
    for (char c : text) {
        auto b = static_cast<std::uint8_t>(c);
        if (b < 32 && b != 7 && b != 8 && b != 10 && b != 13) {
            // Control codes (ESC, CTRL-U...) are meant for the caller's
            // terminal itself: they reach it uninterpreted, and what follows
            // must reach it right behind them, so nothing is re-sent between.
            con_raw_bytes(std::string_view(&c, 1), true);
        } else {
            con_putc(b);
        }
    }
}

void SETCOLOR(int attr)
{
    if (attr == 0) {
        CONFORE(7);
        CONBACK(0);
    }
    if (EMULATION == Emulation::None || attr == 0 || attr == cur_colour)
        return;
    switch (EMULATION) {
    case Emulation::Ansi:
    case Emulation::Rip:
        CONATTR = static_cast<std::uint8_t>(attr);
        cur_colour = attr;
        break;
    case Emulation::Mono:
    case Emulation::Tess: {
        cur_colour = attr;
        int a = attr;
        if ((a & 7) != 7)
            a = 7;
        std::string seq = "\x1b[0";
        int bg = (a >> 4) & 7;
        if (bg != 0) {
            seq += ";4";
            seq += ansi_of_pc[bg];
        }
        if (a & 0x08)
            seq += ";1";
        if (a & 0x80)
            seq += ";5";
        seq += "m";
        OUTSTR(seq);
        break;
    }
    case Emulation::ControlU: {
        CONATTR = static_cast<std::uint8_t>(attr);
        cur_colour = attr;
        int bg = (attr >> 4) & 7;
        if (bg != 0) {
            char seq[3] = {static_cast<char>(CTRL_U), 'a', static_cast<char>(bg)};
            con_raw_bytes(std::string_view(seq, 3));
        }
        if ((attr & 7) != 0) {
            char seq[3] = {static_cast<char>(CTRL_U), 'A', static_cast<char>(attr & 15)};
            con_raw_bytes(std::string_view(seq, 3));
        }
        break;
    }
    default: break;
    }
}

void SETCOLORS(int fg, int bg)
{
    // The pair as one attribute, as SETCOLOR keeps it: two pairs are the
    // same colour only when both halves are.
    int attr = (fg & 0x8F) | ((bg & 7) << 4);
    if (EMULATION == Emulation::None || attr == cur_colour)
        return;
    cur_colour = attr;
    CONFORE(fg);
    CONBACK(bg);
}

void MOVETO(int col, int row)
{
    if (local_side())
        CONGOTO(col, row);
    if (!remote_side())
        return;
    if (EMULATION == Emulation::None) {
        OUTSTR(std::string(static_cast<std::size_t>(col > 0 ? col : 0), ' '));
        OUTSTR(std::string(static_cast<std::size_t>(row > 0 ? row : 0), '\n'));
    } else if (ansi_like(EMULATION)) {
        CONGOTO(col, row);
    } else if (EMULATION == Emulation::ControlU) {
        char seq[4] = {static_cast<char>(CTRL_U), 'm', static_cast<char>(col), static_cast<char>(row)};
        OUTSTR(std::string_view(seq, 4));
    }
}

void OUTAT(int col, int row, std::string_view text)
{
    MOVETO(col, row);
    OUTSTR(text);
}

void CLS()
{
    if (local_side())
        CONCLEAR();
    if (!remote_side())
        return;
    switch (EMULATION) {
    case Emulation::None: con_raw_bytes("\f"); break;
    case Emulation::Ansi:
    case Emulation::Mono:
    case Emulation::Rip: CONCLEAR(); break;
    case Emulation::Tess: con_raw_bytes("\x1b" "2J"); break;
    case Emulation::ControlU: con_raw_bytes("\x15" "C"); break;
    default: break;
    }
}

void CLEARLINE()
{
    if (local_side())
        CONCLREOL();
    if (!remote_side())
        return;
    switch (EMULATION) {
    case Emulation::None:
        for (int c = CONCOL(); c <= 78; ++c)
            con_putc(' ');
        break;
    case Emulation::Ansi:
    case Emulation::Mono:
    case Emulation::Rip: CONCLREOL(); break;
    case Emulation::Tess: con_raw_bytes("\x1b" "K"); break;
    case Emulation::ControlU: con_raw_bytes("\x15" "e"); break;
    default: break;
    }
}

// The Tess terminal saves and restores with ESC 7 / ESC 8. Our interpreter
// would show those as text, so the model keeps the position itself and the
// terminal gets the real codes.
void SAVECURSOR()
{
    if (EMULATION == Emulation::Ansi || EMULATION == Emulation::Rip) {
        OUTSTR("\x1b[s");
    } else if (EMULATION == Emulation::Tess) {
        I.save_col = CONCOL();
        I.save_row = CONROW();
        con_raw_bytes("\x1b" "7");
    }
}

void RESTORECURSOR()
{
    if (EMULATION == Emulation::Ansi || EMULATION == Emulation::Rip) {
        OUTSTR("\x1b[u");
    } else if (EMULATION == Emulation::Tess) {
        con_raw_bytes("\x1b" "8");
        CONGOTO(I.save_col, I.save_row);
    }
}

void WARNLINE(std::string_view text, int seconds)
{
    std::uint8_t saved = CONATTR;
    CONFORE(14);
    con_write(text);
    con_newline();
    CONDELAY(seconds * 1000);
    CONATTR = saved;
}

void HALTNODECLEAN(int code)
{
    SETCOLOR(7);
    CONATTR = 7;
    HALTNODE(code);
}
