// Private mail between callers: one e-mail base for the whole board
// (EMAIL.HDR, EMAIL.DAT, EMAIL.NDX in MSGDIR). Sending (to a user, with an
// optional carbon copy, or to an internet address through MAIL.TXT),
// reading the caller's mail, the mail that arrived since the last call,
// deleting mail, and the new-mail notice. Every mail is shown by the
// display (display.h) and written with the editor (editor.h).
//
// The caller's mail is found through a catalogue: the record numbers of the
// undeleted mail addressed to him, in record order, built anew by each
// command that needs it and held in memory only, so it has no upper limit.
// LASTEMAIL of the user record is the size of the last catalogue he read;
// mail is new while his catalogue is larger. Nothing packs the e-mail base,
// so a record number keeps naming the same mail.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/records.h"

void send_email();     // ESEND
void read_email();     // EREAD
void email_newscan();  // ENEWS
void delete_email();   // EKILL
void scan_email();     // ESCAN: "You have new mail." when there is some

// The records of the e-mail base holding undeleted mail to handle (MATCH),
// in record order.
std::vector<long> mail_catalogue(std::string_view handle);

// An address with "@" leaves the board as internet mail.
bool is_internet_address(std::string_view to);

// A mail arrived since the caller's last call when its WHEN is not before
// LASTCALL. Packed date-times are compared as unsigned values: the year
// sits in the top bits, which the years from 2044 on set.
bool arrived_since(PACKEDTIME when, PACKEDTIME last_call);

// LASTEMAIL after mail was deleted: never above the mail that is left, so
// that the next mail to arrive counts as new.
std::uint16_t lowered_last_email(std::uint16_t last_email, long remaining);

// MAIL.TXT for an internet mail, byte for byte:
//   line 1    "To: " + SENDTO
//   line 2    "Subject: " + TITLE
//   lines 3-  text lines 1 to NUMLINES as stored (pipe codes and all)
//   last      three CRs (13), then "---[Corvantis Internet-Mail]---"
// Every line ends with a line feed.
std::string internet_mail_text(const MSGHDR& hdr, const MSGTXT& txt);
// Writes the file beside path and renames it into place, so that the
// program that picks it up never reads half a mail. False when it could
// not be written.
bool write_internet_mail(const std::string& path, const MSGHDR& hdr, const MSGTXT& txt);
// The file's name in the node's working directory.
inline constexpr const char* internet_mail_file = "MAIL.TXT";

// The e-mail readers' bar: title + " - (?/Help)", Next Reply Again Back
// Send Quit.
MENUBARREC email_bar(std::string_view title);

// A mail to a user whose header h is complete but for its text: the text
// is written in the editor (into MSG) and the mail stored in the e-mail
// base; mail to the SysOp counts in NEWMAIL. True when it was stored. The
// replies of the e-mail readers and of the feedback reader send through it.
bool post_mail(MSGHDR& h);
