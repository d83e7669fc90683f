/*
 * Defines the session's message buffers, all starting empty, and clears the quote pair.
 */
#include "msgbase/messages.h"

MSGHDR MHDR{};
MSGTXT MSG{};
MSGHDR QHDR{};
MSGTXT QMSG{};

void clear_quote()
{
    QHDR = MSGHDR{};
    QMSG = MSGTXT{};
}
