// Key input: terminal bytes to PC keys, the test console's key queue, and the
// end of a session when the caller's terminal goes away.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>

#include "platform/console.h"
#include "platform/keys.h"

using namespace std::string_literals;

namespace {

const std::string UP = "\0H"s, DOWN = "\0P"s, LEFT = "\0K"s, RIGHT = "\0M"s;
const std::string HOME = "\0G"s, END = "\0O"s, INS = "\0R"s, DEL = "\0S"s;
const std::string PGUP = "\0I"s, PGDN = "\0Q"s;

std::string F(int n) { return "\0"s + static_cast<char>(58 + n); }

std::string drain(KeyDecoder& d)
{
    std::string out;
    while (d.has_key())
        out += static_cast<char>(d.next_key());
    return out;
}

// All bytes arrive at once (or one read per byte, within the Esc wait), then
// nothing more comes.
std::string decode(const std::string& in, bool utf8, bool bytewise)
{
    KeyDecoder d(utf8);
    if (bytewise) {
        for (char c : in)
            d.feed(std::string(1, c), 0);
    } else {
        d.feed(in, 0);
    }
    d.tick(1000);
    return drain(d);
}

struct DecodeCase {
    const char* what;
    std::string in;
    std::string want;
    bool utf8 = false;
};

}  // namespace

TEST(KeysDecode, TerminalSequencesBecomePcKeys)
{
    const std::string overlong = "\x1b[" + std::string(40, '1') + "A";
    const DecodeCase cases[] = {
        {"xterm cursor keys", "\x1b[A\x1b[B\x1b[C\x1b[D\x1b[H\x1b[F", UP + DOWN + RIGHT + LEFT + HOME + END},
        {"application cursor keys (SS3)", "\x1bOA\x1bOB\x1bOC\x1bOD\x1bOH\x1bOF", UP + DOWN + RIGHT + LEFT + HOME + END},
        {"F1-F4 as SS3 (xterm, VT100 PF keys)", "\x1bOP\x1bOQ\x1bOR\x1bOS", F(1) + F(2) + F(3) + F(4)},
        {"F5-F10", "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~", F(5) + F(6) + F(7) + F(8) + F(9) + F(10)},
        {"F1-F4 as ESC [ 1n ~ (PuTTY, rxvt)", "\x1b[11~\x1b[12~\x1b[13~\x1b[14~", F(1) + F(2) + F(3) + F(4)},
        {"VT220 editing keypad", "\x1b[1~\x1b[2~\x1b[3~\x1b[4~\x1b[5~\x1b[6~", HOME + INS + DEL + END + PGUP + PGDN},
        {"rxvt Home and End", "\x1b[7~\x1b[8~", HOME + END},
        {"Linux console F1-F5", "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E", F(1) + F(2) + F(3) + F(4) + F(5)},
        {"BBS terminal End, Insert, PgUp, PgDn", "\x1b[K\x1b[@\x1b[V\x1b[U", END + INS + PGUP + PGDN},
        {"modifiers give the plain key", "\x1b[1;5A\x1b[1;2D\x1b[1;5H\x1b[3;2~\x1b[6;3~\x1b[15;5~\x1bO5P",
         UP + LEFT + HOME + DEL + PGDN + F(5) + F(1)},
        {"unknown sequences are dropped whole",
         "a\x1b[Zb\x1b[99~c\x1b[~d\x1b[[Ze\x1bOxf\x1b(Bg\x1bxh\x1b[?1;2ci\x1b[12;40Rj\x1b[5?~k", "abcdefghijk"},
        {"an overlong sequence is dropped whole", "a" + overlong + "b", "ab"},
        {"a control byte ends a broken sequence and counts", "\x1b[1\rx\x1bO\x7f", "\rx\b"},
        {"Esc inside a sequence starts a new one", "\x1b[1\x1b[A", UP},
        {"Esc twice, Esc before a control byte", "\x1b\x1b[A\x1b\r", "\x1b" + UP + "\x1b\r"},
        {"lone Esc after the wait", "x\x1b", "x\x1b"},
        {"a half sequence is dropped after the wait", "x\x1b[1;5", "x"},
        {"Enter: CR, CR LF, CR NUL, lone LF", "a\rb\r\nc\r\0d\ne\r\r\n"s, "a\rb\rc\rd\re\r\r"},
        {"NUL alone is dropped", "a\0b"s, "ab"},
        {"DEL is Backspace, Ctrl keys pass", "\x7f\x08\x03\x11\x13\x16\x1a", "\b\b\x03\x11\x13\x16\x1a"},
        {"CP437 terminal: high bytes unchanged", "\x82\xcd\x9b\xff", "\x82\xcd\x9b\xff"},
        {"UTF-8 box drawing", "\u2554\u2550\u2557\u2551\u2591", "\xc9\xcd\xbb\xba\xb0", true},
        {"UTF-8 accented letters", "\u00e9\u00fc\u00c7\u00f1", "\x82\x81\x80\xa4", true},
        {"UTF-8 characters without a CP437 byte are dropped", "a\u2603b\U0001F600c", "abc", true},
        {"UTF-8 glyphs of control bytes are dropped", "a\u2665\u263a\u2302b", "ab", true},
        {"invalid UTF-8 is dropped",
         "a\xff\x80" "b\xc0\xaf" "c\xed\xa0\x80" "d\xe2\x94" "e\xf8\x88\x80\x80\x80" "f", "abcdef", true},
        {"UTF-8 cut short by the end of input", "a\xe2\x94", "a", true},
        {"UTF-8 beside sequences", "\u00e9\x1b[A\u00e9\x7f", "\x82" + UP + "\x82\b", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decode(c.in, c.utf8, false), c.want) << c.what;
        EXPECT_EQ(decode(c.in, c.utf8, true), c.want) << c.what << " (one byte per read)";
    }
}

// Replies a terminal sends to queries (colours, titles, settings, graphics)
// come as control strings; none of their bytes is a key.
TEST(KeysDecode, ControlStringsAreSwallowedWhole)
{
    const std::size_t cap = KeyDecoder::max_string;
    const DecodeCase cases[] = {
        {"OSC ended by BEL", "a\x1b]11;rgb:0000/0000/0000\x07" "b", "ab"},
        {"OSC ended by ESC \\", "a\x1b]10;rgb:ffff/ffff/ffff\x1b\\b", "ab"},
        {"DCS (a settings report)", "a\x1bP1$r0;1m\x1b\\b", "ab"},
        {"APC, PM and SOS", "a\x1b_Gi=1;OK\x1b\\b\x1b^pm\x1b\\c\x1bXsos\x07" "d", "abcd"},
        {"control and 8-bit bytes inside belong to the string",
         "\x1b]2;\r\n\x7f\x03\x9b\xc3\xa9\x07x", "x"},
        {"UTF-8 inside belongs to the string", "\x1b]2;caf\xc3\xa9 \xe2\x94\x80\x1b\\x", "x", true},
        {"CAN and SUB cancel a string", "a\x1b]2;t\x18" "b\x1bPq\x1a" "c", "abc"},
        {"an Esc that is not ST ends the string and starts a sequence", "\x1b]2;t\x1b[A\x1bPx\x1b\x1b[B",
         UP + DOWN},
        {"a string cut short at the end of input", "a\x1b]11;rgb:00", "a"},
        {"a string just under the cap", "\x1b]" + std::string(cap - 1, 'x') + "\x07" "b", "b"},
        {"a string past the cap is given up: the rest is typed", "\x1b]" + std::string(cap, 'x') + "yz", "yz"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decode(c.in, c.utf8, false), c.want) << c.what;
        EXPECT_EQ(decode(c.in, c.utf8, true), c.want) << c.what << " (one byte per read)";
    }
}

TEST(KeysDecode, LoneEscWaitsForTheRestOfASequence)
{
    constexpr int wait = KeyDecoder::esc_wait_ms;
    KeyDecoder d;

    // The rest of the sequence arrives within the wait.
    d.feed("\x1b", 1000);
    d.tick(1000 + wait - 1);
    EXPECT_FALSE(d.has_key());
    EXPECT_TRUE(d.pending());
    d.feed("[", 1000 + wait - 1);
    d.tick(1000 + wait + 10);  // the wait counts from the last byte
    EXPECT_FALSE(d.has_key());
    d.feed("A", 1000 + wait + 10);
    EXPECT_EQ(drain(d), UP);

    // Nothing more: Esc on its own, and what comes later is typed text.
    d.feed("\x1b", 2000);
    d.tick(2000 + wait);
    EXPECT_FALSE(d.pending());
    EXPECT_EQ(drain(d), "\x1b");
    d.feed("[A", 3000);
    EXPECT_EQ(drain(d), "[A");

    // A sequence left half-way is dropped when its wait runs out, and does not
    // swallow the next key.
    d.feed("\x1b[1;", 4000);
    d.tick(4000 + wait);
    EXPECT_FALSE(d.pending());
    d.feed("x", 5000);
    EXPECT_EQ(drain(d), "x");

    // A control string arriving in pieces is one string; one that stops
    // without its terminator is given up after the wait, and what the caller
    // types afterwards is keys again.
    d.feed("\x1b]11;rgb:00", 6000);
    d.tick(6000 + wait - 1);
    EXPECT_TRUE(d.pending());
    d.feed("00/0000/0000\x1b", 6000 + wait - 1);
    d.feed("\\", 6000 + wait + 10);
    EXPECT_FALSE(d.pending());
    EXPECT_FALSE(d.has_key());
    d.feed("\x1bP1$r0m", 7000);
    d.tick(7000 + wait);
    EXPECT_FALSE(d.pending());
    d.feed("hi\r", 8000);
    EXPECT_EQ(drain(d), "hi\r");
}

TEST(KeysCapture, QueueGivesPushedKeysAsTheyAre)
{
    console_open_capture();
    EXPECT_FALSE(CONKEYWAITING());
    console_push_keys("\x1b[A");  // already PC form: no decoding
    console_push_keys("\0H\x7f"s);
    EXPECT_TRUE(CONKEYWAITING());
    std::string got;
    for (int i = 0; i < 6; ++i)
        got += static_cast<char>(CONREADKEY());
    EXPECT_EQ(got, "\x1b[A\0H\x7f"s);
    EXPECT_FALSE(CONKEYWAITING());

    console_push_keys("x");
    console_open_capture();
    EXPECT_FALSE(CONKEYWAITING()) << "a new test console starts with no keys";
}

// --- Through a real file descriptor, in a child process ----------------------

namespace {

struct Child {
    pid_t pid = -1;
    int screen = -1;  // the child's stdout: what the console drew
    int log = -1;     // the child's stderr: what it reports
};

// Runs body in a child with the given stdin; body never returns. caller is
// the test's end of that input, which the child must not hold open.
Child start_child(int child_stdin, int caller, const std::function<void()>& body)
{
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0)
        return {};
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(child_stdin, 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        for (int fd : {child_stdin, caller, out[0], out[1], err[0], err[1]})
            close(fd);
        body();
        _exit(99);
    }
    close(out[1]);
    close(err[1]);
    return {pid, out[0], err[0]};
}

void log_text(const std::string& s)
{
    ssize_t r = write(2, s.data(), s.size());
    (void)r;
}

// Reads keys for ever, reporting each as its number.
[[noreturn]] void report_keys()
{
    for (;;)
        log_text(std::to_string(CONREADKEY()) + " ");
}

// Reads from fd until text holds needle or the fd ends. The time limit only
// keeps a broken build from hanging the test run.
bool read_until(int fd, std::string& text, const std::string& needle)
{
    std::time_t give_up = std::time(nullptr) + 20;
    while (text.find(needle) == std::string::npos) {
        pollfd p{fd, POLLIN, 0};
        if (std::time(nullptr) > give_up || poll(&p, 1, 200) < 0)
            return false;
        if (p.revents == 0)
            continue;
        char buf[512];
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0)
            return false;
        text.append(buf, static_cast<std::size_t>(n));
    }
    return true;
}

// The child's exit code (128 + signal when killed), the rest of its log
// collected; -1 when it does not end.
int finish_child(const Child& c, std::string& log)
{
    read_until(c.log, log, "\x01never");
    int status = 0;
    for (int i = 0; i < 200; ++i) {
        if (waitpid(c.pid, &status, WNOHANG) == c.pid) {
            close(c.screen);
            close(c.log);
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        usleep(50000);
    }
    kill(c.pid, SIGKILL);
    waitpid(c.pid, &status, 0);
    return -1;
}

void send(int fd, const std::string& s) { ASSERT_EQ(write(fd, s.data(), s.size()), static_cast<ssize_t>(s.size())); }

}  // namespace

TEST(KeysTerminal, PipeInputIsDecodedAndItsEndHangsUp)
{
    std::signal(SIGPIPE, SIG_IGN);
    int in[2];
    ASSERT_EQ(pipe(in), 0);
    Child c = start_child(in[0], in[1], [] {
        setenv("CORVANTIS_CHARSET", "utf8", 1);
        console_open();
        con_write("Ready> ");
        report_keys();
    });
    close(in[0]);

    // Output is flushed before the wait: the prompt shows with no key typed.
    std::string screen;
    ASSERT_TRUE(read_until(c.screen, screen, "Ready> "));
    // A lone Esc comes through once its wait runs out, with nothing after it.
    std::string log;
    send(in[1], "\x1b");
    ASSERT_TRUE(read_until(c.log, log, "27 "));
    send(in[1], "x\x1b[A\xc3\xa9\x1b[15~\r\n\x7f");
    close(in[1]);
    EXPECT_EQ(finish_child(c, log), 0);
    EXPECT_EQ(log, "27 120 0 72 130 0 63 13 8 ");
}

TEST(KeysTerminal, HangUpCallsTheHandlerOnceThenEnds)
{
    std::signal(SIGPIPE, SIG_IGN);
    // The line dropped, or the node told to stop: the same end.
    enum class Cause { EmptyQueue, EndOfInput, Sighup, PtyClosed, Sigterm, Sigint };
    for (Cause cause :
         {Cause::EmptyQueue, Cause::EndOfInput, Cause::Sighup, Cause::PtyClosed, Cause::Sigterm, Cause::Sigint}) {
        SCOPED_TRACE(static_cast<int>(cause));
        int caller = -1, child_in = -1;
        if (cause == Cause::PtyClosed) {
            caller = posix_openpt(O_RDWR | O_NOCTTY);
            ASSERT_GE(caller, 0);
            ASSERT_EQ(grantpt(caller), 0);
            ASSERT_EQ(unlockpt(caller), 0);
            child_in = open(ptsname(caller), O_RDWR | O_NOCTTY);
            ASSERT_GE(child_in, 0);
        } else {
            int p[2];
            ASSERT_EQ(pipe(p), 0);
            child_in = p[0];
            caller = p[1];
        }
        bool capture = cause == Cause::EmptyQueue;
        Child c = start_child(child_in, caller, [capture] {
            if (capture) {
                console_open_capture();
                console_push_keys("a");
            } else {
                console_open();
            }
            // A handler that returns, and that waits for a key itself: the
            // node's logoff may do either.
            set_hangup_handler([] {
                log_text("handler ");
                CONREADKEY();
            });
            log_text("ready ");
            report_keys();
        });
        close(child_in);

        std::string log;
        ASSERT_TRUE(read_until(c.log, log, "ready "));
        if (!capture)
            send(caller, "a");
        ASSERT_TRUE(read_until(c.log, log, "97 "));
        int sig = cause == Cause::Sighup ? SIGHUP : cause == Cause::Sigterm ? SIGTERM : cause == Cause::Sigint ? SIGINT : 0;
        if (sig != 0)
            kill(c.pid, sig);
        else
            close(caller);
        EXPECT_EQ(finish_child(c, log), 0);
        EXPECT_EQ(log, "ready 97 handler ");
        if (sig != 0)
            close(caller);
    }
}

// Started with standard input or output closed, there is no caller: the
// first key wait ends the call, and a file opened meanwhile never takes the
// place of the missing terminal.
TEST(KeysTerminal, NoTerminalAtStartHangsUpAtTheFirstWait)
{
    std::signal(SIGPIPE, SIG_IGN);
    for (int missing : {0, 1}) {
        SCOPED_TRACE(missing);
        int p[2];
        ASSERT_EQ(pipe(p), 0);
        Child c = start_child(p[0], p[1], [missing] {
            close(missing);
            console_open();
            // The next file opened gets a number of its own, never 0 or 1.
            int fd = open("/dev/zero", O_RDONLY);
            log_text(fd > 2 ? "fresh " : "reused ");
            set_hangup_handler([] { log_text("handler "); });
            log_text("ready ");
            report_keys();
        });
        close(p[0]);
        std::string log;
        EXPECT_EQ(finish_child(c, log), 0);
        EXPECT_EQ(log, "fresh ready handler ");
        close(p[1]);
    }
}
