// Message areas: the area list of each conference, choosing and stepping
// through areas, the area header, and the SysOp's area editor.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/records.h"

// The area list file of the current conference.
std::string area_list_path();
// Number of areas; an area list that does not exist yet is created empty and
// the editor opens on a first area.
int count_areas();
bool read_area(int n, BOARDREC& rec);

// A new area with the defaults the editor starts from; subop is its
// sub-operator.
BOARDREC new_area_defaults(std::string_view subop);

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
