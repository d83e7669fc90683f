// The readable source of a menu: one TOML file per menu, compiled into the
// menu's .mnu (one MENUREC) and .dat (its COMMANDRECs in order).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/records.h"

struct MenuFiles {
    MENUREC menu{};
    std::vector<COMMANDREC> commands;
};

// A menu name we accept: 1 to 25 characters of a-z, 0-9, "_" and "-". The
// node opens menu files by lower-cased names, and a name is part of a path.
bool is_menu_name(std::string_view name);

// Whether code (already in upper case) is one the dispatcher knows, the
// recognised codes that do nothing included.
bool is_command_code(std::string_view code);

// The menu name of a source file (its name without ".toml"). False, with
// "file: reason" in err, when the file is not named NAME.toml for a valid NAME.
bool menu_name_of_source(const std::string& path, std::string& name, std::string& err);

// Parses a menu source. False with "file:line: reason" lines in err on any
// fault; out is then not to be used. Codes are stored in upper case.
bool compile_menu(const std::string& filename, std::string_view text, MenuFiles& out, std::string& err);

// The source text of a menu; compile_menu of it gives the same records back.
std::string dump_menu(std::string_view name, const MenuFiles& m);

// The bytes of the two files, unused bytes of each counted string zero.
std::string menu_record_bytes(const MenuFiles& m);
std::string command_file_bytes(const MenuFiles& m);

// Reads DIR/NAME.mnu and DIR/NAME.dat. False with a reason in err when either
// is missing, the .mnu is shorter than one record, or the .dat is not a whole
// number of records.
bool read_menu_files(const std::string& dir, const std::string& name, MenuFiles& out, std::string& err);
