// The SysOp's tools on the users' side: the blacklist of handles and the
// day's node log.
//
// The blacklist ("BLACKLST.DAT" in the node's working directory, a link to
// the board's own on nodes 2 to 5) is a record kept for the SysOp: nothing
// refuses a caller for being on it.
#pragma once

#include <string_view>

// Adds an entry for handle (asked when empty) with the days typed.
void ADDBLACKLIST(std::string_view handle);
void REMOVEBLACKLIST();
void LISTBLACKLIST();

// Today's node log: shown with its colours (and nothing else of the codes
// callers' text may carry), or deleted after a question.
void VIEWSYSLOG();
void DELETESYSLOG();
