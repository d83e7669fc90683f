// Message base storage: area messages, e-mail, bulletins and feedback. Each
// base is a header file and a text file that grow in step (header k and text
// k are message k) and, except for bulletins, a last-read index with one
// LASTMSGREC per user. Every operation opens what it needs and closes it
// before returning, unless a reader keeps the base's files open for its pass
// (KeepBaseOpen).
//
// Storage shows nothing: it returns what happened, and reports the work on
// an index to whoever asked to hear of it (the screens, base_screens.h).
//
// Several nodes share the bases. Each base has a lock file beside its header
// file (base + ".LCK" in MSGDIR) that is never replaced: writers take it
// exclusively, readers shared. The data files themselves cannot carry the
// lock because a pack replaces them with new files.
//
// Message IDs are unique and rising within a base: a new message gets
// max(record count, highest ID + 1), which is its record number until the
// base is first packed. The last-read index stores IDs, so newscan stays
// right across packs. The index keeps them in 16 bits: when the IDs near
// that limit a pack numbers the messages from 0 again and moves every
// index entry with them (see PACKBASE).
//
// A pack replaces two or three files. It writes the new ones beside the old,
// then a marker file (base + ".PAK") that names them, then renames them into
// place and removes the marker. Whoever takes the base's lock next and finds
// a marker finishes the renames first, so every opening of a base finds the
// old files or the new ones, whatever instant a pack died at.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/records.h"
#include "msgbase/area_record.h"

// The kinds of base; the numbers are those the board has always used for them.
enum class MsgBaseKind : std::uint8_t { Area = 0, Email = 1, Bulletin = 2, Feedback = 3 };

// The full names of a base's files. ndx is empty for bulletins. lock is our
// own addition: whoever removes a base's files may remove it too.
struct MsgBaseFiles {
    std::string hdr;       // headers
    std::string txt;       // texts
    std::string ndx;       // last-read index
    std::string txt_temp;  // pack temporaries
    std::string hdr_temp;
    std::string lock;
    // Our own additions: the index written by a pack that renumbers, and the
    // marker of a pack whose new files are complete but not all in place.
    std::string ndx_temp;
    std::string pack_marker;
};

// One message base: its kind and the name its files carry before their
// extensions; an area's text file also carries the conference number.
struct MsgBase {
    MsgBaseKind kind = MsgBaseKind::Area;
    std::uint8_t conf = 0;  // areas only
    std::string name;

    static MsgBase area(const BOARDREC& a, std::uint8_t conf) { return {MsgBaseKind::Area, conf, area_file_base(a)}; }
    // The area of that name (the current area's CURMSGAREANAME, say).
    static MsgBase area(std::string_view area_name, std::uint8_t conf)
    {
        return {MsgBaseKind::Area, conf, area_file_base(area_name)};
    }
    static MsgBase email() { return {MsgBaseKind::Email, 0, "EMAIL"}; }
    static MsgBase bulletins() { return {MsgBaseKind::Bulletin, 0, "BULLET"}; }
    static MsgBase feedback() { return {MsgBaseKind::Feedback, 0, "FEEDBACK"}; }

    // Bulletins keep no last-read index.
    bool has_index() const { return kind != MsgBaseKind::Bulletin; }
    // The files in MSGDIR.
    MsgBaseFiles files() const;
};

// The base's files stay open from here to the end of the scope, for a reader
// that goes through the base message by message. Each operation still takes
// the base's lock, finishes a pack it finds half-done, and looks under the
// lock whether each name still leads to the file held: one that another
// node replaced meanwhile (a pack, a new index) is opened anew, one that is
// gone makes the operation find no base. Only an unchanged file is used
// again, so an operation sees exactly what it would have seen opening the
// base itself. Files replaced under the names stay on disk while held, until
// the next operation or the end of the scope.
struct HeldBase;
class KeepBaseOpen {
public:
    explicit KeepBaseOpen(const MsgBase& base);
    ~KeepBaseOpen();
    KeepBaseOpen(const KeepBaseOpen&) = delete;
    KeepBaseOpen& operator=(const KeepBaseOpen&) = delete;

private:
    std::unique_ptr<HeldBase> held_;
};

// Appends the message to both files, creating them when missing; ID and WHEN
// are set in the stored header (hdr is the caller's copy and stays as it was).
// Returns the new record number, -1 when the files cannot be written.
long APPENDMSG(const MsgBase& base, MSGHDR hdr, const MSGTXT& txt);

enum class MsgRead : std::uint8_t {
    Ok,
    NoBase,     // the header file or the text file is missing
    NoMessage,  // the base holds no whole message k
};
// Message k into hdr and txt; unless Ok they stay as they were.
MsgRead READMSG(const MsgBase& base, MSGHDR& hdr, MSGTXT& txt, long k);

// What became of a rewrite of a message by its record number.
enum class MsgWrite : std::uint8_t {
    Ok,
    Moved,   // record k holds another message now (a pack on another node)
    Failed,  // the files are missing, hold no message k, or cannot be written
};
// The message a record holds is known by its ID and its posting time, which
// no rewrite changes (an ID alone may come again after the IDs were
// numbered anew).
bool same_message(const MSGHDR& a, const MSGHDR& b);

// Writes over message k when record k still holds the message hdr was read
// as (same_message); otherwise nothing is written.
MsgWrite REWRITEMSG(const MsgBase& base, const MSGHDR& hdr, const MSGTXT& txt, long k);
// The same for the header alone (a deletion): the text stays as it is.
MsgWrite rewrite_header(const MsgBase& base, const MSGHDR& hdr, long k);

// Messages of the base (whole header-and-text pairs), with or without the
// deleted ones; 0 when the text file is missing.
int COUNTMSGS(const MsgBase& base, bool include_deleted);

// Raises NUMREAD of message k (and NUMREPLY, with FORWD := k, for a reply)
// when record k still holds the message hdr was read as; hdr then receives
// the header as stored now. With update_index (never for bulletins) the
// current user's LASTMSG becomes the message's ID; a user missing from the
// index is added with -1.
MsgWrite MARKREAD(const MsgBase& base, MSGHDR& hdr, long k, bool update_index, bool is_reply);

// True when the message is new for the current user (LASTMSG < ID). Builds
// the index when missing and adds a user missing from it. Reads the index on
// every call: a pass over many messages takes last_read once instead.
bool ISNEWMSG(const MsgBase& base, const MSGHDR& hdr);

// The current user's LASTMSG in the base's index, with ISNEWMSG's side
// effects (index built, user added). A message is new when this is below its
// ID. Bulletins have no index: -1.
int last_read(const MsgBase& base);

// Rebuilds the index with one entry (LASTMSG -1) per user of the current users
// list, reporting each user number as progress.
void MAKEINDEX(const MsgBase& base);

// What storage reports while it builds an index (MAKEINDEX, or ISNEWMSG,
// MARKREAD and ADDTOINDEX on a base without one) or adds a user to it. Any
// of the calls may be left out; with none set the work is silent.
struct IndexReport {
    void (*building)(const std::string& index_file) = nullptr;  // before the first entry
    void (*entry)(long user_number) = nullptr;                   // as each user's entry is made
    void (*built)() = nullptr;                                   // the index is written
    void (*user_added)() = nullptr;                              // one user's entry appended
};
// For the whole process, from module start.
void set_index_report(const IndexReport& report);

// Appends an entry (LASTMSG -1) for u, building the index first when missing.
void ADDTOINDEX(const MsgBase& base, const USERREC& u);

// Rewrites the base without its first skip messages and without the deleted
// ones. The new files replace the old ones as one step (the marker above).
// When the highest ID kept is near the 16-bit limit of LASTMSG
// (renumber_from), the messages are numbered from 0 again and each index
// entry moves to the new number of the last message it had read. False
// when the base is missing or the new files could not be written (the old
// ones then stay) or could not all be put in place (the next opening of
// the base finishes that).
bool PACKBASE(const MsgBase& base, long skip);
// The highest ID a pack keeps as it is; from here on it numbers anew.
inline constexpr std::int32_t renumber_from = 30000;

// The steps of a pack, for tests that stop a pack at each one as a killed
// node would: the hook runs at each step, under the base's lock.
enum class PackStep : std::uint8_t {
    TempsWritten,  // the new files are complete beside the old ones
    MarkerWritten,
    TextsInPlace,
    HeadersInPlace,
    IndexInPlace,  // a renumbering pack only
};
void set_pack_step_hook(void (*hook)(PackStep));

// Erases the base's files that exist: index, header file, text file (of its
// conference) and lock file. For an area that is deleted.
void erase_base(const MsgBase& base);

// Headers of messages first .. first + n - 1 (n < 0: to the end), read in
// blocks; fewer when the base ends sooner.
std::vector<MSGHDR> read_headers(const MsgBase& base, long first = 0, long n = -1);
