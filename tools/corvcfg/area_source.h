// The readable source of a conference's message areas: one TOML file per
// conference, confN.toml, compiled into the conference's area list
// MSGDIR/mareaNNN.dat (one BOARDREC per area, area 1 first).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/records.h"
#include "msgbase/area_record.h"  // area_file_base: the name of an area's message files

// Conferences are numbered 1 to 255; a list holds at most 255 areas (the
// current area's number is a byte).
constexpr int max_conference = 255;
constexpr std::size_t max_areas = 255;

// The conference of a source file named confN.toml (N from 1 to 255, no
// leading zero). False, with "file: reason" in err, for any other name.
bool conference_of_source(const std::string& path, int& conf, std::string& err);

// The area list file name of a conference: "marea001.dat" for conference 1.
std::string area_list_name(int conf);

// An access command the node accepts: 1 to 8 letters or digits.
bool is_area_command(std::string_view cmd);

// Parses an area source. False with "file:line: reason" lines in err on any
// fault; out is then not to be used. Unused bytes of the records are zero.
// name_lines, when given, receives the source line of each area's name.
bool compile_areas(const std::string& filename, std::string_view text, std::vector<BOARDREC>& out,
                   std::string& err, std::vector<unsigned>* name_lines = nullptr);

// The source text of an area list; compile_areas of it gives the same records
// back. Areas that the compiler would refuse (the node's editor lets some
// through) carry a note saying why.
std::string dump_areas(int conf, const std::vector<BOARDREC>& areas);

// The bytes of the area list file.
std::string area_file_bytes(const std::vector<BOARDREC>& areas);

// Reads an area list file. False with a reason in err when it cannot be read
// or is not a whole number of records.
bool read_area_file(const std::string& path, std::vector<BOARDREC>& out, std::string& err);
