// The readable source of a conference's file areas: one TOML file per
// conference, board/fareas/confN.toml, compiled into the conference's file
// area list UPLOADDIR/fareaNNN.dat (one FAREAREC per area) and each area's
// file list UPLOADDIR/ffileAAA.NNN (one FFILEREC per file listed).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/cnfgrec.h"
#include "core/records.h"

struct InstallPlan;

// One conference's file areas as compiled: the area records, and for each
// area its file entries.
struct FileAreas {
    std::vector<FAREAREC> areas;
    std::vector<std::vector<FFILEREC>> files;  // one list per area
};

// How big a file is (bytes), for the file entries; -1 when there is none.
// The board install asks its plan first (the shipped files are not written
// yet), the compile verb the disk.
using SizeOf = long long (*)(const std::string& path, const void* ctx);

// Parses a file area source. Relative area paths are taken from the board's
// directory sysdir. False with "file:line: reason" lines in err on any fault.
// `when` is the time stamp every entry gets.
bool compile_fareas(const std::string& filename, std::string_view text, const std::string& sysdir,
                    std::int32_t when, SizeOf size_of, const void* ctx, FileAreas& out, std::string& err);

// The source text of a conference's file areas and their file lists;
// compile_fareas of it gives the same areas and entries back (their dates
// and sizes are taken anew).
std::string dump_fareas(int conf, const FileAreas& fa);

// Reads a conference's file area list and every area's file list from
// uploaddir. False with a reason when the area list cannot be read.
bool read_fareas(const std::string& uploaddir, int conf, FileAreas& out, std::string& err);

// Adds the shipped file area sources (board/fareas/confN.toml), the lists
// they compile to and the files their areas hold (copied from the same
// relative path under the board sources) to the plan. With keep_existing, a
// conference that has a file area list keeps it, and its files stay as the
// board has them.
void plan_file_areas(const CONFIGREC& c, bool keep_existing, InstallPlan& plan, std::string& err);

// The verb: fareas compile confN.toml... | fareas dump N.
int cmd_fareas(const std::vector<std::string>& args);
