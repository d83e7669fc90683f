// Message areas: the area list of each conference, choosing and stepping
// through areas, the area header, and the SysOp's area editor.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/cstr.h"
#include "core/records.h"
#include "msgbase/area_record.h"

// The current message area: its number in the conference's list (0 until one
// is chosen) and its name.
extern std::uint8_t CURMSGAREA;
extern CStr<25> CURMSGAREANAME;

// Module start: the pipe code |MB (the current area's name) is ours, and
// the message bases report their index work on the screen.
void init_message_areas();

// The area list file of the current conference.
std::string area_list_path();
// Number of areas; an area list that does not exist yet is created empty and
// the editor opens on a first area.
int count_areas();
bool read_area(int n, BOARDREC& rec);

// The current area record (all zero until an area is entered).
const BOARDREC& current_area();

void CHANGEAREA(int n, bool newscan_style);
void SELECTAREA();
void show_area_list();
void next_area();
void previous_area();
void edit_current_area();  // BEDIT
void make_area();          // MAKEA
void kill_area();          // KILLM, KFARA

// The area header of the current area (CHANGEAREA shows it).
void show_area_header(const BOARDREC& area, int count, bool newscan_style);
