// Keys, line input and prompts: a prompt with a line of input (hot keys and
// a masked form for passwords), an editable field for graphics callers and
// the yes/no question.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/cstr.h"

// Input state of the session.
extern CStr<255> INPUT;  // the last line typed
extern bool DOTS;        // mask typed characters (passwords)
extern bool USEHOTKEY;   // single-key answers; every prompt sets it

bool KEYWAITING();
// Waits for a key and returns its byte (a special key: 0, then its scan code).
std::uint8_t WAITKEY();
std::string LINEINPUT(int maxlen);
std::string PROMPTLINE(std::string_view prompt, int maxlen, bool hotkeys);
// Edits INPUT in place (a field for graphics callers, a line otherwise).
std::string PROMPTFIELD(std::string_view prompt, int maxlen);
// Returns the key that ended the editing: 13 (Enter) or 17 (Ctrl-Q).
std::uint8_t FIELDEDIT(std::string& s, int col, int row, int maxlen);
bool YESNO(std::string_view question, bool yes_by_default);
void CLEARFIELD(int col, int row, int width);
