#include "platform/console.h"

#include <cerrno>
#include <cstddef>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <utility>

#include "platform/charset.h"
#include "platform/keys.h"

std::uint8_t CONATTR = 7;

namespace {

enum class Backend { None, Terminal, Capture };

struct ConsoleState {
    ConsoleState()
    {
        std::memset(chars, ' ', sizeof chars);
        std::memset(attrs, 7, sizeof attrs);
    }

    Backend backend = Backend::None;
    bool utf8 = false;
    bool tty_out = false;
    bool raw = false;
    bool suspended = false;  // an outside program has the terminal
    termios saved{};
    termios raw_mode{};
    int term_rows = 0;
    int term_cols = 0;

    // The rows of the screen as a ring: a scroll moves top_row instead of
    // every cell (a long listing scrolls once a line). Characters and
    // attributes are kept apart, so that a run of text in one colour is a
    // copy and a fill.
    std::uint8_t chars[CON_ROWS][CON_COLS];
    std::uint8_t attrs[CON_ROWS][CON_COLS];
    int top_row = 0;  // index in chars and attrs of screen row 1
    int col = 1, row = 1;  // model cursor

    // What we believe the terminal shows: its cursor and rendition. -1 when
    // unknown (after raw bytes we cannot follow).
    int tcol = -1, trow = -1;
    int tattr = -1;

    std::string out;       // pending bytes for the terminal
    std::string captured;  // capture backend: bytes drawn so far
};

ConsoleState S;

// Where screen row r (1-based) of the model is kept.
int ring_index(int r) { return (S.top_row + r - 1) % CON_ROWS; }

// PC colour number to ANSI colour digit.
constexpr int ansi_digit[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void emit(std::string_view b) { S.out.append(b); }
// The line-end bytes go out a few times on every row: one byte is added in
// place rather than copied as a string.
void emit(char c) { S.out.push_back(c); }

void sync_attr(std::uint8_t a)
{
    if (S.tattr == a)
        return;
    // A bright foreground is bold on a CP437 terminal, as on the PC-era
    // terminals that brighten bold text. A UTF-8 terminal is a current one,
    // and many of those draw bold in the normal colour (dark grey comes out
    // black): it gets the bright colours 90-97, which all of them know.
    bool bright = (a & 0x08) != 0;
    bool bright_colours = bright && S.utf8;
    // Put together in place: the colour changes many times on every screen.
    char seq[16] = {'\x1b', '[', '0'};
    std::size_t n = 3;
    auto add = [&](char c1, char c2) {
        seq[n++] = ';';
        seq[n++] = c1;
        seq[n++] = c2;
    };
    if (bright && !bright_colours) {
        seq[n++] = ';';
        seq[n++] = '1';
    }
    if (a & 0x80) {
        seq[n++] = ';';
        seq[n++] = '5';
    }
    add(bright_colours ? '9' : '3', static_cast<char>('0' + ansi_digit[a & 7]));
    add('4', static_cast<char>('0' + ansi_digit[(a >> 4) & 7]));
    seq[n++] = 'm';
    emit(std::string_view(seq, n));
    S.tattr = a;
}

// Appends a number of the cursor's range (1..999) in decimal.
char* put_number(char* p, int v)
{
    if (v >= 100)
        *p++ = static_cast<char>('0' + v / 100 % 10);
    if (v >= 10)
        *p++ = static_cast<char>('0' + v / 10 % 10);
    *p++ = static_cast<char>('0' + v % 10);
    return p;
}

void sync_cursor()
{
    if (S.tcol == S.col && S.trow == S.row)
        return;
    if (S.trow == S.row && S.tcol > 0 && S.col == 1) {
        emit('\r');
    } else {
        char seq[16] = {'\x1b', '['};
        char* p = put_number(seq + 2, S.row);
        *p++ = ';';
        p = put_number(p, S.col);
        *p++ = 'H';
        emit(std::string_view(seq, static_cast<std::size_t>(p - seq)));
    }
    S.tcol = S.col;
    S.trow = S.row;
}

// A terminal wider than the board's screen: its erase and scroll operations
// would paint the current background past column 80.
bool wide_terminal() { return S.term_cols > CON_COLS; }

// Whether the background of attribute a is something other than black.
bool coloured_background(std::uint8_t a) { return (a & 0x70) != 0; }

// Blank cells in attribute a from column col (1-based) of screen row r to
// the end of the row.
void blank_to_end_of_row(int r, int col, std::uint8_t a)
{
    const int k = ring_index(r);
    const auto n = static_cast<std::size_t>(CON_COLS - col + 1);
    std::memset(&S.chars[k][col - 1], ' ', n);
    std::memset(&S.attrs[k][col - 1], a, n);
}

void blank_screen(std::uint8_t a)
{
    std::memset(S.chars, ' ', sizeof S.chars);
    std::memset(S.attrs, a, sizeof S.attrs);
}

void scroll_model()
{
    S.top_row = (S.top_row + 1) % CON_ROWS;
    blank_to_end_of_row(CON_ROWS, 1, CONATTR);
}

// Moves both the model and the terminal one row down (column kept), scrolling
// at the bottom row.
void line_feed()
{
    bool scrolls = S.row == CON_ROWS;
    if (scrolls) {
        scroll_model();
        // The new bottom row is filled in the current background, as the
        // terminal does with its current rendition.
        sync_attr(CONATTR);
    } else {
        ++S.row;
    }

    if (S.trow > 0) {
        if (scrolls && wide_terminal() && coloured_background(CONATTR)) {
            // A wider terminal would fill the whole new row: scroll in the
            // default colours and paint only the board's 80 columns.
            emit("\x1b[0m\n\r");
            S.tattr = -1;
            sync_attr(CONATTR);
            emit("\x1b[" + std::to_string(CON_COLS) + "X");
            S.tcol = 1;
        } else {
            emit('\n');
        }
        if (S.trow < CON_ROWS)
            ++S.trow;
    }
}

// A CP437 terminal takes the node's bytes themselves, and the glyphs of most
// control bytes (hearts, arrows, triangles) are part of its art. These bytes,
// though, a terminal may act on, so they go out as a space: NUL; ENQ, which
// makes a VT-family terminal send its answerback, as if the caller typed it;
// BEL to SI, which move the cursor, clear or switch the character set; DC1
// and DC3, which a VT100 takes as XON and XOFF for its keyboard; CAN and SUB,
// which cut a sequence short; ESC; DEL; and 0x9B, the 8-bit CSI.
bool cp437_terminal_acts_on(std::uint8_t c)
{
    switch (c) {
    case 0: case 5: case 7: case 8: case 9: case 10: case 11: case 12: case 13:
    case 14: case 15: case 17: case 19: case 24: case 26: case 27: case 127: case 0x9B:
        return true;
    default:
        return false;
    }
}

// What the terminal is sent for each glyph the model draws: UTF-8 for a
// UTF-8 terminal, the byte itself for a CP437 one (a space for the bytes
// such a terminal acts on). Every byte goes out as the glyph the model shows,
// never as a control: NUL is a blank cell on the PC (a raw NUL would leave
// the terminal's cursor behind the model's).
struct GlyphBytes {
    char bytes[4];
    std::uint8_t len;
};
using GlyphTable = std::array<GlyphBytes, 256>;

GlyphTable make_glyph_table(bool utf8)
{
    GlyphTable t{};
    for (int b = 0; b < 256; ++b) {
        auto c = static_cast<std::uint8_t>(b);
        std::string s;
        if (!utf8)
            s = cp437_terminal_acts_on(c) ? " " : std::string(1, static_cast<char>(c));
        else if (c >= 32 && c < 127)
            s = std::string(1, static_cast<char>(c));
        else if (c == 0)
            s = " ";
        else
            append_utf8(s, cp437_to_unicode(c));
        GlyphBytes& g = t[static_cast<std::size_t>(b)];
        g.len = static_cast<std::uint8_t>(s.size());
        std::memcpy(g.bytes, s.data(), s.size());
    }
    return t;
}

const GlyphTable& glyph_table()
{
    static const GlyphTable utf8 = make_glyph_table(true), cp437 = make_glyph_table(false);
    return S.utf8 ? utf8 : cp437;
}

// Column 80 was written: the PC screen moves to the next row at once; a
// modern terminal would defer the wrap, so say it explicitly.
void wrap_after_column_80()
{
    S.col = 1;
    emit('\r');
    S.tcol = 1;
    line_feed();
}

// A run of glyphs in CONATTR from the cursor on, wrapping at column 80: the
// terminal's cursor and colour are brought in step once per row rather than
// once per character. Plain ASCII (most of every screen) goes to the
// terminal as it stands, whatever its character set; a caller that has
// looked at the run already says so in ascii, and it is not looked at again.
void put_glyphs(std::string_view run, bool ascii)
{
    std::size_t i = 0;
    while (i < run.size()) {
        sync_cursor();
        sync_attr(CONATTR);
        const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(CON_COLS - S.col + 1), run.size() - i);
        const auto* src = reinterpret_cast<const std::uint8_t*>(run.data() + i);
        const int r = ring_index(S.row);
        std::memcpy(&S.chars[r][S.col - 1], src, n);
        std::memset(&S.attrs[r][S.col - 1], CONATTR, n);
        if (ascii || plain_ascii(run.substr(i, n))) {
            emit(std::string_view(run.data() + i, n));
        } else {
            const GlyphTable& table = glyph_table();
            // Room for the longest form of every glyph of a row.
            char buf[CON_COLS * sizeof(GlyphBytes::bytes)];
            char* o = buf;
            for (std::size_t k = 0; k < n; ++k) {
                const GlyphBytes& g = table[src[k]];
                std::memcpy(o, g.bytes, sizeof g.bytes);
                o += g.len;
            }
            emit(std::string_view(buf, static_cast<std::size_t>(o - buf)));
        }
        S.col += static_cast<int>(n);
        S.tcol += static_cast<int>(n);
        i += n;
        if (S.col > CON_COLS) {
            S.tcol = CON_COLS;
            wrap_after_column_80();
        }
    }
}

void put_glyph(std::uint8_t c)
{
    char ch = static_cast<char>(c);
    put_glyphs(std::string_view(&ch, 1), false);
}

void write_out(const char* p, std::size_t n)
{
    while (n > 0) {
        ssize_t r = ::write(STDOUT_FILENO, p, n);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return;  // the caller's terminal is gone; nothing more to do
        }
        p += r;
        n -= static_cast<std::size_t>(r);
    }
}

// What a signal handler needs to give the terminal back, kept where it can
// read it safely: the mode to restore and the bytes that reset rendition and
// scroll region.
termios fatal_mode{};
volatile std::sig_atomic_t fatal_restore_mode = 0;
char fatal_reset[32];
volatile std::sig_atomic_t fatal_reset_len = 0;
struct sigaction fatal_previous[NSIG];

// Every signal whose default action ends the process, bar the ones that end a
// call through the hang-up path (platform/keys.cpp) and the two no process
// can catch.
bool ends_process(int sig)
{
    switch (sig) {
    case SIGQUIT: case SIGILL: case SIGTRAP: case SIGABRT: case SIGBUS: case SIGFPE: case SIGSEGV:
    case SIGUSR1: case SIGUSR2: case SIGPIPE: case SIGALRM: case SIGSTKFLT: case SIGXCPU: case SIGXFSZ:
    case SIGVTALRM: case SIGPROF: case SIGIO: case SIGPWR: case SIGSYS:
        return true;
    default:
        return sig >= SIGRTMIN && sig <= SIGRTMAX;
    }
}

bool is_fault(int sig) { return sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL; }

// Only async-signal-safe calls: the buffered output and the model are left
// as they are (the process is going), the terminal gets its mode back.
void on_fatal_signal(int sig, siginfo_t* info, void*)
{
    int saved_errno = errno;
    if (fatal_reset_len > 0) {
        ssize_t r = ::write(STDOUT_FILENO, fatal_reset, static_cast<std::size_t>(fatal_reset_len));
        (void)r;
    }
    if (fatal_restore_mode)
        tcsetattr(STDIN_FILENO, TCSANOW, &fatal_mode);
    // The signal goes on to whatever took it before us (the default: the
    // process ends). A fault happens again as soon as we return; any other
    // signal is sent again and arrives when we return.
    sigaction(sig, &fatal_previous[sig], nullptr);
    if (!(is_fault(sig) && info != nullptr && info->si_code > 0))
        raise(sig);
    errno = saved_errno;
}

void catch_fatal_signals()
{
    struct sigaction sa {};
    sa.sa_sigaction = on_fatal_signal;
    sa.sa_flags = SA_SIGINFO;
    sigfillset(&sa.sa_mask);
    for (int sig = 1; sig < NSIG; ++sig) {
        if (!ends_process(sig))
            continue;
        struct sigaction old {};
        if (sigaction(sig, nullptr, &old) != 0)
            continue;
        // A signal the node was started with ignored stays ignored; our own
        // handler from an earlier open is not chained to itself.
        if (!(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_IGN)
            continue;
        if ((old.sa_flags & SA_SIGINFO) && old.sa_sigaction == on_fatal_signal)
            continue;
        fatal_previous[sig] = old;
        sigaction(sig, &sa, nullptr);
    }
}

void arm_fatal_restore()
{
    std::string reset = "\x1b[0m";
    if (S.term_rows > CON_ROWS)
        reset += "\x1b[r\x1b[" + std::to_string(CON_ROWS) + ";1H";
    fatal_reset_len = 0;
    if (S.tty_out && reset.size() <= sizeof fatal_reset) {
        std::memcpy(fatal_reset, reset.data(), reset.size());
        fatal_reset_len = static_cast<std::sig_atomic_t>(reset.size());
    }
    fatal_mode = S.saved;
    fatal_restore_mode = S.raw ? 1 : 0;
}

void disarm_fatal_restore()
{
    fatal_restore_mode = 0;
    fatal_reset_len = 0;
}

// Standard input, output and error found closed get /dev/null: otherwise the
// next file the node opens takes the number and is read as keys or written
// over as the screen. True when input or output, the caller's terminal, was
// not there.
bool fill_closed_standard_fds()
{
    bool terminal_missing = false;
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        if (fd != STDERR_FILENO)
            terminal_missing = true;
        int null_fd = ::open("/dev/null", O_RDWR);
        if (null_fd >= 0 && null_fd != fd) {
            dup2(null_fd, fd);
            ::close(null_fd);
        }
    }
    return terminal_missing;
}

}  // namespace

void console_open()
{
    bool terminal_missing = fill_closed_standard_fds();
    S = ConsoleState{};
    S.backend = Backend::Terminal;
    S.utf8 = terminal_wants_utf8();
    S.tty_out = isatty(STDOUT_FILENO);
    if (isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &S.saved) == 0) {
        termios t = S.saved;
        t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
        t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
        t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
        t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
        t.c_cflag |= CS8;
        t.c_cc[VMIN] = 1;
        t.c_cc[VTIME] = 0;
        S.raw_mode = t;
        if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &t) == 0)
            S.raw = true;
    }
    if (S.tty_out) {
        winsize ws{};
        if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0) {
            S.term_rows = ws.ws_row;
            S.term_cols = ws.ws_col;
        }
        // A taller terminal scrolls at row 24 like the model.
        if (S.term_rows > CON_ROWS)
            emit("\x1b[1;" + std::to_string(CON_ROWS) + "r");
    }
    std::atexit([] { console_close(); });
    // SIGHUP, SIGTERM and SIGINT end the call through the key wait's hang-up
    // path; every other signal that ends the process gives the terminal back
    // first.
    keys_open(false, S.utf8, console_flush, terminal_missing);
    arm_fatal_restore();
    catch_fatal_signals();
}

void console_open_capture(bool utf8)
{
    S = ConsoleState{};
    S.backend = Backend::Capture;
    S.utf8 = utf8;
    CONATTR = 7;
    keys_open(true, utf8, console_flush);
}

void console_flush()
{
    // The caller's cursor stands where the model's does whenever we stop
    // writing (a key wait, a delay): fields and bars rely on it.
    if (S.backend != Backend::None && S.tcol > 0)
        sync_cursor();
    if (S.out.empty())
        return;
    if (S.backend == Backend::Capture)
        S.captured += S.out;
    else if (S.backend == Backend::Terminal)
        write_out(S.out.data(), S.out.size());
    S.out.clear();
}

void console_close()
{
    if (S.backend == Backend::Terminal) {
        emit("\x1b[0m");
        if (S.term_rows > CON_ROWS)
            emit("\x1b[r\x1b[" + std::to_string(CON_ROWS) + ";1H");
        console_flush();
        disarm_fatal_restore();
        if (S.raw)
            tcsetattr(STDIN_FILENO, TCSAFLUSH, &S.saved);
        S.raw = false;
        S.term_rows = 0;
        S.term_cols = 0;
    } else {
        console_flush();
    }
}

void console_suspend()
{
    if (S.backend != Backend::Terminal || S.suspended) {
        console_flush();
        return;
    }
    emit("\x1b[0m");
    // Freeing the scroll region homes the cursor; the program starts where
    // our text stopped instead.
    if (S.term_rows > CON_ROWS)
        emit("\x1b[r\x1b[" + std::to_string(S.row) + ";" + std::to_string(S.col) + "H");
    console_flush();
    if (S.raw)
        tcsetattr(STDIN_FILENO, TCSADRAIN, &S.saved);
    S.suspended = true;
}

void console_resume()
{
    if (S.backend != Backend::Terminal || !S.suspended)
        return;
    S.suspended = false;
    if (S.raw) {
        tcsetattr(STDIN_FILENO, TCSADRAIN, &S.raw_mode);
        // Keys typed for the program are not the node's.
        tcflush(STDIN_FILENO, TCIFLUSH);
    }
    if (S.term_rows > CON_ROWS)
        emit("\x1b[1;" + std::to_string(CON_ROWS) + "r");
    // The program moved the cursor and changed colours as it liked.
    S.tcol = S.trow = -1;
    S.tattr = -1;
}

void con_putc(std::uint8_t c)
{
    switch (c) {
    case 7: con_bell(); return;
    case 8:
        if (S.col > 1) {
            --S.col;
        }
        return;
    case 10: {
        // The terminal's cursor must be in the model's column before the LF.
        sync_cursor();
        line_feed();
        return;
    }
    case 13: S.col = 1; return;
    default: put_glyph(c);
    }
}

void con_write_glyphs(std::string_view run) { put_glyphs(run, false); }
void con_write_ascii(std::string_view run) { put_glyphs(run, true); }

bool plain_ascii(std::string_view text)
{
    constexpr std::uint64_t ones = 0x0101010101010101u, highs = 0x8080808080808080u;
    // The top bit of each byte of the result tells whether that byte is
    // outside 32-126: a byte below 32 borrows into its own top bit; one of
    // 127 or more has it set once 1 is added (a byte of 255 carries, but has
    // it set already).
    auto outside = [](std::uint64_t x) { return (((x - ones * 32) & ~x) | (x + ones) | x) & highs; };
    const char* p = text.data();
    std::size_t k = 0;
    // Sixteen bytes a step: one test for both halves.
    for (; k + 16 <= text.size(); k += 16) {
        std::uint64_t x, y;
        std::memcpy(&x, p + k, 8);
        std::memcpy(&y, p + k + 8, 8);
        if ((outside(x) | outside(y)) != 0)
            return false;
    }
    for (; k + 8 <= text.size(); k += 8) {
        std::uint64_t x;
        std::memcpy(&x, p + k, 8);
        if (outside(x) != 0)
            return false;
    }
    for (; k < text.size(); ++k) {
        const auto c = static_cast<std::uint8_t>(p[k]);
        if (c < 32 || c > 126)
            return false;
    }
    return true;
}

void con_write(std::string_view text)
{
    for (char ch : text)
        con_putc(static_cast<std::uint8_t>(ch));
}

void con_newline()
{
    S.col = 1;
    sync_cursor();
    line_feed();
}

void con_raw_bytes(std::string_view bytes, bool terminal_unchanged)
{
    emit(bytes);
    if (terminal_unchanged)
        return;
    S.tcol = S.trow = -1;
    S.tattr = -1;
}

void con_bell() { emit('\a'); }
void con_formfeed() { CONCLEAR(); }
bool console_is_capture() { return S.backend == Backend::Capture; }

void CONGOTO(int col, int row)
{
    if (col < 1 || col > CON_COLS || row < 1 || row > CON_ROWS)
        return;
    S.col = col;
    S.row = row;
}

int CONCOL() { return S.col; }
int CONROW() { return S.row; }

void CONFORE(int c) { CONATTR = static_cast<std::uint8_t>((CONATTR & 0x70) | (c & 0x8F)); }
void CONBACK(int c) { CONATTR = static_cast<std::uint8_t>((CONATTR & 0x8F) | ((c & 7) << 4)); }

void CONCLEAR()
{
    blank_screen(CONATTR);
    if (coloured_background(CONATTR) && (wide_terminal() || S.term_rows > CON_ROWS)) {
        // Erasing the whole display would paint a larger terminal beyond the
        // board's screen: erase in the default colours, then colour the
        // board's 80x24.
        emit("\x1b[0m\x1b[H\x1b[2J");
        S.tattr = -1;
        sync_attr(CONATTR);
        for (int r = 1; r <= CON_ROWS; ++r)
            emit("\x1b[" + std::to_string(r) + ";1H\x1b[" + std::to_string(CON_COLS) + "X");
        emit("\x1b[H");
    } else {
        sync_attr(CONATTR);
        emit("\x1b[H\x1b[2J");
    }
    S.col = S.row = 1;
    S.tcol = S.trow = 1;
}

void CONCLREOL()
{
    blank_to_end_of_row(S.row, S.col, CONATTR);
    sync_cursor();
    sync_attr(CONATTR);
    // On a wider terminal erasing to the end of the line would colour the
    // columns past 80 too: erase just the board's part of the row.
    if (wide_terminal())
        emit("\x1b[" + std::to_string(CON_COLS + 1 - S.col) + "X");
    else
        emit("\x1b[K");
}

void CONDELAY(int ms)
{
    console_flush();
    if (S.backend == Backend::Capture || ms <= 0)
        return;
    timespec ts{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

std::uint8_t con_char_at(int col, int row) { return S.chars[ring_index(row)][col - 1]; }
std::uint8_t con_attr_at(int col, int row) { return S.attrs[ring_index(row)][col - 1]; }

std::string con_row_text(int row)
{
    return std::string(reinterpret_cast<const char*>(S.chars[ring_index(row)]), CON_COLS);
}

std::string console_take_captured()
{
    console_flush();
    return std::exchange(S.captured, {});
}
