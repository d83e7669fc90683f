// The board's counters (STATUS.DAT in the data directory), held in SYSSTATS.
#pragma once

#include "core/records.h"

// The board's counters as this node last read them.
extern STATUSREC SYSSTATS;

// Reads STATUS.DAT, or creates it with all counters 0 and FIRSTDAY now.
void LOADSTATS();
// Writes SYSSTATS as the only record of STATUS.DAT.
void SAVESTATS();
// True once LOADSTATS has filled SYSSTATS from the file (or created it).
bool stats_loaded();
