// File areas as the caller meets them: the current file area, choosing and
// stepping through areas, the list of areas and the area header, and looking
// a file up by name (farea_screens.cpp); the SysOp's area editor and the
// adding of files (farea_editor.cpp). The record files are farea_list.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/cstr.h"
#include "core/records.h"

// The current file area's number as the caller last chose or stepped to it
// (1 at start-up; a byte, so 257 means 1) and the name of the area entered.
extern std::uint8_t CURFILEAREA;
extern CStr<25> CURFILEAREANAME;

// Module start: CURFILEAREA := 1, and the pipe codes |FA, |FN and |MA are ours.
void init_file_areas();

// The area the caller is in: the record read when it was entered, the list
// record it came from (-1 until an area is entered) and its conference.
// Listing, tagging, downloading and uploading work on this area's file
// list. CURFILEAREA may name another number (a step to an area the caller
// was refused keeps the number), but never opens a list the caller was not
// let into.
const FAREAREC& current_file_area();
int current_file_area_record();
bool file_area_entered();
// The current area's file list; empty until an area is entered.
std::string current_file_list();
// The area record now reads `a` (the editor saved it, a file was added to
// it); the caller stays in list record `record`.
void set_current_file_area(int record, const FAREAREC& a);
// Forgets the area entered (tests and the editor's fresh start).
void reset_current_file_area();

// Is the caller the SysOp (main level at least SYSOPLVL)?
bool caller_is_sysop();
// The access rights an area's record names beyond seeing it.
bool may_download_from(const FAREAREC& a);
bool may_upload_to(const FAREAREC& a);

// Number of areas. A conference without a file area list gets an empty one,
// and a SysOp is taken straight into the editor for its first area.
int count_file_areas();

void CHANGEFILEAREA(int n);
void choose_file_area();     // FAREA
void show_file_area_list();
void next_file_area();       // FNEXT
void previous_file_area();   // FPREV
// The area header (CHANGEFILEAREA shows it).
void show_file_area_header(const FAREAREC& a);

// The PATH of the first entry named `name` (whole name, case ignored) in the
// current area's list or, with all_areas, in every area the caller may see;
// empty when there is none.
std::string FINDFILE(std::string_view name, bool all_areas);

// What a search found: the entry and the area it is listed in.
struct FoundFile {
    FFILEREC entry{};
    int area = 0;  // list record + 1; 0 when nothing was found
};
// FINDFILE's search with a further condition on the areas searched (a
// download needs the area's download right as well).
FoundFile find_file_entry(std::string_view name, bool all_areas, bool (*area_ok)(const FAREAREC&));

// The SysOp's tools.
void edit_current_file_area();  // FEDIT
void add_file_area();           // FAADD
void add_one_file();            // ADDFL
void add_files_asking();        // ADD**
void add_files_mass();          // MAS**
// The editor on a record: true when the caller wants it saved.
bool file_area_editor(FAREAREC& a);
// Adds the file at path to the current area's list; mass is the silent form.
void add_file(std::string path, bool mass);

// An existing regular file (no wildcards; stored "\" taken as "/").
bool regular_file_exists(std::string_view path);
// The size of a regular file in bytes; -1 when it is not one.
long long file_size_bytes(std::string_view path);
// The name part of a stored path: after its last "\" or "/".
std::string_view name_part(std::string_view path);
