// Reading, posting and newscan in the current message area: the commands
// MREAD, MPOST, MEDIT, MKILL and MNEWS, the reply and the readers' command
// bars. Every message goes through the display (display.h), every text
// through the editor (editor.h), every file through storage (storage.h).
//
// A rewrite of a message (a deletion, an edit, a read or reply count) names
// the message by its record number; storage refuses it when another node's
// pack has moved another message there meanwhile, and the caller is told.
#pragma once

#include <initializer_list>
#include <string_view>

#include "core/records.h"

void read_messages();          // MREAD
void post_message();           // MPOST
void edit_message(int n);      // MEDIT: message n of the area; 0 asks which
void delete_messages(int n);   // MKILL: message n of the area; 0 asks a range
void newscan(bool all_areas);  // MNEWS: the current area, or every area

// The readers' bars for LIGHTBAR: the main bar with its title ("Read
// Messages", "Newscan Messages"), with " Other " for the SysOp, and the
// second bar that " Other " opens.
MENUBARREC reader_bar(std::string_view title, bool sysop);
MENUBARREC other_bar();

// A command bar for LIGHTBAR: title + " - (?/Help)" (kept to 40), the
// choices with their first letter highlighted, the first the default, and
// the letters returned for them in order.
MENUBARREC make_bar(std::string_view title, std::initializer_list<const char*> choices, std::string_view keys);

// The SysOp may write under another name: the From field is offered for
// editing after verb + " As (CR/handle): "; an empty answer is his own
// handle. Nothing happens for anyone else.
void sysop_from(MSGHDR& h, std::string_view verb);
