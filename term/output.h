// The output channel: every character the caller sees passes through here.
// Text is reduced to 7 bits unless the caller takes 8-bit graphics, then run
// through the node's own ANSI interpreter, which carries out cursor and
// colour sequences on the console and writes everything else.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The caller's terminal emulation, chosen on the command line or at login.
// The numbers are those the board has always used for them.
enum class Emulation : std::uint8_t {
    None = 0,
    Ansi = 1,
    Mono = 2,  // ANSI cursor codes, no colour
    Rip = 3,
    Tess = 4,  // the board's own Tessera mode
    ControlU = 9,
};
// Emulations that take ANSI cursor and colour sequences.
constexpr bool ansi_like(Emulation e) { return e >= Emulation::Ansi && e <= Emulation::Tess; }

// Where output goes: the local console, the caller, or both.
enum class OutputTarget : std::uint8_t { Local = 0, Remote = 1, Both = 2 };

extern Emulation EMULATION;
extern bool EIGHTBIT;  // 8-bit line drawing allowed
extern OutputTarget OUTTARGET;

// Module start: interpreter reset, current colour 0.
void init_output();

void OUTSTR(std::string_view text);
void OUTLN(std::string_view text);
// Straight to the console: no 7-bit reduction, no ANSI interpretation.
void OUTRAW(std::string_view text);
void SETCOLOR(int attr);
// Foreground 0-15, background 0-7: the attribute fg | bg << 4.
void SETCOLORS(int fg, int bg);
void MOVETO(int col, int row);
void OUTAT(int col, int row, std::string_view text);
void CLS();
void CLEARLINE();
void SAVECURSOR();
void RESTORECURSOR();
// A warning in yellow on the local console for a few seconds.
void WARNLINE(std::string_view text, int seconds);

// Output colour 7 on both sides, then the halt path.
[[noreturn]] void HALTNODECLEAN(int code);

// One byte through the channel (7-bit reduction and the interpreter): the
// display-file reader feeds control bytes and escape sequences this way.
void out_byte(std::uint8_t c);
// Whether the interpreter is inside an escape sequence: until it ends, bytes
// that would otherwise be text are the sequence's.
bool ansi_sequence_pending();

// The attribute last set by SETCOLOR/SETCOLORS (0 at start).
int current_colour();
// The 7-bit form of a text (same length): accented letters become their
// plain letter, line drawing its nearest plain look; no character ever
// becomes a control byte.
std::string to_7bit(std::string_view text);
// Back to plain text with nothing pending (state 0, flags off, saved cursor 1,1).
void reset_ansi_interpreter();
