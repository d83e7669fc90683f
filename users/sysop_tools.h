// The SysOp's tools on the users' side: the blacklist of handles and the
// day's node log.
//
// The blacklist ("BLACKLST.DAT" in the node's working directory, a link to
// the board's own on nodes 2 to 5) is a record kept for the SysOp: nothing
// refuses a caller for being on it.
#pragma once

#include <string>
#include <string_view>

#include "core/records.h"

// Writes an entry into the blacklist file (the first free record after
// record 0, else the end) under the file's lock; the file is made when
// missing. An entry without a handle is not written. The board tool adds
// entries with it too, naming the board's own file.
bool add_blacklist_entry(const std::string& file, const BLACKLISTREC& rec);
// Adds an entry for handle (asked when empty) with the days typed.
void ADDBLACKLIST(std::string_view handle);
void REMOVEBLACKLIST();
void LISTBLACKLIST();

// Today's node log: shown with its colours (and nothing else of the codes
// callers' text may carry), or deleted after a question.
void VIEWSYSLOG();
void DELETESYSLOG();
