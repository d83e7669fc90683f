#include "msgbase/storage.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/cnfgrec.h"
#include "core/gensubs.h"
#include "core/lockfile.h"
#include "core/recfile.h"
#include "core/vars.h"
#include "users/users.h"

namespace {

// Records moved per system call when a file is walked: about 86 KB of
// headers, 130 KB of texts and 57 KB of index entries. A base of 10,000
// messages is counted or scanned in some twenty reads.
constexpr long HDR_BLOCK = 512;
constexpr long TXT_BLOCK = 8;
constexpr long NDX_BLOCK = 2048;

// The base lock, held for one whole operation: writers exclusive, readers
// shared. A lock file that cannot be made (a read-only message directory)
// leaves the operation unguarded rather than refused: the data files decide
// whether it can work at all.
class BaseLock : public LockFile {
public:
    BaseLock(const std::string& path, bool exclusive)
        : LockFile(path, exclusive ? LockKind::Exclusive : LockKind::Shared, LockFailure::Proceed)
    {
    }
};

bool file_exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A message's two halves. Only whole pairs count as messages: a text file
// shorter than the header file (or the reverse, or a torn last record) hides
// what has no partner.
struct BaseFiles {
    RecordFile<MSGHDR> hdr;
    RecordFile<MSGTXT> txt;

    bool open(const MsgBaseFiles& f, OpenMode mode)
    {
        if (hdr.open(f.hdr, mode) && txt.open(f.txt, mode))
            return true;
        hdr.close();
        txt.close();
        return false;
    }
    long messages() const { return std::min(hdr.count(), txt.count()); }
};

IndexReport index_report;

// --- the last-read index; the caller holds the base lock ---

// The first entry for the handle: its record number (-1 when none) and,
// through last, its LASTMSG.
long find_entry(RecordFile<LASTMSGREC>& ndx, std::string_view handle, int& last)
{
    long found = -1;
    ndx.walk(
        [&](long n, const LASTMSGREC& e) {
            if (!MATCH(e.HANDLE.view(), handle))
                return false;
            last = e.LASTMSG;
            found = n;
            return true;
        },
        0, -1, NDX_BLOCK);
    return found;
}

void make_index_locked(const MsgBaseFiles& f)
{
    if (index_report.building)
        index_report.building(f.ndx);

    // Free slots of the list get an entry too: the index keeps one entry per
    // user number.
    std::vector<LASTMSGREC> entries;
    walk_handles(CURUFILE.view(), [&](long n, std::string_view handle) {
        if (index_report.entry)
            index_report.entry(n);
        LASTMSGREC e{};
        e.HANDLE = handle;
        e.LASTMSG = -1;
        entries.push_back(e);
    });
    // Written whole beside the old index and renamed over it: a node that
    // dies half-way leaves the old index, never half a new one.
    write_file_replacing(f.ndx, entries.data(), entries.size() * sizeof(LASTMSGREC));
    if (index_report.built)
        index_report.built();
}

void add_to_index_locked(const MsgBaseFiles& f, const USERREC& u)
{
    if (!file_exists(f.ndx))
        make_index_locked(f);
    if (index_report.user_added)
        index_report.user_added();
    LASTMSGREC e{};
    e.HANDLE = u.HANDLE.view();
    e.LASTMSG = -1;
    RecordFile<LASTMSGREC> ndx(f.ndx, OpenMode::Update);
    ndx.append(e);
}

// The caller's entry, or -1 when the index is missing or lacks him.
bool lookup_locked(const MsgBaseFiles& f, std::string_view handle, int& last)
{
    RecordFile<LASTMSGREC> ndx(f.ndx, OpenMode::Read);
    return ndx.is_open() && find_entry(ndx, handle, last) >= 0;
}

}  // namespace

void set_index_report(const IndexReport& report) { index_report = report; }

MsgBaseFiles MsgBase::files() const
{
    const std::string dir = CNF ? host_path(CNF->MSGDIR.view()) : std::string();
    const std::string base = dir + name;
    MsgBaseFiles f;
    f.hdr = base + ".HDR";
    f.txt = base + (kind == MsgBaseKind::Area ? "." + PADRIGHT(std::to_string(conf), 3, '0') : ".DAT");
    if (has_index())
        f.ndx = base + ".NDX";
    f.txt_temp = base + ".%%%";
    f.hdr_temp = base + ".!!!";
    f.lock = base + ".LCK";
    return f;
}

long APPENDMSG(const MsgBase& base, MSGHDR hdr, const MSGTXT& txt)
{
    const MsgBaseFiles f = base.files();
    BaseLock lock(f.lock, true);
    BaseFiles b;
    if (!b.open(f, OpenMode::Update))
        return -1;

    long headers = b.hdr.count();
    long texts = b.txt.count();
    // A new ID lies above every ID in the base, so that a last-read entry
    // (which keeps an ID) never hides a message posted after a pack. Bases
    // packed by older nodes may hold IDs out of order: the highest is looked
    // for, not taken from the last header.
    std::int32_t highest = -1;
    auto take_id = [&](long, const MSGHDR& h) { highest = std::max(highest, std::int32_t{h.ID}); };
    if (!b.hdr.walk(take_id, 0, headers, HDR_BLOCK))
        return -1;
    auto next_id = [&](long recno) {
        return static_cast<std::int32_t>(std::max<long>(recno, static_cast<long>(highest) + 1));
    };

    // Files of unequal length are evened out by padding the shorter one,
    // never by cutting the longer: the header file is shared by the areas of
    // one name in every conference, so headers past this conference's texts
    // are other conferences' messages. Missing texts become empty ones; a
    // text without a header (a node stopped between its two writes) gets a
    // deleted empty header, which the next pack removes. Writing at count()
    // also overwrites a torn last record.
    const MSGTXT empty_text{};
    for (; texts < headers; ++texts)
        if (!b.txt.write_at(texts, empty_text))
            return -1;
    for (; headers < texts; ++headers) {
        MSGHDR pad{};
        pad.DELETED = true;
        pad.WHEN = NOW();
        pad.ID = next_id(headers);
        highest = pad.ID;
        if (!b.hdr.write_at(headers, pad))
            return -1;
    }

    // The text goes first: should the header write fail, the text is
    // unpaired and the next append pads it as above.
    const long k = headers;
    hdr.ID = next_id(k);
    if (!b.txt.write_at(k, txt))
        return -1;
    hdr.WHEN = NOW();
    if (!b.hdr.write_at(k, hdr))
        return -1;
    return k;
}

MsgRead READMSG(const MsgBase& base, MSGHDR& hdr, MSGTXT& txt, long k)
{
    const MsgBaseFiles f = base.files();
    if (!file_exists(f.hdr) || !file_exists(f.txt))
        return MsgRead::NoBase;
    BaseLock lock(f.lock, false);
    BaseFiles b;
    if (!b.open(f, OpenMode::Read))
        return MsgRead::NoBase;
    // Read into our own buffers: the caller's keep the previous message
    // unless both halves of this one arrive whole.
    MSGHDR h;
    auto t = std::make_unique<MSGTXT>();
    if (k < 0 || k >= b.messages() || !b.hdr.read_at(k, h) || !b.txt.read_at(k, *t))
        return MsgRead::NoMessage;
    hdr = h;
    txt = *t;
    return MsgRead::Ok;
}

bool REWRITEMSG(const MsgBase& base, const MSGHDR& hdr, const MSGTXT& txt, long k)
{
    const MsgBaseFiles f = base.files();
    BaseLock lock(f.lock, true);
    BaseFiles b;
    // Only over an existing pair: writing past the end would leave a gap of
    // zero records that read as messages.
    if (!b.open(f, OpenMode::ReadWrite) || k < 0 || k >= b.messages())
        return false;
    return b.txt.write_at(k, txt) && b.hdr.write_at(k, hdr);
}

int COUNTMSGS(const MsgBase& base, bool include_deleted)
{
    const MsgBaseFiles f = base.files();
    if (!file_exists(f.txt))
        return 0;
    BaseLock lock(f.lock, false);
    BaseFiles b;
    if (!b.open(f, OpenMode::Read))
        return 0;
    const long n = b.messages();
    if (include_deleted)
        return static_cast<int>(n);
    int live = 0;
    b.hdr.walk([&](long, const MSGHDR& h) { live += h.DELETED ? 0 : 1; }, 0, n, HDR_BLOCK);
    return live;
}

bool MARKREAD(const MsgBase& base, MSGHDR& hdr, long k, bool update_index, bool is_reply)
{
    const MsgBaseFiles f = base.files();
    if (!file_exists(f.hdr))
        return false;
    BaseLock lock(f.lock, true);
    MSGHDR h;
    {
        RecordFile<MSGHDR> hf(f.hdr, OpenMode::ReadWrite);
        if (!hf.is_open() || !hf.read_at(k, h))
            return false;
        ++h.NUMREAD;
        if (is_reply) {
            ++h.NUMREPLY;
            h.FORWD = static_cast<std::int32_t>(k);
        }
        if (!hf.write_at(k, h))
            return false;
    }
    hdr = h;
    if (!base.has_index() || !update_index)
        return true;

    // The entry keeps the message's ID, not its record number: IDs survive a
    // pack and are what ISNEWMSG compares with.
    int last = -1;
    RecordFile<LASTMSGREC> ndx(f.ndx, OpenMode::ReadWrite);
    long at = ndx.is_open() ? find_entry(ndx, user_record().HANDLE.view(), last) : -1;
    if (at >= 0) {
        LASTMSGREC e{};
        if (ndx.read_at(at, e)) {
            e.LASTMSG = static_cast<std::int16_t>(h.ID);
            ndx.write_at(at, e);
        }
        return true;
    }
    ndx.close();
    add_to_index_locked(f, user_record());
    return true;
}

int last_read(const MsgBase& base)
{
    if (!base.has_index())
        return -1;
    const MsgBaseFiles f = base.files();
    const std::string_view handle = user_record().HANDLE.view();
    int last = -1;
    BaseLock lock(f.lock, false);
    if (lookup_locked(f, handle, last))
        return last;
    // Building or extending the index writes it.
    lock.make_exclusive();
    if (!file_exists(f.ndx))
        make_index_locked(f);
    if (lookup_locked(f, handle, last))
        return last;
    add_to_index_locked(f, user_record());
    return -1;
}

bool ISNEWMSG(const MsgBase& base, const MSGHDR& hdr)
{
    return last_read(base) < hdr.ID;
}

void MAKEINDEX(const MsgBase& base)
{
    if (!base.has_index())
        return;
    const MsgBaseFiles f = base.files();
    BaseLock lock(f.lock, true);
    make_index_locked(f);
}

void ADDTOINDEX(const MsgBase& base, const USERREC& u)
{
    if (!base.has_index())
        return;
    const MsgBaseFiles f = base.files();
    BaseLock lock(f.lock, true);
    add_to_index_locked(f, u);
}

bool PACKBASE(const MsgBase& base, long skip)
{
    const MsgBaseFiles f = base.files();
    BaseLock lock(f.lock, true);
    BaseFiles old;
    if (!old.open(f, OpenMode::Read))
        return false;
    BaseFiles packed;
    packed.hdr.open(f.hdr_temp, OpenMode::Create);
    packed.txt.open(f.txt_temp, OpenMode::Create);

    // Every header is kept unless skipped or deleted. A header past the end
    // of this conference's texts keeps an empty text (its own is in another
    // conference's file); texts past the last header pair with nothing and go.
    // Headers and texts are read here block by block side by side rather
    // than with RecordFile::walk, which walks one file: the pack needs header
    // k and text k together, and the text file may end before the headers.
    const long headers = old.hdr.count();
    const long texts = old.txt.count();
    bool ok = packed.hdr.is_open() && packed.txt.is_open();
    std::vector<MSGHDR> hbuf(static_cast<std::size_t>(TXT_BLOCK));
    std::vector<MSGTXT> tbuf(static_cast<std::size_t>(TXT_BLOCK));
    const MSGTXT empty_text{};
    for (long start = std::max(skip, 0L); ok && start < headers; start += TXT_BLOCK) {
        const long nh = std::min(TXT_BLOCK, headers - start);
        const long nt = std::clamp(texts - start, 0L, nh);
        ok = old.hdr.seek(start) && old.hdr.read_many(hbuf.data(), nh) == nh &&
             (nt == 0 || (old.txt.seek(start) && old.txt.read_many(tbuf.data(), nt) == nt));
        for (long i = 0; ok && i < nh; ++i) {
            const MSGHDR& h = hbuf[static_cast<std::size_t>(i)];
            if (!h.DELETED)
                ok = packed.txt.write(i < nt ? tbuf[static_cast<std::size_t>(i)] : empty_text) &&
                     packed.hdr.write(h);
        }
    }
    packed.hdr.close();
    packed.txt.close();
    old.hdr.close();
    old.txt.close();

    // rename replaces each file in one step, so a node that opens a file
    // finds the old one or the new one, never none; the lock keeps every
    // node from seeing the new texts with the old headers in between.
    if (ok && std::rename(f.txt_temp.c_str(), f.txt.c_str()) == 0 &&
        std::rename(f.hdr_temp.c_str(), f.hdr.c_str()) == 0)
        return true;
    unlink(f.txt_temp.c_str());
    unlink(f.hdr_temp.c_str());
    return false;
}

void erase_base(const MsgBase& base)
{
    const MsgBaseFiles f = base.files();
    for (const std::string* name : {&f.ndx, &f.hdr, &f.txt, &f.lock})
        if (!name->empty() && file_exists(*name))
            std::remove(name->c_str());
}

std::vector<MSGHDR> read_headers(const MsgBase& base, long first, long n)
{
    std::vector<MSGHDR> out;
    const MsgBaseFiles f = base.files();
    if (first < 0 || !file_exists(f.txt))
        return out;
    BaseLock lock(f.lock, false);
    BaseFiles b;
    if (!b.open(f, OpenMode::Read))
        return out;
    long last = b.messages();
    if (n >= 0)
        last = std::min(last, first + n);
    if (last <= first)
        return out;
    out.reserve(static_cast<std::size_t>(last - first));
    b.hdr.walk([&](long, const MSGHDR& h) { out.push_back(h); }, first, last, HDR_BLOCK);
    return out;
}
