// The message buffers of the session: the message being written or shown,
// and the message being answered. The reply commands copy the message on
// screen into the quote buffers, the posting commands clear them, and the
// editor's quoting reads them.
#pragma once

#include "core/records.h"

extern MSGHDR MHDR;  // header of the message being written or shown
extern MSGTXT MSG;   // its text
extern MSGHDR QHDR;  // the message being answered
extern MSGTXT QMSG;

// Both quote buffers empty (a post, not a reply).
void clear_quote();
