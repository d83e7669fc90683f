#include "multinode/nodes.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/cnfgrec.h"
#include "core/gensubs.h"
#include "core/lockfile.h"
#include "core/recfile.h"
#include "core/shared_files.h"
#include "core/startup.h"
#include "core/vars.h"
#include "term/output.h"
#include "term/pipes.h"

// Every node runs in a working directory of its own, where "online.dat" is
// usually a symbolic link to the one table all nodes share. Two rules follow:
//
// - A removal rebuilds the table and renames the new file into place. The
//   rename goes over the real file (the link resolved), with "online.tmp"
//   beside it, so the link keeps naming the shared table and every node goes
//   on seeing the same file.
// - Adds, updates and removals are read-modify-write sequences; nodes doing
//   them at once would lose each other's entries. They take an fcntl lock on
//   "online.lck" beside the real table. The table itself cannot carry the
//   lock: a removal replaces it, and a lock on the old inode would not stop a
//   node that opens the new one.
//
// The displays read without the lock: a removal's rename is atomic, so a
// reader sees the table before or after it.
//
// Each entry carries the number of the node that wrote it in its FLAG byte
// (which the record has always had, written as 0 and read by nobody). A node
// adds, updates and removes only its own entry, so a caller who fails a
// password, hangs up or is halted on one node never takes another node's
// entry of the same handle with him. While a node runs it also holds an
// fcntl lock on "node.N.lck" beside the table: the lock goes with the process
// however it ends, so another node can tell a live session from an entry
// that a node killed outright left behind.

namespace {

constexpr const char* TABLE = NODE_TABLE_FILE;

NODEREC NODEBUF;  // the one record buffer of all node-table work

// This process's claim on its node number (see above), and whether it has
// an entry in the table that the exit must take out again.
RecFile node_claim;
bool have_entry = false;

std::uint8_t own_flag() { return NODE; }
bool is_own(const NODEREC& r) { return static_cast<std::uint8_t>(r.FLAG) == own_flag(); }

// A failed file operation on the table ends the node with its run-time error
// number; a zero would read as a clean exit, so it never passes through.
[[noreturn]] void fail(int code) { runtime_error_exit(code != 0 ? code : 100); }
[[noreturn]] void fail(const RecFile& f) { fail(f.error()); }
[[noreturn]] void fail_errno(bool writing) { fail(runtime_error_from_errno(errno, writing)); }

// The nodes may run under different accounts; the rebuilt table and the lock
// file take the permissions the SysOp gave the table. Only the owner can
// change them, and a file that is not ours already has what it has.
void copy_mode(int fd, mode_t mode)
{
    struct stat st;
    if (fstat(fd, &st) == 0 && (st.st_mode & 07777) != (mode & 07777) && st.st_uid == geteuid())
        fchmod(fd, mode & 07777);
}

// Where the shared table really lives, the link resolved.
struct TablePaths {
    std::string table;
    std::string temp;
    std::string lock;
};

TablePaths table_paths()
{
    char buf[PATH_MAX];
    if (realpath(TABLE, buf) == nullptr)
        fail_errno(false);
    TablePaths p;
    p.table = buf;
    std::string dir = p.table.substr(0, p.table.rfind('/') + 1);
    p.temp = dir + "online.tmp";
    p.lock = dir + "online.lck";
    return p;
}

std::string claim_path(const TablePaths& p, int node)
{
    return p.table.substr(0, p.table.rfind('/') + 1) + "node." + std::to_string(node) + ".lck";
}

// Is node n's process running? Its claim is locked by someone else then. (A
// process never sees its own locks as conflicting, so this node is never
// "another live node".)
bool node_is_live(const TablePaths& p, int n)
{
    RecFile f(claim_path(p, n), 1, OpenMode::Read);
    if (!f.is_open())
        return false;
    struct flock fl{};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    return fcntl(f.fd(), F_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
}

// Holds the cross-node lock for one operation; a table that cannot be locked
// is a failed operation on the table, which ends the node.
class TableLock {
public:
    TableLock(const TablePaths& p, mode_t table_mode) : lock_(p.lock, LockKind::Exclusive, LockFailure::Fatal)
    {
        copy_mode(lock_.fd(), table_mode & 0666);
    }

private:
    LockFile lock_;
};

mode_t table_mode(const RecFile& f)
{
    struct stat st;
    return fstat(f.fd(), &st) == 0 ? st.st_mode : 0644;
}

void append_entry(const TablePaths& p, std::string_view who, std::string_view activity)
{
    RecordFile<NODEREC> f;
    if (!f.open(p.table, OpenMode::ReadWrite))
        fail(f);
    NODEBUF.WHO = who;
    NODEBUF.ACTION = activity;
    NODEBUF.WHEN = NOW();
    NODEBUF.FLAG = static_cast<char>(own_flag());
    if (!f.append(NODEBUF))
        fail(f);
}

void update_entries(const TablePaths& p, std::string_view who, std::string_view activity)
{
    RecordFile<NODEREC> f;
    if (!f.open(p.table, OpenMode::ReadWrite))
        fail(f);
    long n = f.count();
    for (long i = 0; i < n; ++i) {
        if (!f.read_at(i, NODEBUF))
            fail(f);
        if (!is_own(NODEBUF))
            continue;
        NODEBUF.WHO = who;
        NODEBUF.ACTION = activity;
        NODEBUF.WHEN = NOW();
        if (!f.write_at(i, NODEBUF))
            fail(f);
    }
}

// Every entry of this node goes.
void remove_entries(const TablePaths& p)
{
    RecordFile<NODEREC> in;
    if (!in.open(p.table, OpenMode::Read))
        fail(in);
    RecordFile<NODEREC> out;
    if (!out.open(p.temp, OpenMode::Create))
        fail(out);
    copy_mode(out.fd(), table_mode(in));
    long n = in.count();
    for (long i = 0; i < n; ++i) {
        if (!in.read_at(i, NODEBUF))
            fail(in);
        if (!is_own(NODEBUF) && !out.append(NODEBUF))
            fail(out);
    }
    in.close();
    out.close();
    // One rename replaces the old table: no node ever finds it missing.
    if (std::rename(p.temp.c_str(), p.table.c_str()) != 0)
        fail_errno(true);
}

std::vector<NODEREC> read_table()
{
    RecordFile<NODEREC> f;
    if (!f.open(TABLE, OpenMode::Read))
        fail(f);
    std::vector<NODEREC> recs(static_cast<std::size_t>(f.count()));
    if (f.read_many(recs.data(), static_cast<long>(recs.size())) != static_cast<long>(recs.size()))
        fail(f);
    return recs;
}

// Entries come from a file every node writes; a damaged one must not reach
// the terminal with control bytes in it.
std::string shown(std::string_view s)
{
    std::string r;
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 32)
            r += c;
    return r;
}

// Created empty when missing (through a link this creates the shared file);
// returns the table's permissions.
mode_t make_sure_table_exists()
{
    RecordFile<NODEREC> f;
    if (!f.open(TABLE, OpenMode::Update))
        fail(f);
    return table_mode(f);
}

// The exit of the process, whatever its code: this node's entry goes, except
// when the caller is handed to a door (exit 31): the node that the door's
// batch file starts again takes the caller back.
void on_exit(int code)
{
    if (have_entry && code != 31)
        NODEUPDATE("", "", NodeOp::Remove);
}

}  // namespace

void init_nodes()
{
    std::memset(&NODEBUF, 0, sizeof NODEBUF);
    add_exit_hook(on_exit);
}

void claim_node()
{
    mode_t mode = make_sure_table_exists();
    TablePaths p = table_paths();
    if (node_claim.open(claim_path(p, NODE), 1, OpenMode::Update)) {
        copy_mode(node_claim.fd(), mode & 0666);
        struct flock fl{};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        if (fcntl(node_claim.fd(), F_SETLK, &fl) != 0)
            WRITELOG("|12Node " + std::to_string(NODE) + " is running twice: check each node's NODENUMBER");
    }
    // Whatever this node left in the table when it last ended without
    // leaving (killed outright, a lost machine) is stale now.
    TableLock lock(p, mode);
    remove_entries(p);
}

bool on_line_elsewhere(std::string_view handle)
{
    if (handle.empty())
        return false;
    make_sure_table_exists();
    TablePaths p = table_paths();
    for (const NODEREC& r : read_table()) {
        auto n = static_cast<std::uint8_t>(r.FLAG);
        if (n >= 1 && n <= MAXNODES && n != own_flag() && MATCH(r.WHO.view(), handle) && node_is_live(p, n))
            return true;
    }
    return false;
}

void NODEUPDATE(std::string_view who, std::string_view activity, NodeOp op)
{
    mode_t mode = make_sure_table_exists();
    if (op != NodeOp::Add && op != NodeOp::Update && op != NodeOp::Remove)
        return;

    TablePaths p = table_paths();
    TableLock lock(p, mode);
    switch (op) {
    case NodeOp::Add:
        // One entry per node: a new caller's replaces whatever was there.
        remove_entries(p);
        append_entry(p, who, activity);
        have_entry = true;
        break;
    case NodeOp::Update: update_entries(p, who, activity); break;
    case NodeOp::Remove:
        remove_entries(p);
        have_entry = false;
        break;
    }
}

void WHO()
{
    std::vector<NODEREC> recs = read_table();
    OUTRAW("Whos On-line\r\n");
    for (const NODEREC& r : recs)
        OUTRAW(PADTEXT(shown(r.WHO.view()), 25) + PADTEXT(shown(r.ACTION.view()), 30) +
               PADTEXT(DATESTR(r.WHEN), 10) + PADTEXT(TIMESTR(r.WHEN), 10) + "\r\n");
}

// Each node's line shows its own entry (the node number in FLAG); nothing
// says whether a caller would take a chat, so an entry means someone is
// on-line there and can be paged ("Available"), a line without an entry
// waits for a caller ("Unavailable").
void WHOIS()
{
    HEADER("Who's On-Line");
    PADOUT("Node", 6);
    PADOUT("Handle", 27);
    PADOUT("Activity", 25);
    OUTLN("Chat Status");
    OUTLN("");
    PADOUT("0", 6);
    PADOUT(CNF ? CNF->SYSOPNAME.view() : std::string_view(), 27);
    PADOUT("Idle...", 25);
    OUTLN("Available");
    if (CNF == nullptr || !CNF->MULTINODE)
        return;

    std::vector<NODEREC> recs = read_table();
    for (int n = 1; n <= MAXNODES; ++n) {
        PADOUT(std::to_string(n), 6);
        auto entry = std::find_if(recs.begin(), recs.end(),
                                  [n](const NODEREC& r) { return static_cast<std::uint8_t>(r.FLAG) == n; });
        if (entry != recs.end()) {
            const NODEREC& r = *entry;
            PADOUT(shown(r.WHO.view()), 27);
            PADOUT(shown(r.ACTION.view()), 25);
            OUTLN("Available");
        } else {
            PADOUT("Waiting for a caller", 27);
            PADOUT("", 25);
            OUTLN("Unavailable");
        }
    }
}

void AVAIL()
{
    if (CNF == nullptr || MYSTR == nullptr)
        return;
    DATETIME now = UNPACKTIME(NOW());
    std::int32_t minutes = now.hour * 60 + now.minute;
    std::int32_t in = TIMEVAL(CNF->SYSOPIN.view());
    std::int32_t out = TIMEVAL(CNF->SYSOPOUT.view());
    if (in < minutes && minutes < out)
        PIPEOUT2LN(MYSTR->SYSOPIN.view());
    else
        PIPEOUT2LN(MYSTR->SYSOPOUT.view());
}
