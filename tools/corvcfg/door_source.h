// The readable source of the board's doors: a TOML file of [[door]] tables,
// door 1 first, compiled into DATADIR/DOORS.DAT (one DOORREC per door). The
// door programs that come with the sources lie beside it, one directory per
// door, and are copied into the board's DOORDIR.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/cnfgrec.h"
#include "core/records.h"

struct InstallPlan;

// Parses a door source. doordir is the board's DOORDIR: a door given by
// `dir` lies in it. False with "file:line: reason" lines in err on any fault.
// Unused bytes of the records are zero; an empty [[door]] is a deleted door.
bool compile_doors(const std::string& filename, std::string_view text, const std::string& doordir,
                   std::vector<DOORREC>& out, std::string& err);

// The source text of a door list; compile_doors of it gives the same records.
std::string dump_doors(const std::vector<DOORREC>& doors, const std::string& doordir);

std::string door_file_bytes(const std::vector<DOORREC>& doors);
// False with a reason when the file cannot be read or is not a whole number
// of records.
bool read_door_file(const std::string& path, std::vector<DOORREC>& out, std::string& err);

// The shipped doors: SOURCE/doors/doors.toml into DOORS.DAT when the board has
// none yet (the SysOp's own door list stays), and the files of every door
// directory SOURCE/doors/NAME/ into DOORDIR/NAME/.
void plan_doors(const CONFIGREC& c, InstallPlan& plan, std::string& err);

// The verb: doors compile FILE, doors dump.
int cmd_doors(const std::vector<std::string>& args);
