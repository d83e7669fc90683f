// The board's counters (STATUS.DAT in the data directory), held in SYSSTATS.
//
// Every node shares the file. A counter changes by a read-modify-write of
// the record under the file's own lock at the moment it changes, so five
// nodes' calls, posts and uploads all count; nothing ever writes back a copy
// loaded earlier. (The file is written in place, never replaced, so it can
// carry its lock itself.)
#pragma once

#include <functional>

#include "core/records.h"

// The board's counters as this node last read or changed them.
extern STATUSREC SYSSTATS;

// Reads STATUS.DAT, or creates it with all counters 0 and FIRSTDAY now.
void LOADSTATS();
// The halt path's save: the counters on disk are already current (every
// change was written when it was made), so this only reads them back into
// SYSSTATS. Nothing is written: a copy could only lose other nodes' counts.
void SAVESTATS();
// SYSSTATS := the counters on disk now (what other nodes changed included).
void reload_stats();
// True once LOADSTATS has filled SYSSTATS from the file (or created it).
bool stats_loaded();
// Changes the counters: under the lock, the record on disk is read, change
// is applied to it, and it is written back; SYSSTATS then holds the result.
void update_stats(const std::function<void(STATUSREC&)>& change);
