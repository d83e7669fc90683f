#include "users/users.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "core/cnfgrec.h"
#include "core/gensubs.h"
#include "core/recfile.h"
#include "core/startup.h"
#include "core/vars.h"
#include "term/pipes.h"

namespace {

// One record of the index: the handle of the list record with the same number.
using HANDLEREC = CStr<25>;
static_assert(sizeof(HANDLEREC) == 26);

// Records moved per system call when the list or the index is read whole:
// 64 users are 110 KB, 4096 handles 104 KB. Large enough that rebuilding the
// index of a big board costs about what reading the list once does, small
// enough to stay in the heap rather than cost fresh pages on every call.
constexpr long LIST_BLOCK = 64;
constexpr long INDEX_BLOCK = 4096;

// The two files of one users list. The module keeps one pair open between
// OPENUSERS and CLOSEUSERS; add_new_user and REBUILDINDEX use their own so
// that they never disturb a list another routine has open.
//
// Locking: every writer takes the fcntl lock of the .lst around the list
// write and the index write together, so the two files never disagree and
// two nodes never take the same free slot. fcntl locks belong to the process
// and go away when any descriptor of the file is closed; each routine here
// therefore takes and drops its lock before returning and never calls
// another locking routine while it holds one.
struct UserList {
    RecordFile<USERREC> lst;
    RecordFile<HANDLEREC> ndx;

    bool is_open() const { return lst.is_open() && ndx.is_open(); }
    void close()
    {
        ndx.close();
        lst.close();
    }
};

UserList open_list;

// The logged-in caller's list; empty while nobody is logged in.
std::string session_list;

std::string list_path(std::string_view listname, const char* ext)
{
    return host_path(CNF->DATADIR.view()) + std::string(listname) + ext;
}

bool open_pair(UserList& l, std::string_view listname)
{
    l.close();
    if (!CNF)
        return false;
    if (!l.lst.open(list_path(listname, ".lst"), OpenMode::ReadWrite) ||
        !l.ndx.open(list_path(listname, ".ndx"), OpenMode::ReadWrite)) {
        l.close();
        return false;
    }
    return true;
}

// The index record numbers from `from` onward whose handle equals `handle`
// under MATCH; calls found(n) for each until it returns true. The index is
// walked in blocks: a board of thousands of users must not cost one system
// call per handle on every login.
template <class F>
int scan_index(UserList& l, long from, F&& found)
{
    if (!l.ndx.is_open())
        return -1;
    int hit = -1;
    l.ndx.walk(
        [&](long n, const HANDLEREC& h) {
            if (!found(n, h))
                return false;
            hit = static_cast<int>(n);
            return true;
        },
        from, -1, INDEX_BLOCK);
    return hit;
}

int find_handle(UserList& l, long from, std::string_view handle)
{
    return scan_index(l, from, [&](long, const HANDLEREC& h) { return MATCH(h.view(), handle); });
}

// The lowest number above 0 whose record is free, else the append position.
// The index names the candidates; the list record itself has the last word,
// so an index left behind by a node that died between its two writes never
// hands out a slot that holds a user.
int free_slot(UserList& l)
{
    long users = l.lst.count();
    long limit = std::min(users, l.ndx.count());
    int n = scan_index(l, 1, [&](long k, const HANDLEREC& h) {
        if (k >= limit || !h.empty())
            return false;
        USERREC u;
        return l.lst.read_at(k, u) && u.HANDLE.empty();
    });
    return n > 0 ? n : static_cast<int>(users);
}

// The list record and its index record; the caller holds the lock.
void write_pair(UserList& l, const USERREC& u, long n)
{
    if (l.lst.write_at(n, u))
        l.ndx.write_at(n, u.HANDLE);
}

// Takes the lowest free slot for u; the caller holds the exclusive lock.
// A list without its signature record gets no users: number 0 is never one.
int add_locked(UserList& l, const USERREC& u)
{
    if (l.lst.count() < 1)
        return -1;
    int n = free_slot(l);
    write_pair(l, u, n);
    return n;
}

// The record RESETUSER leaves in UREC.
void reset_record(USERREC& u)
{
    std::memset(&u, 0, sizeof u);
    u.LVL = 0;
    u.XLVL = 0;
    u.PASSWORD[0].clear();
    u.TIMELEFT = -1;
    u.REGULARCOLOR = 7;
    u.STATCOLOR = 11;
    u.INPUTCOLOR = 3;
    u.CMDCOLOR = 15;
    u.MISCCOLOR = 8;
    u.INSIDECOLOR = 9;
    u.BOXCOLOR = 8;
}

// Record 0 marks the file as ours. The marker in PASSWORD[1] is read by
// nothing; it holds a zero byte and control bytes so that no typed password
// can ever equal it.
constexpr char SIGNATURE_MARKER[10] = {'\x00', '\x1b', 'C', 'o', 'r', 'v', '\x7f', '\xc5', '\x1a', '\xff'};

USERREC signature_record()
{
    USERREC u;
    reset_record(u);
    u.USERVERSION = 65;
    u.HANDLE = "!Corvantis:PRO!";
    u.REALNAME = "Ver:1.00x";
    u.PASSWORD[0] = std::string_view(SIGNATURE_MARKER, sizeof SIGNATURE_MARKER);
    u.PASSWORD[1] = DATESTR(NOW());
    u.PASSWORD[2].clear();
    u.LVL = -1;
    u.XLVL = -1;
    return u;
}

// The SysOp's account. Its password is the board's SysOp password from the
// configuration, so that no board starts with a password everybody knows.
USERREC first_user()
{
    USERREC u;
    reset_record(u);
    u.HANDLE = "SysOp";
    u.REALNAME = "SysOp";
    u.PASSWORD[0] = CNF->SYSOPPW.view();  // cut to 10
    std::string note = "Sys: " + CNF->FULLSYSNAME.str();
    u.SYSOPNOTE = note;
    u.USERNOTE = note;
    u.PHONE[0] = "6766464925";
    u.LVL = static_cast<std::int16_t>(CNF->SYSOPLVL + 1);
    u.XLVL = u.LVL;
    u.TIMELEFT = 100;
    u.TIMELIMIT = 100;
    u.ACCESSFLAGS = "ABCDEFGHIJKLMNOPQRSTUVWXY";
    set_new_user_colours(u);
    set_new_user_file_columns(u);
    u.MSGHEADER = 1;
    return u;
}

}  // namespace

void set_new_user_colours(USERREC& u)
{
    u.REGULARCOLOR = 7;
    u.PROMPTCOLOR = 9;
    u.STATCOLOR = 11;
    u.INPUTCOLOR = 3;
    u.CMDCOLOR = 15;
    u.MISCCOLOR = 8;
    u.INSIDECOLOR = 9;
    u.BOXCOLOR = 8;
}

void set_new_user_file_columns(USERREC& u)
{
    // Columns 1, 2, 6 and 7 (file name, size, upload date, description):
    // 68 of the 78 characters the preferences allow.
    for (int k : {0, 1, 5, 6})
        u.FILELIST[k] = true;
}

void init_users()
{
    register_pipe_code('N', 'U', pipeset::Full | pipeset::Second | pipeset::File,
                       [] { return std::to_string(users_in_list(CURUFILE.view())); });
}

bool users_list_exists(std::string_view listname) { return CNF && EXIST(list_path(listname, ".lst")); }

long users_in_list(std::string_view listname)
{
    if (!CNF)
        return -1;
    RecordFile<USERREC> f(list_path(listname, ".lst"), OpenMode::Read);
    return f.is_open() ? f.count() - 1 : -1;
}

void walk_handles(std::string_view listname, const std::function<void(long, std::string_view)>& fn)
{
    if (!CNF)
        return;
    RecordFile<USERREC> lst(list_path(listname, ".lst"), OpenMode::Read);
    if (!lst.is_open())
        return;
    lst.lock_shared();
    lst.walk([&](long n, const USERREC& u) { fn(n, u.HANDLE.view()); }, 1, -1, LIST_BLOCK);
    lst.unlock();
}

void set_logged_in(std::string_view listname) { session_list = listname.empty() ? "users" : std::string(listname); }

bool caller_logged_in() { return !session_list.empty() && UNUM > 0; }

std::string_view logged_in_list() { return caller_logged_in() ? std::string_view(session_list) : std::string_view(); }

void RESETUSER()
{
    session_list.clear();
    UNUM = -1;
    if (UREC)
        reset_record(*UREC);
}

bool OPENUSERS(std::string_view listname) { return open_pair(open_list, listname); }

void CLOSEUSERS() { open_list.close(); }

void INITUSERLIST(std::string_view listname)
{
    if (!CNF)
        return;
    {
        // Opened without truncating and filled under the lock only while
        // still empty: two nodes starting at once on a new board must not
        // both write (or one wipe what the other added).
        // The list holds every caller's password: its owner's alone.
        RecordFile<USERREC> lst(list_path(listname, ".lst"), OpenMode::Update, Perms::OwnerOnly);
        if (!lst.is_open())
            return;
        lst.lock_exclusive();
        if (lst.count() == 0) {
            // The records are built aside: the session's UREC and UNUM (a -U
            // number read before start-up) stay as they are.
            if (lst.write_at(0, signature_record()))
                lst.write(first_user());
        }
        lst.unlock();
    }
    REBUILDINDEX(listname);
}

void REBUILDINDEX(std::string_view listname)
{
    if (!CNF)
        return;
    RecordFile<USERREC> lst(list_path(listname, ".lst"), OpenMode::Read);
    if (!lst.is_open())
        return;
    // Held until the index is written, so that no user added meanwhile is
    // missing from the index we write. Other nodes rebuilding at the same
    // moment write the same bytes.
    lst.lock_shared();
    std::string image;
    image.reserve(static_cast<std::size_t>(lst.count()) * sizeof(HANDLEREC));
    lst.walk([&](long, const USERREC& u) { image.append(reinterpret_cast<const char*>(&u.HANDLE), sizeof(HANDLEREC)); },
             0, -1, LIST_BLOCK);
    std::string ndxpath = list_path(listname, ".ndx");
    // The whole index goes out in one write: the file is opened with the
    // image as its one record. It is overwritten in place, never truncated
    // first, so a node looking a handle up meanwhile never finds it empty;
    // the cut afterwards drops only what lies beyond the list's records.
    if (!image.empty()) {
        RecFile whole(ndxpath, image.size(), OpenMode::Update);
        if (whole.is_open())
            whole.write(image.data());
    }
    RecordFile<HANDLEREC> ndx(ndxpath, OpenMode::Update);
    if (ndx.is_open())
        ndx.truncate(static_cast<long>(image.size() / sizeof(HANDLEREC)));
    lst.unlock();
}

void SEEKUSER(int n)
{
    if (n > 0 && n <= open_list.lst.count())
        open_list.lst.seek(n);
}

int READUSER(USERREC& u)
{
    RecordFile<USERREC>& lst = open_list.lst;
    if (!lst.is_open())
        return -1;
    long n = lst.pos();
    // Shared: a save on another node is seen whole or not at all.
    lst.lock_shared();
    bool ok = lst.read(u);
    lst.unlock();
    if (!ok)
        return -1;  // no whole record there (past the end): u is untouched
    return static_cast<int>(n);
}

void WRITEUSERAT(const USERREC& u, int n)
{
    if (!open_list.is_open())
        return;
    // Without the lock a save from another node could land between our two
    // writes and leave the list and the index disagreeing. A file system
    // without locks still gets the writes.
    open_list.lst.lock_exclusive();
    if (n > 0 && n <= open_list.lst.count())
        write_pair(open_list, u, n);
    open_list.lst.unlock();
}

void SAVEUSER(const USERREC& u)
{
    if (!caller_logged_in())
        return;
    UserList l;
    if (!open_pair(l, session_list))
        return;
    l.lst.lock_exclusive();
    if (UNUM < l.lst.count())
        write_pair(l, u, UNUM);
    l.lst.unlock();
}

int FINDUSER(std::string_view handle)
{
    if (handle.empty())
        return -1;
    return find_handle(open_list, 1, handle);
}

bool HANDLEEXISTS(std::string_view handle) { return find_handle(open_list, 0, handle) >= 0; }

bool VALIDHANDLE(std::string_view handle)
{
    static constexpr std::string_view punctuation = "!#$%&()*+=@^\"./:;<>?[]`{}~";
    return std::any_of(handle.begin(), handle.end(),
                       [](char c) { return punctuation.find(c) == std::string_view::npos; });
}

int FREESLOT()
{
    if (!open_list.is_open())
        return 0;
    return free_slot(open_list);
}

int ADDUSER(const USERREC& u)
{
    if (!open_list.is_open())
        return -1;
    open_list.lst.lock_exclusive();
    int n = add_locked(open_list, u);
    open_list.lst.unlock();
    return n;
}

void DELETEUSER(int n)
{
    if (!open_list.is_open())
        return;
    // Only records that exist: number 0 is the signature, and a number past
    // the end would grow the file instead of freeing anything.
    static const USERREC blank{};
    open_list.lst.lock_exclusive();
    if (n > 0 && n < open_list.lst.count())
        write_pair(open_list, blank, n);
    open_list.lst.unlock();
}

void ERASEUSER(int n)
{
    static const USERREC blank{};
    if (!OPENUSERS(CURUFILE.view()))
        return;
    WRITEUSERAT(blank, n);
    CLOSEUSERS();
}

int LASTUSERNUMBER() { return static_cast<int>(open_list.lst.count()) - 1; }

std::string profiles_path() { return CNF ? host_path(CNF->DATADIR.view()) + "profiles.dat" : std::string(); }

std::vector<PROFILEREC> read_profiles()
{
    if (!CNF)
        return {};
    RecordFile<PROFILEREC> f(profiles_path(), OpenMode::Read);
    return f.is_open() ? f.read_all() : std::vector<PROFILEREC>{};
}

void APPLYPROFILE(USERREC& u, int n)
{
    if (!CNF || n < 0)
        return;
    RecordFile<PROFILEREC> f(profiles_path(), OpenMode::Read);
    PROFILEREC p;
    if (!f.is_open() || !f.read_at(n, p))
        return;
    u.LVL = p.ACLVL;
    u.XLVL = p.XFERLVL;
    u.FILEPTS = static_cast<std::uint8_t>(p.FPOINTS & 0xff);
    u.ACCESSFLAGS = p.ACFLAGS.view();
    u.USERNOTE = p.USERNOTE.view();
    u.EXPDATE = p.EXPDATE;
    u.UP_DOWN_RATIO = p.UDR;
    u.UP_DOWN_K_RATIO = p.UDKR;
    u.PCR = p.PCR;
    u.TIMELIMIT = p.TIMELIMIT;
}

void FIXUSERPREFS()
{
    if (!UREC)
        return;
    if (UREC->MSGHEADER > 4)
        UREC->MSGHEADER = 1;
    if (UREC->DEFPROTOCOL > 4)
        UREC->DEFPROTOCOL = 1;
}

bool ISSYSOP() { return UREC && CNF && UREC->LVL >= CNF->SYSOPLVL; }

int handle_owner(std::string_view handle, int except)
{
    if (handle.empty())
        return -1;
    return scan_index(open_list, 0, [&](long k, const HANDLEREC& h) { return k != except && MATCH(h.view(), handle); });
}

UserWrite update_user_at(int n, const std::function<bool(USERREC&)>& fn)
{
    if (!open_list.is_open())
        return UserWrite::NotOpen;
    RecordFile<USERREC>& lst = open_list.lst;
    lst.lock_exclusive();
    UserWrite result = UserWrite::NoSuchUser;
    USERREC u;
    if (n > 0 && n < lst.count() && lst.read_at(n, u)) {
        if (!fn(u))
            result = UserWrite::Unchanged;
        else if (handle_owner(u.HANDLE.view(), n) >= 0)
            result = UserWrite::HandleTaken;
        else {
            write_pair(open_list, u, n);
            result = UserWrite::Written;
        }
    }
    lst.unlock();
    return result;
}

int update_every_user(int first, const std::function<void(USERREC&)>& fn)
{
    if (!open_list.is_open())
        return 0;
    RecordFile<USERREC>& lst = open_list.lst;
    lst.lock_exclusive();
    int written = 0;
    // Read in blocks; each user is written back as soon as it is changed (the
    // walk seeks to every block itself). Free slots stay as they are.
    lst.walk(
        [&](long k, const USERREC& stored) {
            if (stored.HANDLE.empty())
                return;
            USERREC u = stored;
            fn(u);
            write_pair(open_list, u, k);
            ++written;
        },
        std::max(first, 1), -1, LIST_BLOCK);
    lst.unlock();
    return written;
}

int add_new_user(std::string_view listname, const USERREC& u)
{
    // An empty handle would be stored as a free slot, not as a user.
    if (u.HANDLE.empty())
        return -1;
    UserList l;
    if (!open_pair(l, listname))
        return -1;
    // The check and the write under one lock: two callers applying with the
    // same handle on two nodes cannot both pass the check.
    l.lst.lock_exclusive();
    int n = find_handle(l, 0, u.HANDLE.view()) >= 0 ? -1 : add_locked(l, u);
    l.lst.unlock();
    l.close();
    return n;
}

void prepare_users_list()
{
    INITUSERLIST("users");
    // A node that cannot reach its users list could log nobody in.
    if (!OPENUSERS("users"))
        HALTNODE(255);
    CLOSEUSERS();
}
