// Pipe codes, MCI codes and display files.
//
// A vertical bar and the two characters after it form a code (any case); the
// three are always consumed, and an unknown pair shows nothing. PIPEOUT and
// PIPEOUT2 also take backtick colour pairs.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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

// Text that may hold anything a caller typed (the node log): the colour
// codes |01..|15 set their colours, every other code is shown as it stands
// (its bar and two characters), and control bytes are shown as "?".
void show_colours_only(std::string_view text);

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

// ---- Templates ----
//
// A template is a SysOp's file (an area header, a list's ".mid" piece, a
// message header) sent as it stands with OUTSTR, except that a bar and the
// two characters after it (any case; fewer at the end of the text) form a
// code. The routine that shows the template knows the values: it passes its
// own codes, says which codes of the general table also apply, and what any
// other code does. There are no backtick colours in templates.

// How a code's value is sent.
enum class SendWith : std::uint8_t {
    Text,       // OUTSTR, padded with PADOUT to the code's width
    Line,       // OUTLN
    Pipe,       // PIPEOUT
    PipeLine,   // PIPEOUTLN
    Pipe2,      // PIPEOUT2
    Pipe2Line,  // PIPEOUT2LN
};

// A code of the caller's: its two characters in upper case and what it shows.
// Values a caller of the board wrote (area names, descriptions, titles,
// handles) say so in from, so that the pipe codes in them are expanded by
// the caller-text rule.
struct TemplateCode {
    char a, b;
    std::string value;
    int width = 0;  // SendWith::Text only
    SendWith how = SendWith::Text;
    TextFrom from = TextFrom::Board;
};

enum class UnknownCode : std::uint8_t {
    Drop,         // nothing is sent for it
    ShowLetters,  // its characters are sent, without the bar
};

struct TemplateRules {
    // Codes of the general table that also work in this template, separated
    // by spaces ("HA TI DA SY TL ~"); "~" is the pause with its digit. They
    // do what the table says whatever its code sets; a caller's own code of
    // the same name wins.
    std::string_view general;
    UnknownCode unknown = UnknownCode::Drop;
};

void expand_template(std::string_view text, std::span<const TemplateCode> codes, const TemplateRules& rules);

// The template cut at every code a,b (upper case): piece 0 before the first,
// piece n after the n-th. A list whose template advances to the next record
// with such a code shows each piece with the codes of one record. Always at
// least one piece.
std::vector<std::string_view> split_template(std::string_view text, char a, char b);
// How many times the template holds the code a,b (upper case): a value that
// is costly to get is got only for templates that show it, and a list that
// counts what it shows counts it here.
int template_code_count(std::string_view text, char a, char b);

// A template file's text up to the end-of-file mark; empty when it cannot be
// read.
std::string read_template(const std::string& path);
