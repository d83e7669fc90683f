// Pipe codes, MCI codes and display files.
//
// A vertical bar and the two characters after it form a code (any case); the
// three are always consumed, and an unknown pair shows nothing. PIPEOUT and
// PIPEOUT2 also take backtick colour pairs.
#pragma once

#include <string>
#include <string_view>

// Whose text is being shown. Text a caller wrote (messages, graffiti,
// handles...) keeps its colours, but the codes that reach past the text (a
// raw ESC, include files, the field skipper and the pause) show nothing.
enum class TextFrom { Board, Caller };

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
