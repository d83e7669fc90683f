#include "platform/keys.h"
#include "platform/scancodes.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>

#include "platform/charset.h"

namespace {

// PC scan codes of the keys the node knows.
constexpr std::uint8_t SC_UP = scan::Up, SC_DOWN = scan::Down, SC_LEFT = scan::Left, SC_RIGHT = scan::Right;
constexpr std::uint8_t SC_HOME = scan::Home, SC_END = scan::End, SC_INS = scan::Insert, SC_DEL = scan::Delete;
constexpr std::uint8_t SC_PGUP = scan::PgUp, SC_PGDN = scan::PgDn, SC_F1 = scan::F1, SC_F6 = scan::F6;

// The final byte of a cursor or Home/End key, shared by the CSI and SS3 forms.
std::uint8_t cursor_scan(std::uint8_t final)
{
    switch (final) {
    case 'A': return SC_UP;
    case 'B': return SC_DOWN;
    case 'C': return SC_RIGHT;
    case 'D': return SC_LEFT;
    case 'H': return SC_HOME;
    case 'F': return SC_END;
    default: return 0;
    }
}

// ESC [ n ~ : the editing keypad of the VT220 (1..6), rxvt's Home and End (7,
// 8), and the function keys (11..15, 17..21; 16 was never used).
std::uint8_t tilde_scan(int n)
{
    switch (n) {
    case 1: case 7: return SC_HOME;
    case 2: return SC_INS;
    case 3: return SC_DEL;
    case 4: case 8: return SC_END;
    case 5: return SC_PGUP;
    case 6: return SC_PGDN;
    default: break;
    }
    if (n >= 11 && n <= 15)
        return static_cast<std::uint8_t>(SC_F1 + (n - 11));
    if (n >= 17 && n <= 21)
        return static_cast<std::uint8_t>(SC_F6 + (n - 17));
    return 0;
}

// Digits and the separators ';' and ':'.
bool plain_params(std::string_view p)
{
    return std::all_of(p.begin(), p.end(), [](char c) { return c >= '0' && c <= ';'; });
}

bool is_final(std::uint8_t b) { return b >= 0x40 && b <= 0x7E; }
bool is_param_or_inter(std::uint8_t b) { return b >= 0x20 && b <= 0x3F; }

}  // namespace

void KeyDecoder::feed(std::string_view bytes, std::int64_t now_ms)
{
    last_ms_ = now_ms;
    for (char c : bytes)
        put(static_cast<std::uint8_t>(c));
}

void KeyDecoder::tick(std::int64_t now_ms)
{
    if (pending() && now_ms >= deadline())
        finish();
}

void KeyDecoder::finish()
{
    if (state_ == State::Esc)
        key(27);
    // A sequence cut short is still not text: it is dropped.
    state_ = State::Ground;
    seq_.clear();
}

std::uint8_t KeyDecoder::next_key()
{
    if (!has_key())
        return 0;
    auto b = static_cast<std::uint8_t>(keys_[pos_++]);
    if (pos_ == keys_.size()) {
        keys_.clear();
        pos_ = 0;
    }
    return b;
}

void KeyDecoder::special(std::uint8_t scan)
{
    if (scan == 0)
        return;  // a sequence we do not know
    key(0);
    key(scan);
}

void KeyDecoder::put(std::uint8_t b)
{
    if (state_ == State::Str || state_ == State::StrEsc) {
        string_byte(b);
        return;
    }
    // Inside a sequence, Esc starts a new one, and a control or 8-bit byte
    // ends the broken one and counts as typed on its own.
    if (state_ != State::Ground && state_ != State::Utf8 && state_ != State::Esc) {
        if (b == 27) {
            state_ = State::Esc;
            return;
        }
        if (b < 0x20 || b >= 0x7F) {
            state_ = State::Ground;
            ground(b);
            return;
        }
    }

    switch (state_) {
    case State::Ground: ground(b); return;

    case State::Esc:
        seq_.clear();
        if (b == '[') {
            state_ = State::Csi;
        } else if (b == 'O') {
            state_ = State::Ss3;
        } else if (b == ']' || b == 'P' || b == '_' || b == '^' || b == 'X') {
            // OSC, DCS, APC, PM, SOS: a control string, which only a
            // terminal answering a query sends.
            state_ = State::Str;
            str_len_ = 0;
        } else if (b == 27) {
            key(27);  // Esc pressed twice: the first stands alone
        } else if (b >= 0x20 && b <= 0x2F) {
            state_ = State::EscInter;
        } else if (b >= 0x30 && b <= 0x7E) {
            // Esc and one character: Alt with a key on some terminals, or
            // some other two-byte sequence. Neither is a key of the node.
            state_ = State::Ground;
        } else {
            key(27);
            state_ = State::Ground;
            ground(b);
        }
        return;

    case State::EscInter:
        if (b >= 0x30)
            state_ = State::Ground;  // final byte: dropped with the rest
        return;

    case State::Csi:
    case State::Ss3:
        if (state_ == State::Csi && seq_.empty() && b == '[') {
            state_ = State::LinuxFn;
        } else if (is_param_or_inter(b)) {
            // Esc, introducer and final byte count towards the bound too.
            if (seq_.size() + 3 >= max_sequence)
                state_ = State::CsiSkip;
            else
                seq_ += static_cast<char>(b);
        } else {
            bool csi = state_ == State::Csi;
            state_ = State::Ground;
            if (csi)
                csi_final(b);
            else
                ss3_final(b);
        }
        return;

    case State::CsiSkip:
        if (is_final(b))
            state_ = State::Ground;
        return;

    case State::LinuxFn:
        // The Linux console's F1..F5: ESC [ [ A .. ESC [ [ E.
        state_ = State::Ground;
        if (b >= 'A' && b <= 'E')
            special(static_cast<std::uint8_t>(SC_F1 + (b - 'A')));
        return;

    case State::Utf8:
        if ((b & 0xC0) != 0x80) {
            // Not a continuation: the character so far was broken.
            state_ = State::Ground;
            ground(b);
            return;
        }
        cp_ = (cp_ << 6) | (b & 0x3F);
        if (--need_ == 0) {
            state_ = State::Ground;
            utf8_done();
        }
        return;

    case State::Str:
    case State::StrEsc: string_byte(b); return;  // taken above
    }
}

void KeyDecoder::string_byte(std::uint8_t b)
{
    if (state_ == State::StrEsc) {
        if (b == '\\') {
            state_ = State::Ground;  // ESC \ (ST): the string is complete
            return;
        }
        if (b == 27)
            return;  // still the string's end, however many Escs
        // An Esc that is not the terminator ends the string and begins a
        // sequence of its own.
        state_ = State::Esc;
        put(b);
        return;
    }
    switch (b) {
    case 7:     // BEL ends an OSC string (xterm's form); taken for all kinds
    case 0x18:  // CAN and SUB cancel a string
    case 0x1A: state_ = State::Ground; return;
    case 27: state_ = State::StrEsc; return;
    default: break;
    }
    // Everything else, control and 8-bit bytes included, belongs to the
    // string. One that runs too long is given up: what follows is typed.
    if (++str_len_ >= max_string)
        state_ = State::Ground;
}

void KeyDecoder::ground(std::uint8_t b)
{
    bool cr_before = after_cr_;
    after_cr_ = false;
    switch (b) {
    case 27: state_ = State::Esc; return;
    case 13:
        key(13);
        after_cr_ = true;
        return;
    case 10:
        // Telnet clients end a line with CR LF; some send LF alone for Enter.
        if (!cr_before)
            key(13);
        return;
    case 0:
        // CR NUL from telnet clients, or Ctrl-@. A bare 0 would be taken as
        // the first half of a special key, so it never reaches the node.
        return;
    case 127: key(8); return;  // Backspace on Linux terminals
    default: break;
    }
    if (b < 0x80 || !utf8_) {
        key(b);
        return;
    }
    if (b >= 0xC2 && b <= 0xDF) {
        cp_ = b & 0x1F;
        len_ = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        cp_ = b & 0x0F;
        len_ = 3;
    } else if (b >= 0xF0 && b <= 0xF4) {
        cp_ = b & 0x07;
        len_ = 4;
    } else {
        return;  // a stray continuation byte or a lead byte UTF-8 never uses
    }
    need_ = len_ - 1;
    state_ = State::Utf8;
}

void KeyDecoder::utf8_done()
{
    // Overlong forms and surrogates are not characters.
    if ((len_ == 3 && (cp_ < 0x800 || (cp_ >= 0xD800 && cp_ <= 0xDFFF))) ||
        (len_ == 4 && (cp_ < 0x10000 || cp_ > 0x10FFFF)))
        return;
    std::uint8_t b;
    if (!unicode_to_cp437(cp_, b))
        return;
    // The glyphs of CP437's control bytes (a typed heart is byte 3) would
    // reach the node as Ctrl keys: only real characters pass.
    if (b < 0x20 || b == 0x7F)
        return;
    key(b);
}

void KeyDecoder::csi_final(std::uint8_t final)
{
    // Keys carry numbers only; private markers (<=>?) and intermediate bytes
    // belong to reports and modes.
    if (!plain_params(seq_))
        return;

    if (std::uint8_t scan = cursor_scan(final)) {
        // Any parameters are modifiers (ESC [ 1;5A is Ctrl-Up): the plain key.
        special(scan);
        return;
    }
    if (final == '~') {
        // The first parameter names the key; a second one is a modifier.
        int n = 0;
        std::size_t i = 0;
        for (; i < seq_.size() && seq_[i] >= '0' && seq_[i] <= '9'; ++i)
            n = std::min(n * 10 + (seq_[i] - '0'), 1000);
        if (i > 0)
            special(tilde_scan(n));
        return;
    }
    if (!seq_.empty())
        return;
    // BBS terminals send these for the keys the ANSI-BBS keyboard adds.
    switch (final) {
    case 'K': special(SC_END); break;
    case '@': special(SC_INS); break;
    case 'V': special(SC_PGUP); break;
    case 'U': special(SC_PGDN); break;
    default: break;
    }
}

void KeyDecoder::ss3_final(std::uint8_t final)
{
    if (!plain_params(seq_))
        return;
    if (std::uint8_t scan = cursor_scan(final)) {
        special(scan);
    } else if (final >= 'P' && final <= 'S') {
        special(static_cast<std::uint8_t>(SC_F1 + (final - 'P')));  // PF1..PF4
    }
}

// --- The terminal side ------------------------------------------------------

namespace {

// The signals that end a call the way a hang-up does: the line dropped
// (SIGHUP), or the node told to stop (SIGTERM from the system, SIGINT from
// whoever started it).
constexpr int end_signals[] = {SIGHUP, SIGTERM, SIGINT};

KeyDecoder decoder;
bool capture_keys = false;
void (*before_wait)() = nullptr;
std::string pushed;  // capture backend: keys not yet read
std::size_t pushed_pos = 0;
std::string pushed_later;  // capture backend: keys typed after the next wait
bool input_gone = false;  // end of file or an error on stdin, or no stdin
volatile std::sig_atomic_t end_signal_seen = 0;
void (*hangup_handler)() = nullptr;

void on_end_signal(int) { end_signal_seen = 1; }

std::int64_t now_ms()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

bool hung_up() { return input_gone || end_signal_seen != 0; }

void flush_output()
{
    if (before_wait)
        before_wait();
}

[[noreturn]] void hang_up()
{
    // The handler may itself wait for a key (and so come back here): it is
    // called once only.
    static bool in_handler = false;
    if (hangup_handler && !in_handler) {
        in_handler = true;
        hangup_handler();
    }
    // The console restores the terminal on the way out (it closes at exit).
    flush_output();
    std::exit(0);
}

// Waits up to timeout_ms (-1: no limit) for input and reads what is there
// in one block. False when the time ran out with nothing read.
bool read_input(int timeout_ms)
{
    pollfd p{STDIN_FILENO, POLLIN, 0};
    // The ending signals are let in only during the wait itself, so that one
    // arriving just before it cannot leave us waiting.
    sigset_t ending, old;
    sigemptyset(&ending);
    for (int sig : end_signals)
        sigaddset(&ending, sig);
    sigprocmask(SIG_BLOCK, &ending, &old);
    int r = -1;
    int err = EINTR;
    if (!end_signal_seen) {
        timespec ts{timeout_ms / 1000, static_cast<long>(timeout_ms % 1000) * 1000000L};
        r = ppoll(&p, 1, timeout_ms < 0 ? nullptr : &ts, &old);
        err = errno;
    }
    sigprocmask(SIG_SETMASK, &old, nullptr);

    if (r == 0)
        return false;
    if (r < 0) {
        if (err != EINTR && err != EAGAIN)
            input_gone = true;
        return true;
    }
    if (p.revents & POLLNVAL) {
        input_gone = true;
        return true;
    }
    char buf[4096];
    ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    if (n > 0)
        decoder.feed(std::string_view(buf, static_cast<std::size_t>(n)), now_ms());
    else if (n == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK))
        input_gone = true;  // end of file, or EIO from a terminal that hung up
    return true;
}

}  // namespace

void keys_open(bool capture, bool utf8, void (*flush)(), bool terminal_missing)
{
    decoder = KeyDecoder(utf8);
    capture_keys = capture;
    before_wait = flush;
    pushed.clear();
    pushed_pos = 0;
    pushed_later.clear();
    input_gone = terminal_missing;
    end_signal_seen = 0;
    if (!capture) {
        struct sigaction sa {};
        sa.sa_handler = on_end_signal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        for (int sig : end_signals)
            sigaction(sig, &sa, nullptr);
    }
}

void set_hangup_handler(void (*fn)()) { hangup_handler = fn; }

HangupHandler current_hangup_handler() { return hangup_handler; }

void console_push_keys_later(std::string_view keys) { pushed_later.append(keys); }

void console_push_keys(std::string_view keys)
{
    if (pushed_pos == pushed.size()) {
        pushed.clear();
        pushed_pos = 0;
    }
    pushed.append(keys);
}

bool CONKEYWAITING()
{
    flush_output();
    if (capture_keys)
        return pushed_pos < pushed.size();
    if (decoder.has_key())
        return true;
    if (!hung_up())
        read_input(0);
    if (!decoder.has_key() && decoder.pending()) {
        if (hung_up())
            decoder.finish();
        else
            decoder.tick(now_ms());
    }
    // A terminal that has gone away counts as a key: reading it ends the
    // session, which a caller polling for keys would otherwise never do.
    return decoder.has_key() || hung_up();
}

std::uint8_t CONREADKEY()
{
    flush_output();
    if (capture_keys) {
        if (pushed_pos == pushed.size() && !pushed_later.empty()) {
            pushed = std::move(pushed_later);
            pushed_later.clear();
            pushed_pos = 0;
        }
        if (pushed_pos < pushed.size())
            return static_cast<std::uint8_t>(pushed[pushed_pos++]);
        // Nobody will type the key a test waits for. With a hang-up handler
        // set, that is a hang-up; without one the program would end with
        // success in the middle of a test, so it ends with a failure instead.
        if (!hangup_handler) {
            std::fputs("capture console: a key was waited for that nobody typed\n", stderr);
            std::_Exit(3);
        }
        hang_up();
    }
    for (;;) {
        if (decoder.has_key())
            return decoder.next_key();
        if (hung_up()) {
            // Keys already typed are still delivered; then the session ends.
            decoder.finish();
            if (decoder.has_key())
                continue;
            hang_up();
        }
        int timeout = -1;
        if (decoder.pending())
            timeout = static_cast<int>(std::clamp<std::int64_t>(decoder.deadline() - now_ms(), 0,
                                                                KeyDecoder::esc_wait_ms));
        if (!read_input(timeout))
            decoder.tick(now_ms());
    }
}
