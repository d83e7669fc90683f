// The full-screen message editor: every message text of the board (posts,
// replies, edits, e-mail, feedback) is written here. It edits a MSGTXT of up
// to 201 lines on the 80x24 screen: a status line on rows 1-2, the text on
// rows 3-24, control keys, a slash-command prompt on an empty line (save,
// abandon, quote, help), and the caller's automatic signature on saving.
// Quoting reads the session's quote buffers (QHDR, QMSG in messages.h).
#pragma once

#include "core/records.h"
#include "msgbase/storage.h"

// The full-screen editor on text (in/out); header supplies TITLE and ANON
// (the signature rule). True when the text was saved. A caller without an
// ANSI-capable emulation gets a refusal line and false, text untouched.
bool message_editor(MSGTXT& text, const MSGHDR& header);

// Posting: the text is cleared, the caller's node-table activity becomes
// "Posting Message", the editor runs on header; when saved,
// APPENDMSG(base, header, text). Returns the editor's result (false also
// when the append failed).
bool posting_form(const MsgBase& base, MSGHDR& header, MSGTXT& text);

// Editing: activity "Editing Message", the editor on text unchanged; true
// when saved.
bool editing_form(MSGTXT& text, const MSGHDR& header);
