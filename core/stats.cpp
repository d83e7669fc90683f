#include "core/stats.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "core/gensubs.h"
#include "core/recfile.h"
#include "core/vars.h"

STATUSREC SYSSTATS;

namespace {
bool loaded = false;

std::string status_path() { return host_path(CNF->DATADIR.view()) + "STATUS.DAT"; }
}  // namespace

bool stats_loaded() { return loaded; }

void LOADSTATS()
{
    if (CNF == nullptr)
        return;
    RecordFile<STATUSREC> f(status_path(), OpenMode::Read);
    if (f.is_open() && f.read(SYSSTATS)) {
        loaded = true;
        return;
    }
    // Missing (or too short to hold a record): start the counters afresh.
    f.close();
    SYSSTATS = STATUSREC{};
    SYSSTATS.FIRSTDAY = NOW();
    loaded = true;
    SAVESTATS();
}

void SAVESTATS()
{
    if (CNF == nullptr)
        return;
    // The file is shared by every node and opened by name each time: write the
    // record over the old one in one call (no truncate-then-write window in
    // which another node could read an empty file), then cut anything after it.
    RecordFile<STATUSREC> f(status_path(), OpenMode::Update);
    if (!f.is_open())
        return;
    if (f.write_at(0, SYSSTATS))
        f.truncate(1);
}
