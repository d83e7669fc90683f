// Feedback: messages callers leave for the SysOp (or one of the staff
// named in "sysop.lst") in the FEEDBACK base, and the SysOp's reader of
// them, which answers by e-mail.
#pragma once

#include <string_view>

#include "core/records.h"

// FDBAK: a feedback message to `to`, or when that is empty to the SysOp or
// one of the staff list, chosen by number.
void post_feedback(std::string_view to);

// FEEDB: the SysOp reads, answers by e-mail and deletes feedback; the
// second bar opens the user editor on a message's author. Only for a
// caller at SYSOPLVL or above, whatever the menu allows.
void READFEEDBACK();

// The reader's bars: "Read Feedback" with Next Reply Again Back Delete
// Goto Other Quit, and "+Read Feedback" with Edit User, Forward, Download,
// Quit.
MENUBARREC feedback_bar();
MENUBARREC feedback_other_bar();
