// The text console: an 80x24 PC-style screen model (cursor, current
// attribute, characters and colours), drawn on the caller's terminal with ANSI
// sequences. The model behaves like a PC text screen: a character written in
// column 80 moves the cursor to column 1 of the next row at once, scrolling at
// row 24. The terminal is kept in step with the model whatever its real size.
//
// Output is buffered and flushed before every key wait, delay, outside
// program and exit. Keys are read by platform/keys.h, which the console opens
// with the terminal.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

constexpr int CON_COLS = 80;
constexpr int CON_ROWS = 24;

// Attribute used for every character written: bits 0-3 foreground, 4-6
// background, 7 blink.
extern std::uint8_t CONATTR;

// Starts the console on the process's terminal (stdin/stdout). A terminal is
// put in raw mode; when stdout is not a terminal the console still works.
// Standard input, output or error found closed get /dev/null, so that no file
// the node opens later takes their place; with input or output closed there
// is no caller, and the first key wait ends the call as a hang-up does.
// Every signal that would end the process restores the terminal first (see
// platform/keys.h for the ones that end a call like a hang-up).
void console_open();
// Starts the console writing into memory instead of a terminal: for tests.
// Bytes drawn are collected (console_captured) and keys come from
// console_push_keys.
void console_open_capture(bool utf8 = false);
// Back to the terminal's own mode, colours reset, output flushed. Safe to
// call more than once and from exit paths.
void console_close();
void console_flush();
// Around an outside program: suspend hands the terminal over in the mode the
// node found it (colours reset, whole screen scrolling); resume takes raw
// mode back, drops keys typed meanwhile and redraws cursor and colour afresh
// with the next output. The capture console only flushes.
void console_suspend();
void console_resume();

// True when every byte of the text is a printable ASCII character (32-126):
// a glyph that looks the same in every character set and that no terminal
// acts on. Looked at sixteen bytes a step; most of what a screen shows is.
bool plain_ascii(std::string_view text);

// Text at the cursor in CONATTR. CR, LF, BS and BEL act as on the PC screen;
// other bytes are shown as their CP437 glyphs.
void con_write(std::string_view text);
void con_putc(std::uint8_t c);
// A run of glyphs (bytes the model draws: none of BEL, BS, LF, CR), as
// con_write would show them, drawn in one go: the output channel's fast way
// for plain text.
void con_write_glyphs(std::string_view run);
// The same for a run known to be plain_ascii.
void con_write_ascii(std::string_view run);
// Line end: column 1 of the next row, scrolling at the bottom.
void con_newline();
// Bytes for the caller's terminal itself, past the model (the codes of
// emulations other than ANSI). The model does not change. Unless told the
// bytes leave the terminal as it was, the console stops trusting its idea of
// the terminal's cursor and colour and sends them afresh next time.
void con_raw_bytes(std::string_view bytes, bool terminal_unchanged = false);
// The bell and form-feed actions of the ANSI interpreter.
void con_bell();
void con_formfeed();

void CONGOTO(int col, int row);  // ignored outside the screen
int CONCOL();
int CONROW();
void CONFORE(int c);  // bits 0-3 and blink bit 7 from c, background kept
void CONBACK(int c);  // bits 4-6 from c
void CONCLEAR();      // clear in the current attribute, cursor home
void CONCLREOL();     // clear from the cursor to the end of the row
void CONDELAY(int ms);

// The model, for tests and for routines that read back the screen.
std::uint8_t con_char_at(int col, int row);
std::uint8_t con_attr_at(int col, int row);
std::string con_row_text(int row);  // 80 CP437 bytes

// Capture backend: what has been drawn since the last take.
std::string console_take_captured();
bool console_is_capture();
