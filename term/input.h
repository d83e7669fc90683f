// Keys, line input and prompts: a prompt with a line of input (hot keys and
// a masked form for passwords), an editable field for graphics callers and
// the yes/no question.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/cstr.h"
#include "term/pipes.h"

// Input state of the session.
extern CStr<255> INPUT;  // the last line typed
extern bool DOTS;        // mask typed characters (passwords)
extern bool USEHOTKEY;   // single-key answers; every prompt sets it

// One key as the caller pressed it: a character (ch), or a special key
// (ch 0 and scan its PC scan code, platform/scancodes.h).
struct Key {
    std::uint8_t ch = 0;
    std::uint8_t scan = 0;
    bool special() const { return ch == 0; }
};

bool KEYWAITING();
// Waits for a key and returns it whole. Every reader that waits for "a key"
// uses this one: a special key is one key, so its scan code can never be
// left behind to reach the next prompt as a letter.
Key read_key();
// Waits for a key and returns its byte: a special key takes two calls (0,
// then its scan code). Kept for readers that look at bytes, such as the
// answers of a terminal to a probe; a reader of the caller's keys takes
// read_key instead.
std::uint8_t WAITKEY();
// A line of at most maxlen (1-80) characters. Left and Delete erase like
// Backspace; other special keys and control bytes add nothing.
std::string LINEINPUT(int maxlen);
std::string PROMPTLINE(std::string_view prompt, int maxlen, bool hotkeys);
// Edits INPUT in place (a field for graphics callers, a line otherwise).
std::string PROMPTFIELD(std::string_view prompt, int maxlen);
// Returns the key that ended the editing: 13 (Enter) or 17 (Ctrl-Q). The
// field never runs past column 80 (a wider one is cut to what fits), and
// control bytes are never put into the text. The text is echoed at the end
// as caller text (its colour codes shown, nothing that reaches past it).
std::uint8_t FIELDEDIT(std::string& s, int col, int row, int maxlen);
// The question is shown as text from `from`: a question that carries what a
// caller typed (a handle) passes TextFrom::Caller.
bool YESNO(std::string_view question, bool yes_by_default, TextFrom from = TextFrom::Board);
// Blanks width cells from the place and leaves the cursor at its start, also
// when the field reaches the last column of the screen.
void CLEARFIELD(int col, int row, int width);
