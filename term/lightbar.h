// Lightbar menus: a bar of choices moved with the arrow keys, confirmed with
// Enter or chosen by a key.
#pragma once

#include <string_view>

#include "core/records.h"

// The prompt-line bar at the cursor (a line of text and a one-key prompt for
// callers without an emulation). Returns a character of KEYCMDS, or for a
// None caller whatever was typed. A key is usable when it can be typed and
// is none of the bar's own keys (a NUL, a space or a control byte are not);
// Enter on a choice without a usable key does nothing. A bar with no choice,
// or none that could ever be chosen, is not drawn: the result is 0 at once,
// which matches no command, so no bar ever holds the caller for good. Its
// end erases both of its lines and leaves the cursor where it began (BARX,
// BARY: a bar begun on the bottom row begins a row higher once its title's
// line end has scrolled the screen).
char LIGHTBAR(MENUBARREC& bar);

// The full-screen bar described by a lightbar file in MENUDATADIR. Returns a
// character of KEYCMDS, or 0 when the file is missing or holds no choice
// with a usable key (it then says the file was not found): the caller asks
// in plain text instead, so no key is ever returned that the caller did not
// choose.
char BARMENU(std::string_view filename);

// Reads a lightbar file's text into bar (choices, keys, positions) and the
// last line's colours; start_col is the column a leading "*" stands for.
struct BarColours {
    int high_fg = 15, high_bg = 1, norm_fg = 7, norm_bg = 0;
};
void parse_lightbar(std::string_view text, int start_col, MENUBARREC& bar, BarColours& colours);
