// Doors: the door list DOORS.DAT, the SysOp's list, editor and delete, and
// the hand-over of the caller to a door program.
//
// The node runs no door itself. Opening one writes the door's drop file and
// DOOR.BAT and ends the node with exit code 31; the start script carries out
// DOOR.BAT, which runs the door and starts the node again for the same caller
// in the menu DOOR.
#pragma once

#include <string>
#include <string_view>

#include "core/records.h"

// DATADIR + "DOORS.DAT".
std::string doors_file();

// Door n (from 1): false when there is no door file or no such record.
bool read_door(int n, DOORREC& door);
// The number of records, deleted doors included (0 without a door file).
int door_count();

// A record that names no directory or no batch file (a deleted door is all
// zero bytes) cannot be opened: DOOR.BAT would have nothing to run.
bool door_is_empty(const DOORREC& door);

// Everything of opening door n short of the exit: the door's access
// condition is checked, the drop file and DOOR.BAT are written. True when
// the node is to end with 31 now; false when nothing is to happen (no such
// door, a deleted one, a caller its FLAGS keep out, DOOR.BAT not written),
// after telling the caller what he needs to know.
bool prepare_door(int n);
// @DOOR: prepare_door, then the halt path with 31.
void open_door(int n);

// LDOOR, EDOOR, DDOOR with the display file base name (PARAM2).
void list_doors(std::string_view name);
void edit_door(std::string_view name);
void delete_door(std::string_view name);

// RDOOR hands the caller back to the door of DOOR.BAT only when that file
// brings the node back for this caller: another caller's DOOR.BAT (left by
// the last door opened on this node) would log him in as someone else.
bool door_batch_is_callers();
// RDOOR: the halt path with 31 when door_batch_is_callers, otherwise a line
// to the caller and back to the menu.
void return_to_door();
