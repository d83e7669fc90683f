// Message areas as the caller meets them: the current area, choosing and
// stepping through areas, the list and the area header (area_screens.cpp),
// and the SysOp's area editor and deletion (area_editor.cpp). The list file
// itself is area_list.h.
#pragma once

#include <cstdint>

#include "core/cstr.h"
#include "core/records.h"
#include "msgbase/area_list.h"

// The current message area: its number in the conference's list (0 until one
// is chosen) and its name.
extern std::uint8_t CURMSGAREA;
extern CStr<25> CURMSGAREANAME;

// Module start: the pipe code |MB (the current area's name) is ours, and
// the message bases report their index work on the screen.
void init_message_areas();

// Number of areas; an area list that does not exist yet is created empty and
// the editor opens on a first area.
int count_areas();

// The current area record (all zero until an area is entered).
const BOARDREC& current_area();
// For BEDIT, which edits the current area in place: the record, and the list
// record it was read from (-1 until an area is entered).
BOARDREC& editable_current_area();
int current_area_position();
// The current area as the list held it when it was entered or last saved,
// and the mark that a save has just written editable_current_area().
const BOARDREC& current_area_as_loaded();
void current_area_saved();

void CHANGEAREA(int n, bool newscan_style);
void SELECTAREA();
void show_area_list();
void next_area();
void previous_area();
// The area header (CHANGEAREA shows it).
void show_area_header(const BOARDREC& area, int count, bool newscan_style);

void edit_current_area();  // BEDIT
void make_area();          // MAKEA
void kill_area();          // KILLM, KFARA
