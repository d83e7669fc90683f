// What every verb of the board tool shares: the board it works on, where the
// readable sources are, and how it reports.
#pragma once

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/recfile.h"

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

// The records laid end to end, as a record file holds them.
template <class Rec>
std::string records_bytes(const std::vector<Rec>& recs)
{
    std::string out;
    for (const Rec& r : recs)
        out.append(reinterpret_cast<const char*>(&r), sizeof r);
    return out;
}

// The records of a record file's bytes (named name); what is the plural the
// message gives them ("areas"). A size that is no whole number of records is
// a damaged file and gives none.
template <class Rec>
bool records_from_bytes(const std::string& bytes, const std::string& name, const char* what, std::vector<Rec>& out,
                        std::string& err)
{
    out.clear();
    if (bytes.size() % sizeof(Rec) != 0) {
        err = name + " is " + std::to_string(bytes.size()) + " bytes, not a whole number of " + what + " (" +
              std::to_string(sizeof(Rec)) + " bytes each): it is damaged";
        return false;
    }
    out.resize(bytes.size() / sizeof(Rec));
    if (!out.empty())
        std::memcpy(static_cast<void*>(out.data()), bytes.data(), bytes.size());
    return true;
}

// A whole record file read at once.
template <class Rec>
bool read_record_file(const std::string& path, const char* what, std::vector<Rec>& out, std::string& err)
{
    out.clear();
    std::string bytes;
    if (!read_whole_file(path, bytes)) {
        err = path + " cannot be read";
        return false;
    }
    return records_from_bytes(bytes, path, what, out, err);
}
