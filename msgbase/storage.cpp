#include "msgbase/storage.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/cnfgrec.h"
#include "core/gensubs.h"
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

bool file_exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// One of a base's files as this process holds it, and what its name led to
// when it was last looked at.
template <class T>
class HeldFile {
public:
    // Under the base's lock: the file its name leads to now, open (read-write
    // when it can be; for_writing insists on it). The file held already when
    // the name still leads to it (one stat instead of an open), else the
    // name opened anew. False, with nothing held, when there is no such file.
    bool look(const std::string& path, bool for_writing)
    {
        if (f_.is_open() && path == path_ && (writable_ || !for_writing)) {
            struct stat st;
            if (stat(path.c_str(), &st) == 0 && st.st_dev == dev_ && st.st_ino == ino_) {
                size_ = st.st_size;
                return true;
            }
        }
        close();
        if (f_.open(path, OpenMode::ReadWrite))
            writable_ = true;
        else if (!for_writing && f_.open(path, OpenMode::Read))
            writable_ = false;
        else
            return false;
        struct stat st;
        if (fstat(f_.fd(), &st) != 0 || !S_ISREG(st.st_mode)) {
            close();
            return false;
        }
        path_ = path;
        dev_ = st.st_dev;
        ino_ = st.st_ino;
        size_ = st.st_size;
        return true;
    }
    void close()
    {
        f_.close();
        path_.clear();
    }
    bool is_open() const { return f_.is_open(); }
    // Whole records as the last look found them: nobody changes the size
    // while the lock is held, bar this process.
    long count() const { return static_cast<long>(size_ / static_cast<off_t>(sizeof(T))); }
    RecordFile<T>& file() { return f_; }

private:
    RecordFile<T> f_;
    std::string path_;
    dev_t dev_ = 0;
    ino_t ino_ = 0;
    off_t size_ = 0;
    bool writable_ = false;
};

}  // namespace

// A base's lock file and data files as one operation, or a reader's whole
// pass (KeepBaseOpen), holds them.
struct HeldBase {
    std::string lock_path;
    RecFile lock;  // the lock file, when it could be opened
    HeldFile<MSGHDR> hdr;
    HeldFile<MSGTXT> txt;
    HeldFile<LASTMSGREC> ndx;

    explicit HeldBase(const std::string& lock_file) : lock_path(lock_file) {}
    void close_data()
    {
        hdr.close();
        txt.close();
        ndx.close();
    }
    // Under the lock: both halves of the messages as they stand now.
    bool look_pair(const MsgBaseFiles& f, bool for_writing)
    {
        return hdr.look(f.hdr, for_writing) && txt.look(f.txt, for_writing);
    }
    // Only whole pairs count as messages: a text file shorter than the header
    // file (or the reverse, or a torn last record) hides what has no partner.
    long messages() const { return std::min(hdr.count(), txt.count()); }
};

namespace {

// The names of the base's files, made once for the base used last rather
// than for every operation (a reader asks for them a few times a message).
// Valid until the next call for another base.
const MsgBaseFiles& files_of(const MsgBase& base)
{
    static MsgBase last;
    static std::string last_dir;
    static MsgBaseFiles f;
    static bool made = false;
    const std::string_view dir = CNF ? CNF->MSGDIR.view() : std::string_view();
    if (!made || base.kind != last.kind || base.conf != last.conf || base.name != last.name || dir != last_dir) {
        f = base.files();
        last = base;
        last_dir = dir;
        made = true;
    }
    return f;
}

// The bases readers keep open now, innermost last.
std::vector<HeldBase*> kept_bases;

// The base's files kept by a reader's pass, or else temp, which the
// operation drops when it ends.
HeldBase& held_for(const MsgBaseFiles& f, HeldBase& temp)
{
    for (auto it = kept_bases.rbegin(); it != kept_bases.rend(); ++it)
        if ((*it)->lock_path == f.lock)
            return **it;
    return temp;
}

// The base lock, held for one whole operation: writers exclusive, readers
// shared. A lock file that cannot be made (a read-only message directory)
// leaves the operation unguarded rather than refused: the data files decide
// whether it can work at all. The lock file stays open with the base's other
// files while a reader keeps them; the lock itself is let go after every
// operation.
class BaseLock {
public:
    // needed: the files without which the operation finds no base; when one
    // is missing no lock file is made for it (missing() says so).
    BaseLock(HeldBase& b, bool exclusive, std::initializer_list<const std::string*> needed = {}) : b_(b)
    {
        if (b.lock.is_open()) {
            lock(exclusive);
            // A lock file held from an earlier operation must still be the
            // one its name leads to: a base erased and made anew has a new
            // one, and a lock on the old would keep nobody out.
            struct stat st;
            if (!held_ || (fstat(b.lock.fd(), &st) == 0 && st.st_nlink > 0))
                return;
            b.lock.close();
            b.close_data();
            held_ = false;
        }
        for (const std::string* name : needed)
            if (!file_exists(*name)) {
                missing_ = true;
                return;
            }
        if (!b.lock.open(b.lock_path, 1, OpenMode::Update) &&
            !(!exclusive && b.lock.open(b.lock_path, 1, OpenMode::Read)))
            return;
        lock(exclusive);
    }
    bool missing() const { return missing_; }
    ~BaseLock()
    {
        if (held_)
            b_.lock.unlock();
    }
    BaseLock(const BaseLock&) = delete;
    BaseLock& operator=(const BaseLock&) = delete;

    // Lets go and takes the lock exclusively (see LockFile::make_exclusive).
    void make_exclusive()
    {
        if (!b_.lock.is_open())
            return;
        b_.lock.unlock();
        lock(true);
    }

private:
    void lock(bool exclusive) { held_ = exclusive ? b_.lock.lock_exclusive() : b_.lock.lock_shared(); }

    HeldBase& b_;
    bool held_ = false;
    bool missing_ = false;
};

// A message's two halves opened by their names, for the pack and the append.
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
};

IndexReport index_report;

void (*pack_step_hook)(PackStep) = nullptr;

void pack_step(PackStep step)
{
    if (pack_step_hook)
        pack_step_hook(step);
}

// The highest ID the last-read index can hold.
constexpr std::int32_t max_index_id = std::numeric_limits<std::int16_t>::max();

// --- a pack's marker: what it still has to put in place ---

// The renames a marker may ask for, by extension: the text file (of any
// conference, or DAT), the header file and the index. Nothing else is ever
// renamed, whatever a marker file holds.
bool marker_pair_allowed(std::string_view from, std::string_view to)
{
    auto digits = [](std::string_view e) {
        return e.size() == 3 && std::all_of(e.begin(), e.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    return (from == "%%%" && (digits(to) || to == "DAT")) || (from == "!!!" && to == "HDR") ||
           (from == "###" && to == "NDX");
}

// The base's files without their extensions (MSGDIR + name).
std::string file_prefix(const MsgBaseFiles& f) { return f.hdr.substr(0, f.hdr.size() - 4); }

std::string extension(const std::string& path) { return path.substr(path.rfind('.') + 1); }

// Finishes a pack that died after its marker: every new file still beside
// its target is renamed over it, then the marker goes. The renames that were
// done already are not done again (their temporaries are gone). False when
// a rename fails: the marker stays and the base is not to be used.
bool finish_pack_locked(const MsgBaseFiles& f)
{
    std::string text;
    if (!read_whole_file(f.pack_marker, text))
        return !file_exists(f.pack_marker);
    const std::string prefix = file_prefix(f);
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t nl = text.find('\n', at);
        if (nl == std::string::npos)
            nl = text.size();
        std::string_view line = std::string_view(text).substr(at, nl - at);
        at = nl + 1;
        const std::size_t sp = line.find(' ');
        if (sp == std::string_view::npos || !marker_pair_allowed(line.substr(0, sp), line.substr(sp + 1)))
            continue;
        const std::string from = prefix + "." + std::string(line.substr(0, sp));
        const std::string to = prefix + "." + std::string(line.substr(sp + 1));
        struct stat st;
        if (lstat(from.c_str(), &st) == 0 && std::rename(from.c_str(), to.c_str()) != 0)
            return false;
    }
    return unlink(f.pack_marker.c_str()) == 0 || errno == ENOENT;
}

// Every operation calls this once it holds the base's lock: a pack that died
// half-way is finished first (under an exclusive lock, taken now when the
// operation only reads). False when the base cannot be brought to one
// whole state; the operation then works as if the base were missing.
bool base_ready(BaseLock& lock, const MsgBaseFiles& f, bool exclusive)
{
    if (!file_exists(f.pack_marker))
        return true;
    if (!exclusive) {
        lock.make_exclusive();
        if (!file_exists(f.pack_marker))
            return true;  // another node finished it meanwhile
    }
    return finish_pack_locked(f);
}

bool sync_and_close(RecFile& file)
{
    bool ok = file.is_open() && ::fsync(file.fd()) == 0;
    file.close();
    return ok;
}

// --- the last-read index; the caller holds the base lock ---

// The first entry for the handle: its record number (-1 when none), the
// entry itself into entry.
long find_entry(RecordFile<LASTMSGREC>& ndx, std::string_view handle, LASTMSGREC& entry)
{
    long found = -1;
    ndx.walk(
        [&](long n, const LASTMSGREC& e) {
            if (!MATCH(e.HANDLE.view(), handle))
                return false;
            entry = e;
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

// The caller's LASTMSG into last; false when the index is missing or lacks him.
bool lookup_locked(HeldBase& b, const MsgBaseFiles& f, std::string_view handle, int& last)
{
    LASTMSGREC e{};
    if (!b.ndx.look(f.ndx, false) || find_entry(b.ndx.file(), handle, e) < 0)
        return false;
    last = e.LASTMSG;
    return true;
}

// --- the pack; the caller holds the base lock exclusively, the base ready ---

// Each index entry moves to the new number of the last message it had read:
// the count of kept messages whose old ID it had reached, less one. An entry
// below -1 was written by a node that kept IDs above 32767 in 16 bits: it
// is taken back to what it meant.
void renumber_index(std::vector<LASTMSGREC>& entries, std::vector<std::int32_t> old_ids)
{
    std::sort(old_ids.begin(), old_ids.end());
    for (LASTMSGREC& e : entries) {
        if (e.LASTMSG == -1)
            continue;
        const long last = e.LASTMSG < -1 ? e.LASTMSG + 65536L : e.LASTMSG;
        const auto read = std::upper_bound(old_ids.begin(), old_ids.end(), last) - old_ids.begin();
        e.LASTMSG = static_cast<std::int16_t>(read - 1);
    }
}

bool write_records(const std::string& path, const void* recs, std::size_t recsize, std::size_t n)
{
    RecFile out(path, recsize, OpenMode::Create);
    const char* p = static_cast<const char*>(recs);
    for (std::size_t i = 0; i < n && out.is_open(); ++i)
        if (!out.write(p + i * recsize))
            return false;
    return sync_and_close(out);
}

bool pack_locked(const MsgBaseFiles& f, long skip, bool renumber_anyway)
{
    BaseFiles old;
    if (!old.open(f, OpenMode::Read))
        return false;
    RecordFile<MSGTXT> texts_out(f.txt_temp, OpenMode::Create);

    // Every header is kept unless skipped or deleted. A header past the end
    // of this conference's texts keeps an empty text (its own is in another
    // conference's file); texts past the last header pair with nothing and go.
    // Headers and texts are read here block by block side by side rather
    // than with RecordFile::walk, which walks one file: the pack needs header
    // k and text k together, and the text file may end before the headers.
    // The kept headers are written at the end, when it is known whether
    // their IDs are to be numbered anew.
    const long headers = old.hdr.count();
    const long texts = old.txt.count();
    bool ok = texts_out.is_open();
    std::vector<MSGHDR> kept;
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
            if (h.DELETED)
                continue;
            ok = texts_out.write(i < nt ? tbuf[static_cast<std::size_t>(i)] : empty_text);
            kept.push_back(h);
        }
    }
    old.hdr.close();
    old.txt.close();
    ok = sync_and_close(texts_out) && ok;

    // Near the limit of the index's 16 bits the messages are numbered from 0
    // again, and the index follows them.
    std::int32_t highest = -1;
    for (const MSGHDR& h : kept)
        highest = std::max(highest, std::int32_t{h.ID});
    const bool renumber = renumber_anyway || highest >= renumber_from;
    const bool new_index = renumber && !f.ndx.empty() && file_exists(f.ndx);
    if (ok && renumber) {
        std::vector<std::int32_t> old_ids;
        old_ids.reserve(kept.size());
        for (std::size_t i = 0; i < kept.size(); ++i) {
            old_ids.push_back(std::int32_t{kept[i].ID});
            kept[i].ID = static_cast<std::int32_t>(i);
        }
        if (new_index) {
            RecordFile<LASTMSGREC> ndx(f.ndx, OpenMode::Read);
            std::vector<LASTMSGREC> entries = ndx.read_all();
            ndx.close();
            renumber_index(entries, std::move(old_ids));
            ok = write_records(f.ndx_temp, entries.data(), sizeof(LASTMSGREC), entries.size());
        }
    }
    ok = ok && write_records(f.hdr_temp, kept.data(), sizeof(MSGHDR), kept.size());
    if (!ok) {
        for (const std::string* t : {&f.txt_temp, &f.hdr_temp, &f.ndx_temp})
            if (!t->empty())
                unlink(t->c_str());
        return false;
    }
    pack_step(PackStep::TempsWritten);

    // From the marker on, the pack is as good as done: whoever opens the base
    // next finishes what is left of the renames.
    std::string marker = "%%% " + extension(f.txt) + "\n!!! HDR\n";
    if (new_index)
        marker += "### NDX\n";
    if (!write_file_replacing(f.pack_marker, marker.data(), marker.size())) {
        for (const std::string* t : {&f.txt_temp, &f.hdr_temp, &f.ndx_temp})
            if (!t->empty())
                unlink(t->c_str());
        return false;
    }
    pack_step(PackStep::MarkerWritten);
    if (std::rename(f.txt_temp.c_str(), f.txt.c_str()) != 0)
        return false;
    pack_step(PackStep::TextsInPlace);
    if (std::rename(f.hdr_temp.c_str(), f.hdr.c_str()) != 0)
        return false;
    pack_step(PackStep::HeadersInPlace);
    if (new_index) {
        if (std::rename(f.ndx_temp.c_str(), f.ndx.c_str()) != 0)
            return false;
        pack_step(PackStep::IndexInPlace);
    }
    return unlink(f.pack_marker.c_str()) == 0;
}

}  // namespace

void set_index_report(const IndexReport& report) { index_report = report; }
void set_pack_step_hook(void (*hook)(PackStep)) { pack_step_hook = hook; }

bool same_message(const MSGHDR& a, const MSGHDR& b) { return a.ID == b.ID && a.WHEN == b.WHEN; }

MsgBaseFiles MsgBase::files() const
{
    const std::string dir = CNF ? host_path(CNF->MSGDIR.view()) : std::string();
    const std::string base = dir + name;
    MsgBaseFiles f;
    f.hdr = base + ".HDR";
    f.txt = base + (kind == MsgBaseKind::Area ? "." + PADRIGHT(std::to_string(conf), 3, '0') : ".DAT");
    if (has_index()) {
        f.ndx = base + ".NDX";
        f.ndx_temp = base + ".###";
    }
    f.txt_temp = base + ".%%%";
    f.hdr_temp = base + ".!!!";
    f.lock = base + ".LCK";
    f.pack_marker = base + ".PAK";
    return f;
}

long APPENDMSG(const MsgBase& base, MSGHDR hdr, const MSGTXT& txt)
{
    const MsgBaseFiles& f = files_of(base);
    HeldBase temp(f.lock);
    HeldBase& held = held_for(f, temp);
    BaseLock lock(held, true);
    if (!base_ready(lock, f, true))
        return -1;
    BaseFiles b;
    std::int32_t highest = -1;
    long headers = 0, texts = 0;
    auto look = [&] {
        if (!b.open(f, OpenMode::Update))
            return false;
        headers = b.hdr.count();
        texts = b.txt.count();
        // A new ID lies above every ID in the base, so that a last-read entry
        // (which keeps an ID) never hides a message posted after a pack.
        // Bases packed by older nodes may hold IDs out of order: the highest
        // is looked for, not taken from the last header.
        highest = -1;
        auto take_id = [&](long, const MSGHDR& h) { highest = std::max(highest, std::int32_t{h.ID}); };
        return b.hdr.walk(take_id, 0, headers, HDR_BLOCK);
    };
    if (!look())
        return -1;
    // The IDs this append gives out (the gap's and the message's) must fit
    // the index's 16 bits: otherwise the messages are numbered anew first.
    auto too_high = [&] {
        const long gap = std::max(0L, texts - headers);
        const long top = std::max<long>(std::max(headers, texts), static_cast<long>(highest) + 1 + gap);
        return top > max_index_id;
    };
    if (too_high()) {
        b.hdr.close();
        b.txt.close();
        if (!pack_locked(f, 0, true) || !look() || too_high())
            return -1;  // a base of 32,767 messages takes no more
    }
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
    const MsgBaseFiles& f = files_of(base);
    HeldBase temp(f.lock);
    HeldBase& held = held_for(f, temp);
    BaseLock lock(held, false, {&f.hdr, &f.txt});
    if (lock.missing() || !base_ready(lock, f, false) || !held.look_pair(f, false))
        return MsgRead::NoBase;
    // Read into our own buffers: the caller's keep the previous message
    // unless both halves of this one arrive whole. The text buffer is the
    // process's own, made once: a message text is 16 KB.
    static const std::unique_ptr<MSGTXT> t(new MSGTXT);
    MSGHDR h;
    if (k < 0 || k >= held.messages() || !held.hdr.file().read_at(k, h) || !held.txt.file().read_at(k, *t))
        return MsgRead::NoMessage;
    hdr = h;
    txt = *t;
    return MsgRead::Ok;
}

namespace {

// Writes header (and text, unless null) over message k when the record still
// holds the message hdr was read as.
MsgWrite rewrite(const MsgBase& base, const MSGHDR& hdr, const MSGTXT* txt, long k)
{
    const MsgBaseFiles& f = files_of(base);
    HeldBase temp(f.lock);
    HeldBase& held = held_for(f, temp);
    BaseLock lock(held, true);
    // Only over an existing pair: writing past the end would leave a gap of
    // zero records that read as messages.
    if (!base_ready(lock, f, true) || !held.look_pair(f, true) || k < 0 || k >= held.messages())
        return MsgWrite::Failed;
    MSGHDR there;
    if (!held.hdr.file().read_at(k, there))
        return MsgWrite::Failed;
    if (!same_message(there, hdr))
        return MsgWrite::Moved;
    if (txt && !held.txt.file().write_at(k, *txt))
        return MsgWrite::Failed;
    return held.hdr.file().write_at(k, hdr) ? MsgWrite::Ok : MsgWrite::Failed;
}

}  // namespace

MsgWrite REWRITEMSG(const MsgBase& base, const MSGHDR& hdr, const MSGTXT& txt, long k)
{
    return rewrite(base, hdr, &txt, k);
}

MsgWrite rewrite_header(const MsgBase& base, const MSGHDR& hdr, long k) { return rewrite(base, hdr, nullptr, k); }

int COUNTMSGS(const MsgBase& base, bool include_deleted)
{
    const MsgBaseFiles& f = files_of(base);
    HeldBase temp(f.lock);
    HeldBase& held = held_for(f, temp);
    BaseLock lock(held, false, {&f.txt});
    if (lock.missing() || !base_ready(lock, f, false) || !held.look_pair(f, false))
        return 0;
    const long n = held.messages();
    if (include_deleted)
        return static_cast<int>(n);
    int live = 0;
    held.hdr.file().walk([&](long, const MSGHDR& h) { live += h.DELETED ? 0 : 1; }, 0, n, HDR_BLOCK);
    return live;
}

MsgWrite MARKREAD(const MsgBase& base, MSGHDR& hdr, long k, bool update_index, bool is_reply)
{
    const MsgBaseFiles& f = files_of(base);
    HeldBase temp(f.lock);
    HeldBase& held = held_for(f, temp);
    BaseLock lock(held, true, {&f.hdr});
    if (lock.missing() || !base_ready(lock, f, true) || !held.hdr.look(f.hdr, true))
        return MsgWrite::Failed;
    MSGHDR h;
    RecordFile<MSGHDR>& hf = held.hdr.file();
    if (!hf.read_at(k, h))
        return MsgWrite::Failed;
    if (!same_message(h, hdr))
        return MsgWrite::Moved;
    ++h.NUMREAD;
    if (is_reply) {
        ++h.NUMREPLY;
        h.FORWD = static_cast<std::int32_t>(k);
    }
    if (!hf.write_at(k, h))
        return MsgWrite::Failed;
    hdr = h;
    if (!base.has_index() || !update_index)
        return MsgWrite::Ok;

    // The entry keeps the message's ID, not its record number: IDs survive a
    // pack and are what ISNEWMSG compares with. Appends and packs keep IDs
    // within 16 bits; one that is not (a damaged header) is kept to the
    // highest the entry holds rather than wrapped to a negative number.
    LASTMSGREC e{};
    const long at = held.ndx.look(f.ndx, true) ? find_entry(held.ndx.file(), user_record().HANDLE.view(), e) : -1;
    if (at >= 0) {
        e.LASTMSG = static_cast<std::int16_t>(std::clamp(std::int32_t{h.ID}, std::int32_t{-1}, max_index_id));
        held.ndx.file().write_at(at, e);
        return MsgWrite::Ok;
    }
    add_to_index_locked(f, user_record());
    return MsgWrite::Ok;
}

int last_read(const MsgBase& base)
{
    if (!base.has_index())
        return -1;
    const MsgBaseFiles& f = files_of(base);
    const std::string_view handle = user_record().HANDLE.view();
    int last = -1;
    HeldBase temp(f.lock);
    HeldBase& held = held_for(f, temp);
    BaseLock lock(held, false);
    if (!base_ready(lock, f, false))
        return -1;
    if (lookup_locked(held, f, handle, last))
        return last;
    // Building or extending the index writes it.
    lock.make_exclusive();
    if (!base_ready(lock, f, true))
        return -1;
    if (!file_exists(f.ndx))
        make_index_locked(f);
    if (lookup_locked(held, f, handle, last))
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
    const MsgBaseFiles& f = files_of(base);
    HeldBase temp(f.lock);
    HeldBase& held = held_for(f, temp);
    BaseLock lock(held, true);
    if (base_ready(lock, f, true))
        make_index_locked(f);
}

void ADDTOINDEX(const MsgBase& base, const USERREC& u)
{
    if (!base.has_index())
        return;
    const MsgBaseFiles& f = files_of(base);
    HeldBase temp(f.lock);
    HeldBase& held = held_for(f, temp);
    BaseLock lock(held, true);
    if (base_ready(lock, f, true))
        add_to_index_locked(f, u);
}

bool PACKBASE(const MsgBase& base, long skip)
{
    const MsgBaseFiles& f = files_of(base);
    HeldBase temp(f.lock);
    HeldBase& held = held_for(f, temp);
    BaseLock lock(held, true);
    // The files this pack replaces are not kept from disk a moment longer.
    held.close_data();
    return base_ready(lock, f, true) && pack_locked(f, skip, false);
}

void erase_base(const MsgBase& base)
{
    const MsgBaseFiles& f = files_of(base);
    // A reader keeping the base open lets go of its files: the next
    // operation finds the base gone.
    for (HeldBase* held : kept_bases)
        if (held->lock_path == f.lock) {
            held->close_data();
            held->lock.close();
        }
    for (const std::string* name :
         {&f.ndx, &f.hdr, &f.txt, &f.pack_marker, &f.txt_temp, &f.hdr_temp, &f.ndx_temp, &f.lock})
        if (!name->empty() && file_exists(*name))
            std::remove(name->c_str());
}

std::vector<MSGHDR> read_headers(const MsgBase& base, long first, long n)
{
    std::vector<MSGHDR> out;
    const MsgBaseFiles& f = files_of(base);
    HeldBase temp(f.lock);
    HeldBase& held = held_for(f, temp);
    if (first < 0)
        return out;
    BaseLock lock(held, false, {&f.txt});
    if (lock.missing() || !base_ready(lock, f, false) || !held.look_pair(f, false))
        return out;
    long last = held.messages();
    if (n >= 0)
        last = std::min(last, first + n);
    if (last <= first)
        return out;
    out.reserve(static_cast<std::size_t>(last - first));
    held.hdr.file().walk([&](long, const MSGHDR& h) { out.push_back(h); }, first, last, HDR_BLOCK);
    return out;
}

KeepBaseOpen::KeepBaseOpen(const MsgBase& base) : held_(std::make_unique<HeldBase>(base.files().lock))
{
    kept_bases.push_back(held_.get());
}

KeepBaseOpen::~KeepBaseOpen()
{
    kept_bases.erase(std::find(kept_bases.begin(), kept_bases.end(), held_.get()));
}
