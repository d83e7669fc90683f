// The file base's record files: the file area list of a conference
// (UPLOADDIR/fareaNNN.dat, one FAREAREC per area, area n at record n - 1) and
// the file list of each area (UPLOADDIR/ffileAAA.CCC, one FFILEREC per file in
// the order they were added). Nothing here shows anything.
//
// Every node shares these files. Neither is ever replaced whole, so a writer
// locks the data file itself (fcntl) around its read-modify-write or its
// append; readers take no lock. A file operation that fails has no effect and
// is reported by the return value only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/records.h"
#include "filebase/farea_record.h"

// The file area list of the current conference.
std::string farea_list_path();
// The file list of area `area` of conference `conf`.
std::string file_list_path(int area, int conf);

// Makes the current conference's list, empty, when it does not exist yet;
// true when it had to be made.
bool create_farea_list_if_missing();
// Areas in the list (0 when there is none).
int farea_list_count();
bool read_farea(int n, FAREAREC& rec);
// Every area record, in order, deleted ones included; none without a list.
std::vector<FAREAREC> all_fareas();

// Adds the area after the last.
bool append_farea(const FAREAREC& a);
// Writes the area over list record `record`.
bool rewrite_farea(int record, const FAREAREC& a);
// Raises NUMFILES of list record `record` by one, read and written under the
// list's lock so that counts raised on several nodes add up; `now` gets the
// new count. False when the record is missing or no longer holds an area of
// that name.
bool raise_file_count(int record, std::string_view area_name, std::int16_t& now);

// Appends an entry to a file list, made when missing.
bool append_file_entry(const std::string& list, const FFILEREC& f);
// Makes a file list, empty, when it does not exist yet.
void prepare_file_list(const std::string& list);
