// Pipe codes, MCI codes and display files.
//
// A vertical bar and the two characters after it form a code (any case); the
// three are always consumed, and an unknown pair shows nothing. PIPEOUT and
// PIPEOUT2 also take backtick colour pairs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Whose text is being shown. Text a caller wrote (messages, graffiti,
// handles...) keeps its colours, but the codes that reach past the text (a
// raw ESC, include files, the field skipper and the pause) show nothing.
enum class TextFrom { Board, Caller };

// The code sets: which routine knows which code.
namespace pipeset {
constexpr std::uint8_t Full = 1;    // PIPEOUT
constexpr std::uint8_t Second = 2;  // PIPEOUT2
constexpr std::uint8_t File = 4;    // SHOWFILE
constexpr std::uint8_t Header = 8;  // header.ans
}  // namespace pipeset

// Codes whose values belong to modules above the terminal (the current
// message area, the current file area, the number of users): each module
// registers its own when the node starts, for the code sets that know the
// code. A code no module has registered shows nothing, like an unknown one.
void register_pipe_code(char a, char b, std::uint8_t sets, std::string (*value)());

void PIPEOUT(std::string_view text, TextFrom from = TextFrom::Board);
void PIPEOUTLN(std::string_view text, TextFrom from = TextFrom::Board);
void PIPEOUT2(std::string_view text, TextFrom from = TextFrom::Board);
void PIPEOUT2LN(std::string_view text, TextFrom from = TextFrom::Board);

// Shows a display file (the name part is taken in lower case). A file that
// cannot be opened shows nothing; the file ends at the first 0x1A byte.
void SHOWFILE(std::string_view path);
// Shows display-file text (already read) as SHOWFILE does.
void show_display_text(std::string_view data);
// Clears the screen and shows the standard header with the title.
void HEADER(std::string_view title);

int VISIBLELENGTH(std::string_view text);
void PADOUT(std::string_view text, int width);
std::string PADTEXT(std::string_view text, int width);

// A display file's text up to the DOS end-of-file mark.
std::string_view until_eof_mark(std::string_view data);
