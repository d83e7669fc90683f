// The board's name in its screens. The shipped screens carry tokens where the
// name stands: "@NAMEn@" for the name fitted to n columns, "@LOGOk@" for row
// k of the name drawn in the logo font. The board tool fills them in when it
// installs the screens and again when the name changes, so a board is never
// shown under another board's name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The name in exactly n columns: spaced capitals when there is room for
// them, else the name, cut to n when it is longer (never past a frame).
std::string fitted_board_name(std::string_view name_cp437, int columns);

// The name drawn in the logo font, a text row each (ANSI colours and CP437
// half blocks, at most 78 columns); a name the font cannot draw in 78
// columns is written in letters instead.
std::vector<std::string> board_logo_rows(std::string_view name_cp437);

// screen with every token filled in for name.
std::string fill_board_name(std::string_view screen, std::string_view name_cp437);
