// Key input: what the caller's terminal sends, turned into the keys of a PC
// keyboard, and the end of a call when the terminal goes away.
//
// The decoding is a plain value, KeyDecoder, that knows nothing of file
// descriptors or clocks: bytes go in with the time they were read, keys come
// out. keys.cpp wraps it around stdin with ppoll(2). Nothing here draws on
// the screen: the console (platform/console.h) opens the key input and hands
// it the one thing it needs from the screen side, a flush before each wait.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class KeyDecoder {
public:
    // How long a lone Esc waits for the rest of a sequence. Terminals write a
    // whole sequence at once, so even over a network it arrives in one piece;
    // a person cannot type Esc and another key this fast.
    static constexpr int esc_wait_ms = 50;
    // Longest escape sequence kept; longer ones are skipped to their end.
    static constexpr std::size_t max_sequence = 32;
    // Control strings (OSC, DCS, APC, PM, SOS) are terminal replies, never
    // keys: they are swallowed whole up to their terminator (BEL or ESC \).
    // One that does not end is given up when nothing more arrives within the
    // Esc wait, or after this many bytes, whichever comes first; what follows
    // is typed text again. Replies are a few dozen bytes.
    static constexpr std::size_t max_string = 4096;

    explicit KeyDecoder(bool utf8 = false) : utf8_(utf8) {}

    // Bytes read from the terminal at now_ms. Bytes that are there when we
    // look count as having arrived together, however long ago the previous
    // read was.
    void feed(std::string_view bytes, std::int64_t now_ms);
    // Nothing more was there at now_ms: a half sequence whose wait has run out
    // is settled (a lone Esc becomes key 27, anything else is dropped).
    void tick(std::int64_t now_ms);
    // No more bytes will ever come: settle a half sequence now.
    void finish();

    bool has_key() const { return pos_ < keys_.size(); }
    // The next key byte; 0 when there is none.
    std::uint8_t next_key();
    // Bytes of a sequence are held that are not a key yet.
    bool pending() const { return state_ != State::Ground; }
    // When tick settles the held bytes.
    std::int64_t deadline() const { return last_ms_ + esc_wait_ms; }

private:
    enum class State { Ground, Esc, EscInter, Csi, CsiSkip, LinuxFn, Ss3, Utf8, Str, StrEsc };

    void put(std::uint8_t b);
    void ground(std::uint8_t b);
    void key(std::uint8_t b) { keys_ += static_cast<char>(b); }
    void special(std::uint8_t scan);
    void csi_final(std::uint8_t final);
    void ss3_final(std::uint8_t final);
    void utf8_done();
    void string_byte(std::uint8_t b);

    bool utf8_;
    State state_ = State::Ground;
    std::string seq_;  // parameter and intermediate bytes of the sequence
    char32_t cp_ = 0;  // UTF-8 character being put together
    int need_ = 0;     // continuation bytes still to come
    int len_ = 0;      // its full length
    std::size_t str_len_ = 0;  // bytes of a control string swallowed so far
    bool after_cr_ = false;
    std::int64_t last_ms_ = 0;
    std::string keys_;  // decoded, in PC form
    std::size_t pos_ = 0;
};

// CONREADKEY runs before_wait (the console's flush), waits for a key and
// returns one byte: special keys come as 0 followed, on the next call, by the
// PC scan code (H up, P down, K left, M right, G Home, O End, R Insert,
// S Delete, I PgUp, Q PgDn, 59..68 F1..F10). Enter is 13, Backspace 8.
bool CONKEYWAITING();
std::uint8_t CONREADKEY();
// Capture backend: keys (in the PC form above) for CONREADKEY to return.
void console_push_keys(std::string_view keys);
// Capture backend: keys typed only once the program waits for one after
// every pushed key is read; CONKEYWAITING does not see them before that (a
// caller answering after an outside program ended and its leftovers were
// dropped). Running out of keys in the capture backend ends the program:
// through the hang-up handler when one is set, else with exit code 3.
void console_push_keys_later(std::string_view keys);

// The end of a call. When the caller's terminal goes away (end of input, EIO,
// SIGHUP) or the node is told to stop (SIGTERM, SIGINT), the next key wait
// calls this handler, once, and then ends the process with exit code 0.
// The signals themselves only set a flag: the handler runs at that key wait,
// never inside a signal handler. A wait in progress is interrupted; a node
// busy elsewhere meets the flag at its next wait. Without a handler the node
// ends with exit code 0.
void set_hangup_handler(void (*fn)());
// The handler set now (nullptr: none). A routine that must undo something
// of its own before the call ends (a user setting it turned off for a
// while, which the hang-up would save) puts its own handler in for that
// time and hands over to this one.
using HangupHandler = void (*)();
HangupHandler current_hangup_handler();

// Called by console_open (capture false) and console_open_capture (true):
// forgets keys and half sequences of an earlier session; for a terminal,
// catches SIGHUP, SIGTERM and SIGINT so that a key wait ends through the
// hang-up path. before_wait runs before every key wait and key test.
// terminal_missing: there is no terminal to read (standard input or output
// was closed when the node started), so the first key wait hangs up.
void keys_open(bool capture, bool utf8, void (*before_wait)(), bool terminal_missing = false);
