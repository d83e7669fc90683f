// Message base storage: area messages, e-mail, bulletins and feedback. Each
// base is a header file and a text file that grow in step (header k and text
// k are message k) and, except for bulletins, a last-read index with one
// LASTMSGREC per user. Every operation opens what it needs and closes it
// before returning.
//
// Several nodes share the bases. Each base has a lock file beside its header
// file (base + ".LCK" in MSGDIR) that is never replaced: writers take it
// exclusively, readers shared. The data files themselves cannot carry the
// lock because a pack replaces them with new files.
//
// Message IDs are unique and rising within a base: a new message gets
// max(record count, highest ID + 1), which is its record number until the
// base is first packed. The last-read index stores IDs, so newscan stays
// right across packs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/records.h"

// Base kinds.
constexpr std::uint8_t BASE_AREA = 0;
constexpr std::uint8_t BASE_EMAIL = 1;
constexpr std::uint8_t BASE_BULLETIN = 2;  // has no last-read index
constexpr std::uint8_t BASE_FEEDBACK = 3;

// The full names of a base's files. For kinds 1 to 3 the conference and area
// are ignored. ndx is empty for bulletins. lock is our own addition: whoever
// removes a base's files may remove it too.
struct MsgBaseFiles {
    std::string hdr;       // headers
    std::string txt;       // texts
    std::string ndx;       // last-read index
    std::string txt_temp;  // pack temporaries
    std::string hdr_temp;
    std::string lock;
};

// VALIDFILENAME of the first 10 characters of the area name: areas whose
// names agree there share their files.
std::string area_file_base(std::string_view area);
MsgBaseFiles msgbase_files(std::uint8_t kind, std::uint8_t conf, std::string_view area);

// Appends the message to both files, creating them when missing; ID and WHEN
// are set in the stored header (hdr is the caller's copy and stays as it was).
// Returns the new record number, -1 when the files cannot be written.
long APPENDMSG(std::uint8_t kind, MSGHDR hdr, const MSGTXT& txt, std::uint8_t conf, std::string_view area);

// Message k. Missing files, or no whole message k, show a red "... not found."
// line, pause two seconds and return false with hdr and txt untouched.
bool READMSG(std::uint8_t kind, MSGHDR& hdr, MSGTXT& txt, std::uint8_t conf, std::string_view area, long k);

// Writes over message k; false (nothing written) when the files are missing
// or hold no message k.
bool REWRITEMSG(std::uint8_t kind, const MSGHDR& hdr, const MSGTXT& txt, std::uint8_t conf,
                std::string_view area, long k);

// Messages of the base (whole header-and-text pairs), with or without the
// deleted ones; 0 when the text file is missing.
int COUNTMSGS(std::uint8_t kind, std::uint8_t conf, std::string_view area, bool include_deleted);

// Raises NUMREAD of message k (and NUMREPLY, with FORWD := k, for a reply);
// hdr receives the header as stored now. With update_index (never for
// bulletins) the current user's LASTMSG becomes the message's ID; a user
// missing from the index is added with -1. False when there is no header k.
bool MARKREAD(std::uint8_t kind, MSGHDR& hdr, std::uint8_t conf, std::string_view area, long k,
              bool update_index, bool is_reply);

// True when the message is new for the current user (LASTMSG < ID). Builds
// the index when missing and adds a user missing from it. Reads the index on
// every call: a pass over many messages takes last_read once instead.
bool ISNEWMSG(std::uint8_t kind, const MSGHDR& hdr, std::string_view area);

// The current user's LASTMSG in the base's index, with ISNEWMSG's side
// effects (index built, user added). A message is new when this is below its
// ID. Bulletins have no index: -1.
int last_read(std::uint8_t kind, std::string_view area);

// Rebuilds the index with one entry (LASTMSG -1) per user of the current users
// list, showing the user numbers as progress.
void MAKEINDEX(std::uint8_t kind, std::string_view area);

// Appends an entry (LASTMSG -1) for u, building the index first when missing.
void ADDTOINDEX(std::uint8_t kind, std::string_view area, const USERREC& u);

// Rewrites the base without its first skip messages and without the deleted
// ones. The new files replace the old ones atomically. False when the base is
// missing or the new files could not be written (the old ones then stay).
bool PACKBASE(std::uint8_t kind, std::uint8_t conf, std::string_view area, long skip);

// Headers of messages first .. first + n - 1 (n < 0: to the end), read in
// blocks; fewer when the base ends sooner.
std::vector<MSGHDR> read_headers(std::uint8_t kind, std::uint8_t conf, std::string_view area, long first = 0,
                                 long n = -1);
