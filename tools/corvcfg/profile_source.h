// The readable source of the profiles: profiles.toml, compiled into
// DATADIR/profiles.dat (one PROFILEREC per [[profile]], the first as record
// 0). The user editor numbers them from 1, in the same order.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/records.h"

struct InstallPlan;

// Parses a profiles source. False with "file:line: reason" lines in err on
// any fault; out is then not to be used. Unused bytes of the records are zero.
bool compile_profiles(const std::string& filename, std::string_view text, std::vector<PROFILEREC>& out,
                      std::string& err);

// The source text of the profiles; compile_profiles of it gives the same
// records back. A record the compiler would refuse carries a note saying why.
std::string dump_profiles(const std::vector<PROFILEREC>& profiles);

// Reads profiles.dat. False with a reason in err when it cannot be read or is
// not a whole number of records.
bool read_profile_file(const std::string& path, std::vector<PROFILEREC>& out, std::string& err);

// The shipped profiles.toml of the board sources, when there is one, into
// the plan as DATADIR/profiles.dat.
void plan_profiles(const std::string& datadir, InstallPlan& plan, std::string& err);

// The verb: profiles compile SRC.toml | profiles dump.
int cmd_profiles(const std::vector<std::string>& args);
