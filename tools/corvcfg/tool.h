// What every verb of the board tool shares: the board it works on, where the
// readable sources are, and how it reports.
#pragma once

#include <string>
#include <string_view>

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

// A display screen saved as UTF-8 by a modern editor: every byte past ASCII
// is part of a UTF-8 sequence and some are box or block characters. The
// node's screens are code page 437, where such a file shows as garbage.
bool looks_like_utf8_screen(std::string_view bytes);
// The warning for it, naming the file.
std::string utf8_screen_warning(const std::string& path);

// A word as a shell reads it back unchanged.
std::string shell_word(const std::string& w);
// The command that starts node n of the board at board_path for a caller at
// this terminal, as it can be typed: the start script with the board, the
// node and the switches of a modern terminal, and the node program beside
// this tool when the script would not look there by itself. Without the
// script (a tool installed on its own), the node program in the node's
// directory.
std::string start_command(const std::string& board_path, int n, const std::string& node_sysdir);
