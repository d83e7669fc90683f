/*
 * Runs a program on a pseudo-terminal and shows a test what a caller would see and could do. The
 * constructor forks the program, pump() reads what it has written, and feed() stores those raw
 * bytes in output_ and passes them to a libvterm screen. Screen queries and waits pump first, so
 * they answer from the newest output, and they count columns and rows from 1. Process state goes
 * through reap(), which collects the exit status once and keeps it. The rest prepares a board in a
 * scratch directory and starts nodes on it for the test fixture.
 */
#include "tests/e2e/harness.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "tests/unit/run_process.h"

extern char** environ;

namespace e2e {

namespace {

using Clock = std::chrono::steady_clock;

// The PC character set as a terminal of the PC shows it. Kept here rather
// than taken from the console's own table, so that a wrong glyph there shows
// up as a difference on the screen.
constexpr char32_t cp437_low[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};
// Indexed by the byte minus 0x80: byte 0xB0 is entry 48, U+2591, the light shade block.
constexpr char32_t cp437_high[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

// The control bytes a PC terminal acts on; the other bytes below 32 are glyphs.
bool cp437_control(unsigned char c)
{
    switch (c) {
    // These bytes must reach libvterm as they are. Were 27 drawn as its arrow glyph, no escape
    // sequence would be recognised.
    case 0: case 7: case 8: case 9: case 10: case 11: case 12: case 13:
    case 14: case 15: case 24: case 26: case 27: case 127:
        return true;
    default:
        return false;
    }
}

// Appends one code point in one to four bytes, six bits in each continuation byte. U+2591 takes
// the three-byte branch and becomes E2 96 91.
void append_utf8(std::string& out, char32_t u)
{
    if (u < 0x80) {
        out += static_cast<char>(u);
    } else if (u < 0x800) {
        out += static_cast<char>(0xC0 | (u >> 6));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
        out += static_cast<char>(0xE0 | (u >> 12));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (u >> 18));
        out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    }
}

// ANSI colour index 0-7 to PC colour number.
constexpr int pc_from_ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// A palette colour as a PC colour number; the default colours are light grey
// on black; -1 for anything outside the 16 colours.
int pc_colour(VTerm* vt, VTermColor c, bool foreground, bool bold)
{
    VTermState* state = vterm_obtain_state(vt);
    int pc = -1;
    // The default flag is tested first because a default colour also carries an indexed or RGB
    // value, which would otherwise be taken as a colour the program chose.
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) {
        pc = foreground ? 7 : 0;
    } else if (VTERM_COLOR_IS_INDEXED(&c)) {
        // The low three bits are reordered and bit 8, brightness, is kept: index 1 (red) gives 4
        // and index 9 gives 8 | 4 = 12. Bold red text also ends at 12, since bold adds 8 to
        // colours below 8. Indices from 16 up leave -1.
        if (c.indexed.idx < 16)
            pc = (c.indexed.idx & 8) | pc_from_ansi[c.indexed.idx & 7];
    } else {
        // An RGB colour counts when it is exactly one of the palette's.
        for (int i = 0; i < 16 && pc < 0; ++i) {
            VTermColor p;
            // The palette entry is converted to RGB before the components are compared, and the
            // first match ends the loop.
            vterm_state_get_palette_color(state, i, &p);
            vterm_state_convert_color_to_rgb(state, &p);
            if (p.rgb.red == c.rgb.red && p.rgb.green == c.rgb.green && p.rgb.blue == c.rgb.blue)
                pc = (i & 8) | pc_from_ansi[i & 7];
        }
    }
    // The program asks for a bright foreground with bold.
    if (foreground && bold && pc >= 0 && pc < 8)
        pc += 8;
    return pc;
}

// Takes positions from 1, while libvterm counts from 0. A position off the screen gets the marker
// libvterm itself puts in the right half of a wide glyph, so glyph_at needs one test for both.
VTermScreenCell cell_at(VTerm* vt, int col, int row)
{
    VTermScreenCell c{};
    if (!vterm_screen_get_cell(vterm_obtain_screen(vt), VTermPos{row - 1, col - 1}, &c))
        c.chars[0] = static_cast<uint32_t>(-1);
    return c;
}

std::string glyph_at(VTerm* vt, int col, int row)
{
    VTermScreenCell c = cell_at(vt, col, row);
    if (c.chars[0] == static_cast<uint32_t>(-1))  // right half of a wide glyph, or off the screen
        return "";
    // An empty cell counts as a space, which keeps the gaps between words when row_at joins the
    // cells.
    if (c.chars[0] == 0)
        return " ";
    std::string s;
    // A cell can hold a base character followed by combining ones; a zero ends the list early.
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i]; ++i)
        append_utf8(s, c.chars[i]);
    return s;
}

std::string row_at(VTerm* vt, int cols, int row)
{
    std::string s;
    for (int col = 1; col <= cols; ++col)
        s += glyph_at(vt, col, row);
    // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole string is
    // erased.
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

}  // namespace

std::string program_path(const std::string& name) { return bin_path(name); }

// mkdtemp replaces the X's in place, which is why the template is a writable array. On failure
// path_ stays empty, and that is what the destructor and Board::create test for.
ScratchDir::ScratchDir()
{
    char tmpl[] = "/tmp/corvXXXXXX";
    if (mkdtemp(tmpl))
        path_ = tmpl;
}

ScratchDir::~ScratchDir()
{
    if (path_.empty())
        return;
    std::error_code ec;
    // The error_code overload reports a failed removal without throwing, as an exception leaving a
    // destructor would end the test program.
    std::filesystem::remove_all(path_, ec);
}

bool Board::create()
{
    if (tmp_.path().empty()) {
        init_output_ = std::string("mkdtemp: ") + std::strerror(errno);
        return false;
    }
    // The board goes one level below the scratch directory, so it is removed along with tmp_.
    dir_ = tmp_.path() + "/bbs";
    ProcessResult r = run_program("corvcfg", {"init", dir_});
    // Kept on success and failure alike; BoardTest::SetUp prints it when create() returns false.
    init_output_ = r.out;
    return r.code == 0;
}

void Terminal::VTermDeleter::operator()(VTerm* vt) const { vterm_free(vt); }

// Starts the program on a new pty with cwd as its directory. If openpty or fork fails, it returns
// before pid_ is set. A failure in the child shows up later as an exit code: 126 for the terminal
// or the directory, 127 for the exec.
Terminal::Terminal(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                   const TermOptions& opts)
    : cols_(opts.cols), rows_(opts.rows), charset_(opts.charset)
{
    vt_.reset(vterm_new(rows_, cols_));
    // A CP437 stream is turned into UTF-8 before libvterm sees it (see feed).
    vterm_set_utf8(vt_.get(), 1);
    vterm_screen_reset(vterm_obtain_screen(vt_.get()), 1);

    // Everything the child needs is built before the fork.
    std::vector<std::string> env;
    // Replaces a variable, or removes it when the entry has no '='. "LC_ALL" therefore just drops
    // the inherited value. The comparison includes the '=', so setting LANG leaves LANGUAGE alone.
    auto set = [&env](const std::string& entry) {
        std::string name = entry.substr(0, entry.find('='));
        std::erase_if(env, [&](const std::string& e) { return e.compare(0, name.size() + 1, name + "=") == 0; });
        if (entry.find('=') != std::string::npos)
            env.push_back(entry);
    };
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    // LC_ALL and LC_CTYPE would decide the locale over LANG.
    for (const char* entry : {"LC_ALL", "LC_CTYPE", "TERM=xterm", "LANG=C.UTF-8"})
        set(entry);
    set(opts.charset == Charset::Utf8 ? "CORVANTIS_CHARSET=utf8" : "CORVANTIS_CHARSET=cp437");
    // Applied last, so a test can override the inherited environment and the defaults above.
    for (const auto& e : opts.env)
        set(e);
    // These arrays point into the strings of env, path and args, so none of those may change
    // between here and the exec.
    std::vector<char*> envp, argv;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string path = program;
    argv.push_back(path.data());
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    // The size is set as the pty is created, so the program finds it right the first time it asks.
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows_);
    ws.ws_col = static_cast<unsigned short>(cols_);
    int slave = -1;
    if (openpty(&master_, &slave, nullptr, nullptr, &ws) != 0)
        return;
    // The line's mode before the program touches it, for terminal_mode_changes.
    tcgetattr(slave, &original_);
    pid_t pid = fork();
    if (pid == 0) {
        // A copy of the master left open in the child would keep the line up after hang_up()
        // closes ours.
        close(master_);
        // login_tty starts a new session with the pty as its controlling terminal and as
        // descriptors 0 to 2. The destructor's kill of the whole group relies on that session.
        if (login_tty(slave) != 0 || chdir(cwd.c_str()) != 0)
            _exit(126);
        execve(path.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    // With our copy of the program's side still open, reading the master would not report the end
    // of the line once the program is gone.
    close(slave);
    if (pid < 0) {
        close(master_);
        master_ = -1;
        return;
    }
    pid_ = pid;
    // pump() reads until nothing is left and send() retries on EAGAIN; on a blocking descriptor
    // both could hang.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

Terminal::~Terminal()
{
    if (pid_ > 0) {
        // The program leads its own session and process group: the group goes,
        // with whatever it started, even when the program itself has ended.
        kill(-pid_, SIGKILL);
        if (!exited_) {
            kill(pid_, SIGKILL);
            // Waits for the killed program, so that no zombie is left behind.
            reap(true);
        }
    }
    if (master_ >= 0)
        close(master_);
}

void Terminal::feed(const char* data, std::size_t n)
{
    // Stored before any conversion, so wait_for_bytes searches what the program really wrote, in
    // either character set.
    output_.append(data, n);
    VTerm* vt = vt_.get();
    if (charset_ == Charset::Utf8) {
        vterm_input_write(vt, data, n);
    } else {
        std::string text;
        for (std::size_t i = 0; i < n; ++i) {
            // Without the unsigned cast a byte from 0x80 up could be negative, fail the first test
            // and be taken for a low one.
            auto c = static_cast<unsigned char>(data[i]);
            if (c >= 0x80)
                append_utf8(text, cp437_high[c - 0x80]);
            else if (c < 32 && !cp437_control(c))
                append_utf8(text, cp437_low[c]);
            else
                text += static_cast<char>(c);
        }
        // For example, byte 0x03 arrives here as U+2665, a heart, while 0x0D is still a carriage
        // return.
        vterm_input_write(vt, text.data(), text.size());
    }
    // Answers to the program's queries (cursor position, device attributes).
    char reply[256];
    // After a hang-up the replies are still taken out of libvterm, but written nowhere.
    while (std::size_t r = vterm_output_read(vt, reply, sizeof reply))
        if (master_ >= 0 && ::write(master_, reply, r) < 0)
            break;
}

// Waits up to wait_ms for the first output, then takes whatever is there without waiting further.
// pump(0) is a plain catch-up.
void Terminal::pump(int wait_ms)
{
    if (master_ < 0)
        return;
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, wait_ms) <= 0)
        return;
    char buf[8192];
    for (;;) {
        ssize_t n = ::read(master_, buf, sizeof buf);
        if (n > 0) {
            feed(buf, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // EAGAIN: nothing more for now. EIO: the program's side of the line
        // is closed and everything it wrote has been read.
        return;
    }
}

// Collects the exit status, waiting for it if block is set. The kernel hands a status out once, so
// it is stored and later calls return true at once. Death by a signal is 128 plus its number:
// SIGKILL, 9, gives 137.
bool Terminal::reap(bool block)
{
    if (exited_)
        return true;
    if (pid_ <= 0)
        return false;
    int status = 0;
    pid_t r;
    do
        r = waitpid(pid_, &status, block ? 0 : WNOHANG);
    while (r < 0 && errno == EINTR);
    // Zero means the program is still running, and -1 that waitpid failed.
    if (r != pid_)
        return false;
    exited_ = true;
    exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return true;
}

bool Terminal::running()
{
    // Reading first lets a program blocked on a full line carry on.
    pump(0);
    return pid_ > 0 && !reap(false);
}

// Writes everything, continuing after partial writes. It gives up the rest on an error other than
// EAGAIN or EINTR.
void Terminal::send(std::string_view bytes)
{
    while (!bytes.empty() && master_ >= 0) {
        ssize_t n = ::write(master_, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EAGAIN) {
            // The program is not reading: it may be waiting for us to read.
            pump(10);
        } else if (!(n < 0 && errno == EINTR)) {
            return;
        }
    }
}

// Looks at the screen as it stands, so text that is already there counts at once. Each row is
// searched by itself with trailing blanks cut: text that wraps onto the next row is not found, nor
// is "Files > " with its last space at the end of a row.
bool Terminal::wait_for_text(std::string_view text, std::chrono::milliseconds timeout)
{
    auto deadline = Clock::now() + timeout;
    auto on_screen = [&] {
        for (int r = 1; r <= rows_; ++r)
            if (row_at(vt_.get(), cols_, r).find(text) != std::string::npos)
                return true;
        return false;
    };
    for (;;) {
        pump(0);
        if (on_screen())
            return true;
        if (!running()) {
            // Gone: read what is left, then it is there or never will be.
            pump(0);
            return on_screen();
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return false;
        // Output ends the wait early; the 50 ms limit makes a silent exit or the deadline noticed
        // soon.
        pump(static_cast<int>(std::min<long>(left.count(), 50)));
    }
}

// Returns the exit code, or -1 if the program never started or is still running at the deadline;
// it is not killed then. Output is read while waiting, since a program stuck writing to a full
// line could not end.
int Terminal::wait_for_exit(std::chrono::milliseconds timeout)
{
    auto deadline = Clock::now() + timeout;
    while (!reap(false)) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0 || pid_ <= 0)
            return -1;
        pump(static_cast<int>(std::min<long>(left.count(), 20)));
    }
    // What the program wrote before it ended may still be in the line: read
    // until the line says it is closed and drained, or nothing comes for a
    // while (a child of the program still holding the line).
    auto until = Clock::now() + 1s;
    while (master_ >= 0 && Clock::now() < until) {
        pollfd p{master_, POLLIN, 0};
        // An event without POLLIN is a closed line with nothing left to read.
        if (poll(&p, 1, 100) <= 0 || !(p.revents & POLLIN))
            break;
        char buf[8192];
        ssize_t n = ::read(master_, buf, sizeof buf);
        if (n > 0)
            feed(buf, static_cast<std::size_t>(n));
        else if (n < 0 && errno != EINTR && errno != EAGAIN)
            break;
    }
    return exit_code_;
}

// Searches the raw output from offset from on, so it also finds control bytes and text since wiped
// from the screen. Take the offset before sending the key: with 5000 bytes so far, from = 5000
// keeps an earlier copy of the same bytes from matching.
bool Terminal::wait_for_bytes(std::string_view bytes, std::size_t from, std::chrono::milliseconds timeout)
{
    auto deadline = Clock::now() + timeout;
    auto written = [&] { return output_.size() > from && output_.find(bytes, from) != std::string::npos; };
    for (;;) {
        pump(0);
        if (written())
            return true;
        if (!running()) {
            // The program may have written its last bytes after the previous read and before it
            // was found to be gone.
            pump(0);
            return written();
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return false;
        pump(static_cast<int>(std::min<long>(left.count(), 20)));
    }
}

// Runs a program on the caller's side, carrying bytes between its line and the board's until it
// ends. Meanwhile the board's bytes bypass feed(), so they appear neither on the screen nor in
// output(). Returns its exit code, or -1 if it could not be started or ran past the timeout.
int Terminal::hand_over(const std::vector<std::string>& args, const std::string& cwd,
                        std::chrono::milliseconds timeout, const std::string& err_file)
{
    if (master_ < 0 || args.empty())
        return -1;
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const std::string err = err_file.empty() ? std::string("/dev/null") : err_file;
    // The program gets a terminal of its own, as on the caller's machine: it
    // sets that line's mode as it likes without touching the board's, and
    // the bytes are carried between the two lines unchanged.
    termios raw{};
    // The line is raw from the start. In the usual mode it would echo the board's bytes back and
    // translate line ends before the program had set its own mode.
    cfmakeraw(&raw);
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows_);
    ws.ws_col = static_cast<unsigned short>(cols_);
    int cm = -1, cs = -1;
    if (openpty(&cm, &cs, nullptr, &raw, &ws) != 0)
        return -1;
    pid_t pid = fork();
    if (pid == 0) {
        close(cm);
        close(master_);
        // Opened before the chdir, so a relative err_file is found from the test's directory. It
        // replaces descriptor 2 after login_tty, which had put the terminal there; messages on the
        // line would mix with the transfer.
        int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (login_tty(cs) != 0 || e < 0 || dup2(e, 2) < 0 || chdir(cwd.c_str()) != 0)
            _exit(126);
        // Unlike the node's execve, this searches PATH, so a bare "rz" will do.
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(cs);
    if (pid < 0) {
        close(cm);
        return -1;
    }
    // carry and flush stop when a call would block, which needs both masters to be non-blocking;
    // the constructor set the other one.
    fcntl(cm, F_SETFL, fcntl(cm, F_GETFL) | O_NONBLOCK);
    std::string to_board, to_caller;  // bytes read and not yet written on
    auto carry = [](int from, std::string& into) {
        char buf[8192];
        for (;;) {
            ssize_t n = ::read(from, buf, sizeof buf);
            if (n > 0)
                into.append(buf, static_cast<std::size_t>(n));
            else if (!(n < 0 && errno == EINTR))
                return;
        }
    };
    // What the line does not accept stays in the string for the next round, so nothing is lost or
    // reordered.
    auto flush = [](int to, std::string& from) {
        while (!from.empty()) {
            ssize_t n = ::write(to, from.data(), from.size());
            if (n > 0)
                from.erase(0, static_cast<std::size_t>(n));
            else if (!(n < 0 && errno == EINTR))
                return;
        }
    };
    int code = -1;
    auto deadline = Clock::now() + timeout;
    for (bool ended = false; !ended;) {
        pollfd p[2] = {{master_, POLLIN, 0}, {cm, POLLIN, 0}};
        // The short limit brings the loop back to unwritten bytes, the exit check and the deadline
        // even when neither side sends.
        poll(p, 2, 10);
        carry(master_, to_caller);
        carry(cm, to_board);
        flush(cm, to_caller);
        flush(master_, to_board);
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            ended = true;
        } else if (Clock::now() > deadline) {
            // code keeps its -1 here, which sets a timeout apart from an exit.
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            ended = true;
        }
    }
    // What the program wrote last still goes to the board.
    carry(cm, to_board);
    flush(master_, to_board);
    close(cm);
    return code;
}

// Drops the line as a lost caller would; the kernel then sends SIGHUP to the program's session
// leader. Output is read first, because closing the master discards it. With master_ at -1 reading
// and sending do nothing, but the screen, output_ and wait_for_exit() still work.
void Terminal::hang_up()
{
    pump(0);
    if (master_ >= 0)
        close(master_);
    master_ = -1;
}

void Terminal::send_signal(int sig)
{
    pump(0);
    // Signals the program alone, not its group. Once it has been reaped its pid may belong to
    // another process, hence the exited_ test.
    if (pid_ > 0 && !exited_)
        kill(pid_, sig);
}

std::string Terminal::cell_text(int col, int row)
{
    pump(0);
    return glyph_at(vt_.get(), col, row);
}

std::string Terminal::row_text(int row)
{
    pump(0);
    return row_at(vt_.get(), cols_, row);
}

// Rows are joined by newlines with none at the end; blank rows stay as empty lines, so line n is
// row n.
std::string Terminal::screen_text()
{
    pump(0);
    std::string s;
    for (int r = 1; r <= rows_; ++r) {
        if (r > 1)
            s += '\n';
        s += row_at(vt_.get(), cols_, r);
    }
    return s;
}

// Meant for failure messages. running() reaps a program that has ended, so exit_code_ is set by
// the time it is printed.
std::string Terminal::describe()
{
    pump(0);
    std::string s = "screen " + std::to_string(cols_) + "x" + std::to_string(rows_) + ":\n";
    for (int r = 1; r <= rows_; ++r) {
        char num[16];
        std::snprintf(num, sizeof num, "%2d|", r);
        s += num + row_at(vt_.get(), cols_, r) + "\n";
    }
    auto [col, row] = cursor();
    s += "cursor at column " + std::to_string(col) + ", row " + std::to_string(row) + "; ";
    if (!started())
        s += "the program did not start";
    else if (running())
        s += "the program is running";
    else
        s += "the program exited with " + std::to_string(exit_code_);
    return s;
}

// PC colour 0 to 15, or -1 off the screen or outside the 16 colours.
int Terminal::fg(int col, int row)
{
    pump(0);
    // Needed because cell_at returns a zeroed cell off the screen, whose colour could pass for a
    // real black.
    if (col < 1 || col > cols_ || row < 1 || row > rows_)
        return -1;
    VTermScreenCell c = cell_at(vt_.get(), col, row);
    return pc_colour(vt_.get(), c.fg, true, c.attrs.bold);
}

int Terminal::bg(int col, int row)
{
    pump(0);
    if (col < 1 || col > cols_ || row < 1 || row > rows_)
        return -1;
    return pc_colour(vt_.get(), cell_at(vt_.get(), col, row).bg, false, false);
}

// Off the screen the cell is zeroed, so the answer is false.
bool Terminal::blink(int col, int row)
{
    pump(0);
    return cell_at(vt_.get(), col, row).attrs.blink;
}

std::pair<int, int> Terminal::cursor()
{
    pump(0);
    VTermPos p{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_.get()), &p);
    return {p.col + 1, p.row + 1};
}

// Checks the attributes the next character would get, not those of text already drawn.
bool Terminal::pen_is_default()
{
    pump(0);
    VTermState* st = vterm_obtain_state(vt_.get());
    VTermValue v{};
    for (VTermAttr a : {VTERM_ATTR_BOLD, VTERM_ATTR_BLINK, VTERM_ATTR_REVERSE, VTERM_ATTR_UNDERLINE}) {
        vterm_state_get_penattr(st, a, &v);
        // Underline is a number, as it has several styles; the other three are booleans.
        if (a == VTERM_ATTR_UNDERLINE ? v.number != 0 : v.boolean != 0)
            return false;
    }
    // The colour must be the default itself. Choosing light grey explicitly fails here, though
    // fg() reports 7 for both.
    vterm_state_get_penattr(st, VTERM_ATTR_FOREGROUND, &v);
    if (!VTERM_COLOR_IS_DEFAULT_FG(&v.color))
        return false;
    vterm_state_get_penattr(st, VTERM_ATTR_BACKGROUND, &v);
    return VTERM_COLOR_IS_DEFAULT_BG(&v.color);
}

// A reference to the live buffer, which grows with later reads; take its size or a copy to compare
// against.
const std::string& Terminal::output()
{
    pump(0);
    return output_;
}

// Compares the line's mode now with the one saved before the fork. An empty string means no
// difference; otherwise each changed field is listed with its old and new value.
std::string Terminal::terminal_mode_changes() const
{
    if (master_ < 0)
        return "the line is closed";
    // On a pty's master this reads the mode of the program's side.
    termios now{};
    if (tcgetattr(master_, &now) != 0)
        return std::string("tcgetattr: ") + std::strerror(errno);
    std::string diff;
    auto field = [&diff](const char* name, unsigned long was, unsigned long is) {
        if (was == is)
            return;
        char line[96];
        std::snprintf(line, sizeof line, "%s 0x%lx -> 0x%lx; ", name, was, is);
        diff += line;
    };
    field("c_iflag", original_.c_iflag, now.c_iflag);
    field("c_oflag", original_.c_oflag, now.c_oflag);
    field("c_cflag", original_.c_cflag, now.c_cflag);
    field("c_lflag", original_.c_lflag, now.c_lflag);
    // VMIN and VTIME are included because raw mode commonly changes them.
    for (int i : {VINTR, VQUIT, VERASE, VKILL, VEOF, VSTART, VSTOP, VSUSP, VMIN, VTIME})
        field(("c_cc[" + std::to_string(i) + "]").c_str(), original_.c_cc[i], now.c_cc[i]);
    return diff;
}

// A fatal failure here makes GoogleTest skip the test body.
void BoardTest::SetUp() { ASSERT_TRUE(board_.create()) << board_.init_output(); }

Terminal& BoardTest::start_node(const std::vector<std::string>& args, const TermOptions& opts)
{
    // The old node must be ended before the new one starts in the same directory; assigning alone
    // would build the new one first. Terminal references from an earlier call are invalid from
    // here on.
    term_.reset();
    term_ = std::make_unique<Terminal>(program_path("corvants"), args, board_.dir(), opts);
    EXPECT_TRUE(term_->started()) << "corvants could not be started";
    return *term_;
}

}  // namespace e2e
