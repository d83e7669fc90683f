#include "core/stats.h"

#include "core/gensubs.h"
#include "core/recfile.h"
#include "core/vars.h"

STATUSREC SYSSTATS;

namespace {
bool loaded = false;

std::string status_path() { return host_path(CNF->DATADIR.view()) + "STATUS.DAT"; }

// Opens the file for a read-modify-write, locked; a file too short to hold
// the record is started afresh (all counters 0, FIRSTDAY now).
bool open_locked(RecordFile<STATUSREC>& f, STATUSREC& rec)
{
    if (!f.open(status_path(), OpenMode::Update))
        return false;
    f.lock_exclusive();
    if (f.read_at(0, rec))
        return true;
    rec = STATUSREC{};
    rec.FIRSTDAY = NOW();
    // Written over whatever is there in one call, then the rest cut, so no
    // node ever reads an empty file.
    if (f.write_at(0, rec))
        f.truncate(1);
    return true;
}
}  // namespace

bool stats_loaded() { return loaded; }

void LOADSTATS()
{
    if (CNF == nullptr)
        return;
    RecordFile<STATUSREC> f;
    STATUSREC rec;
    if (!open_locked(f, rec))
        return;
    SYSSTATS = rec;
    loaded = true;
}

void SAVESTATS() { reload_stats(); }

void reload_stats()
{
    if (CNF == nullptr)
        return;
    RecordFile<STATUSREC> f(status_path(), OpenMode::Read);
    STATUSREC rec;
    if (f.is_open() && f.read_at(0, rec))
        SYSSTATS = rec;
}

void update_stats(const std::function<void(STATUSREC&)>& change)
{
    if (CNF == nullptr)
        return;
    RecordFile<STATUSREC> f;
    STATUSREC rec;
    if (!open_locked(f, rec))
        return;
    change(rec);
    if (f.write_at(0, rec))
        SYSSTATS = rec;
}
