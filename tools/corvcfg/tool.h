// What every verb of the board tool shares: the board it works on, where the
// readable sources are, and how it reports.
#pragma once

#include <string>

extern std::string board_dir;     // -d: the board's directory (holding config.dat)
extern std::string board_source;  // --source: the readable board sources

// "corvcfg: msg" on standard error; returns the exit status 1.
int fail(const std::string& msg);
// The usage text, from the table of verbs.
void usage();

std::string config_path();
// Reads the board's config.dat into CNF; err says why not.
bool load_config(std::string& err);
std::string with_slash(std::string dir);
