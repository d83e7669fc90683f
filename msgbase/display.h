// One message on the screen, as every reader shows it: a header block (the
// caller's template "header.N" in MENUDIR for N = MSGHEADER, the built-in
// header for 0 without a template, nothing otherwise), then the text with a
// pause once per screenful.
//
// Titles, names and message lines are the callers' own text: shown with
// their colour codes, never with the codes that reach past the text.
#pragma once

#include <string>
#include <string_view>

#include "core/records.h"

// " |12(Deleted)|RE" after the title of a deleted message.
inline constexpr std::string_view deleted_mark = " |12(Deleted)|RE";

// The header block the caller gets: looked up once for a reading pass, not
// once a message (a template the SysOp adds shows from the next pass on).
struct MessageHeader {
    bool from_template = false;  // header.N is there
    std::string text;            // its text
};
MessageHeader caller_message_header();

// Shows the message as number `number` of `total` in the area named (cut to
// 40 characters). False when the caller answered No at a "More" question
// (the rest of the text was not shown).
bool show_message(const MessageHeader& header, const MSGHDR& hdr, const MSGTXT& txt, std::string_view area_name,
                  int number, int total);
// The same with the caller's header looked up now.
bool show_message(const MSGHDR& hdr, const MSGTXT& txt, std::string_view area_name, int number, int total);

// Lines of text per screenful for the caller: SCRNLENGTH - 2, or 22 for a
// screen length outside 15..50.
int lines_per_page();
