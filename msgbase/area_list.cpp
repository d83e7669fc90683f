/*
 * Reads and changes the area list file of the current conference. Each function opens the file for
 * itself and lets it go on return, so no list state is kept between calls. The functions that
 * change areas take the lock before opening the file, which keeps them from writing into a list
 * another node is just replacing.
 */
#include "msgbase/area_list.h"

#include <cstdio>

#include "core/cnfgrec.h"
#include "core/gensubs.h"
#include "core/lockfile.h"
#include "core/recfile.h"
#include "core/startup.h"
#include "core/vars.h"

namespace {

// A failure that left no error number of its own is reported as 100.
void check(const RecFile& f, bool ok)
{
    if (!ok)
        runtime_error_exit(f.error() != 0 ? f.error() : 100);
}

// Serialises changes of one conference's area list between nodes. The list is
// replaced whole when an area is deleted, so the lock lives in a file of its
// own that is never replaced.
class ListLock {
public:
    ListLock() : lock_(lock_path(), LockKind::Exclusive, LockFailure::Fatal) {}

private:
    static std::string lock_path()
    {
        std::string path = area_list_path();
        // Relies on the path ending in a four-character extension: "mareaNNN.dat" gives
        // "mareaNNN.lck".
        path.replace(path.size() - 4, 4, ".lck");
        return path;
    }
    LockFile lock_;
};

}  // namespace

// Built from CURCONF at each call, so the conference must not change in the middle of an
// operation.
std::string area_list_path()
{
    return host_path(CNF->MSGDIR.view()) + "marea" + PADRIGHT(std::to_string(CURCONF), 3, '0') + ".dat";
}

bool create_area_list_if_missing()
{
    const std::string path = area_list_path();
    if (EXIST(path))
        return false;
    RecordFile<BOARDREC> f(path, OpenMode::Update);
    check(f, f.is_open());
    return true;
}

int area_list_count()
{
    RecordFile<BOARDREC> f(area_list_path(), OpenMode::Read);
    check(f, f.is_open());
    return static_cast<int>(f.count());
}

// Area numbers start at 1 and records at 0. A number without a record returns false, whereas a
// list that cannot be opened ends the node.
bool read_area(int n, BOARDREC& rec)
{
    RecordFile<BOARDREC> f(area_list_path(), OpenMode::Read);
    check(f, f.is_open());
    return f.read_at(n - 1, rec);
}

std::vector<BOARDREC> all_areas()
{
    RecordFile<BOARDREC> f(area_list_path(), OpenMode::Read);
    return f.is_open() ? f.read_all() : std::vector<BOARDREC>{};
}

void append_area(const BOARDREC& a)
{
    ListLock lock;
    RecordFile<BOARDREC> f(area_list_path(), OpenMode::Update);
    check(f, f.is_open());
    check(f, f.append(a));
}

bool rewrite_area_if_unchanged(int record, const BOARDREC& before, const BOARDREC& area)
{
    // Held from the comparison to the write, so the record cannot change in between.
    ListLock lock;
    RecordFile<BOARDREC> f(area_list_path(), OpenMode::ReadWrite);
    check(f, f.is_open());
    BOARDREC there{};
    if (!f.read_at(record, there) || there.AREANAME.view() != before.AREANAME.view() ||
        there.AREACMD.view() != before.AREACMD.view())
        return false;
    check(f, f.write_at(record, area));
    return true;
}

bool delete_area(int n, const std::function<void(const BOARDREC&)>& on_found)
{
    ListLock lock;
    {
        // The inner block closes the list before it is read again and replaced.
        RecordFile<BOARDREC> f(area_list_path(), OpenMode::ReadWrite);
        check(f, f.is_open());
        BOARDREC victim{};
        if (!f.read_at(n - 1, victim))
            return false;
        on_found(victim);
        BOARDREC zero{};
        check(f, f.write_at(n - 1, zero));
    }
    // The list without its cleared records, written beside it and renamed
    // over it.
    std::vector<BOARDREC> keep;
    // An empty name marks a cleared record. Deleting area 2 of three keeps areas 1 and 3, and the
    // former area 3 is then number 2.
    for (const BOARDREC& a : all_areas())
        if (!a.AREANAME.empty())
            keep.push_back(a);
    std::string tmp = host_path(CNF->MSGDIR.view()) + "TMP$$$.$$$";
    if (!write_file_replacing(tmp, keep.data(), keep.size() * sizeof(BOARDREC)) ||
        std::rename(tmp.c_str(), area_list_path().c_str()) != 0)
        runtime_error_exit(101);
    return true;
}
