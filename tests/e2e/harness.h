// Whole sessions through a pseudo-terminal: a fresh board made by the board
// tool, a program started on a pty, and the screen it draws read back through
// libvterm (text, colours and cursor per cell).
//
// Nothing runs in the background: every call that looks at the screen first
// reads whatever the program has written so far, and the waits keep reading
// while they wait, so a program that writes a lot never blocks on a full pty.
#pragma once

#include <termios.h>
#include <sys/types.h>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

struct VTerm;  // libvterm, kept out of the tests' way

namespace e2e {

using namespace std::chrono_literals;

// Long enough for a program under AddressSanitizer; only a failing test
// waits this long.
constexpr std::chrono::milliseconds default_timeout = 10s;

// The built program `name` (corvants, corvcfg, ...).
std::string program_path(const std::string& name);

// What the keys of a PC keyboard send on an xterm.
namespace keys {
constexpr std::string_view up = "\x1b[A", down = "\x1b[B", right = "\x1b[C", left = "\x1b[D";
constexpr std::string_view home = "\x1b[H", end = "\x1b[F", ins = "\x1b[2~", del = "\x1b[3~";
constexpr std::string_view pgup = "\x1b[5~", pgdn = "\x1b[6~";
constexpr std::string_view enter = "\r", esc = "\x1b", backspace = "\x7f";
}  // namespace keys

// A temporary directory under /tmp with a short name, removed with
// everything in it on destruction.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::string& path() const { return path_; }  // empty when mkdtemp failed

private:
    std::string path_;
};

// A fresh board made by `corvcfg init`. The board stores its directories in
// 40 characters, so its path stays short: /tmp/corvXXXXXX/bbs.
class Board {
public:
    // Runs the board tool; false (and init_output() says why) when it failed.
    bool create();
    const std::string& dir() const { return dir_; }
    std::string file(const std::string& rel) const { return dir_ + "/" + rel; }
    const std::string& init_output() const { return init_output_; }

private:
    ScratchDir tmp_;
    std::string dir_;
    std::string init_output_;
};

enum class Charset { Utf8, Cp437 };

struct TermOptions {
    int cols = 80;
    int rows = 24;
    // What the terminal speaks. CORVANTIS_CHARSET is set to match, and the
    // screen decodes the program's bytes as UTF-8 or as CP437 (every byte a
    // glyph of the PC character set, bar the control bytes a terminal acts on).
    Charset charset = Charset::Utf8;
    // Environment changes on top of ours (TERM=xterm, LANG=C.UTF-8 and
    // CORVANTIS_CHARSET): "NAME=VALUE" sets, a bare "NAME" removes.
    std::vector<std::string> env;
};

// One program running on a pty, with a screen that follows its output.
// Rows and columns are 1-based. The destructor kills the program's process
// group, so nothing started by a test outlives it.
class Terminal {
public:
    Terminal(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
             const TermOptions& opts = {});
    ~Terminal();
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    bool started() const { return pid_ > 0; }
    int cols() const { return cols_; }
    int rows() const { return rows_; }

    // Keys as the terminal sends them (raw bytes; see e2e::keys).
    void send(std::string_view bytes);
    // True as soon as `text` (UTF-8) is on one row of the screen; false when
    // the timeout passes or the program has ended without showing it.
    bool wait_for_text(std::string_view text, std::chrono::milliseconds timeout = default_timeout);
    // Exit code (128 + signal number when a signal ended it), after reading
    // everything it wrote; -1 when it is still running at the timeout.
    int wait_for_exit(std::chrono::milliseconds timeout = default_timeout);
    bool running();
    // Hangs up the line, as a caller dropping the connection does.
    void hang_up();
    // Sends a signal to the program (not to its process group).
    void send_signal(int sig);

    // A row's text in UTF-8, trailing blanks removed.
    std::string row_text(int row);
    // Every row, joined with "\n".
    std::string screen_text();
    // The screen with row numbers, the cursor and the program's state: for
    // failure messages.
    std::string describe();
    // A cell's character in UTF-8 ("" for the right half of a wide glyph).
    std::string cell_text(int col, int row);
    // Colours as PC colour numbers: foreground 0-15 (bold counts as bright),
    // background 0-7 (8-15 when the program asked for a bright one). The
    // terminal's default colours count as 7 on 0; -1 for a colour outside
    // the 16-colour palette.
    int fg(int col, int row);
    int bg(int col, int row);
    bool blink(int col, int row);
    // Column and row of the cursor.
    std::pair<int, int> cursor();
    // True when the pen is back to the terminal's default rendition.
    bool pen_is_default();

    // Every byte the program wrote, as it came.
    const std::string& output();
    // True as soon as the program's output, from byte `from` on, holds
    // `bytes` (raw, escape sequences and all); false at the timeout or when
    // the program has ended without writing them.
    bool wait_for_bytes(std::string_view bytes, std::size_t from = 0,
                        std::chrono::milliseconds timeout = default_timeout);

    // Hands the line to a program on the caller's side, as a terminal
    // program does for a file transfer: argv runs in cwd on a terminal of its
    // own, whose bytes are carried to and from this line unchanged (standard
    // error goes to err_file, or nowhere), and the screen reads nothing until
    // it exits. Returns its exit
    // code (128 + signal number when a signal ended it); -1 when it could not
    // start or was still running at the timeout (it is killed then).
    int hand_over(const std::vector<std::string>& argv, const std::string& cwd,
                  std::chrono::milliseconds timeout = default_timeout, const std::string& err_file = "");
    // How the line's mode differs from what it was before the program started
    // ("" when it is the same).
    std::string terminal_mode_changes() const;

private:
    void pump(int wait_ms);
    void feed(const char* data, std::size_t n);
    bool reap(bool block);

    pid_t pid_ = -1;
    int master_ = -1;
    int slave_ = -1;  // kept open: the line and its mode outlive the program
    int cols_, rows_;
    Charset charset_;
    termios original_{};
    int exit_code_ = -1;
    bool exited_ = false;
    std::string output_;
    struct VTermDeleter {
        void operator()(VTerm* vt) const;
    };
    std::unique_ptr<VTerm, VTermDeleter> vt_;
};

// GoogleTest fixture: a fresh board per test and the node started in it.
class BoardTest : public ::testing::Test {
protected:
    void SetUp() override;
    const Board& board() const { return board_; }
    // Starts corvants in the board's directory. The terminal lives until the
    // next start or the end of the test.
    Terminal& start_node(const std::vector<std::string>& args, const TermOptions& opts = {});

private:
    Board board_;
    std::unique_ptr<Terminal> term_;
};

}  // namespace e2e
