// What the caller sees of message base storage: the line that says a message
// cannot be read, and the progress of a last-read index being built. Storage
// itself shows nothing (storage.h).
#pragma once

#include "core/records.h"
#include "msgbase/storage.h"

// Module start: storage's reports on its indexes go to the screen.
void init_base_screens();

// READMSG; when the message cannot be read, a red line naming the base's
// text and header files (or the message) and " not found.", cut to 80
// characters, and a two-second pause. hdr and txt are then left as they were.
bool read_message(const MsgBase& base, MSGHDR& hdr, MSGTXT& txt, long k);
