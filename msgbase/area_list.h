// The message areas of a conference as a file: "mareaNNN.dat" in MSGDIR, one
// BOARDREC per area, area n at record n - 1.
//
// Every node shares the lists. Changes take the list's lock, a file of its own
// ("mareaNNN.lck") because a deletion replaces the list whole. Every file
// operation on a list is checked, the lock too: a failure ends the node with
// its run-time error number. Nothing here shows anything.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/records.h"
#include "msgbase/area_record.h"

// The area list file of the current conference.
std::string area_list_path();

// Makes the current conference's list, empty, when it does not exist yet;
// true when it did.
bool create_area_list_if_missing();
// Areas in the list, which must exist.
int area_list_count();
bool read_area(int n, BOARDREC& rec);
// Every area, in order; none when there is no list.
std::vector<BOARDREC> all_areas();

// Adds the area after the last.
void append_area(const BOARDREC& a);
// Writes the area over list record `record` when that record still holds the
// area `before` (the same name and access command). False, with nothing
// written, when another node has changed the list since it was read.
bool rewrite_area_if_unchanged(int record, const BOARDREC& before, const BOARDREC& area);
// Deletes area n and closes the gap: the areas after it move down by one.
// on_found sees the area while the list is locked, before its record is
// cleared. False, with nothing changed, when there is no area n.
bool delete_area(int n, const std::function<void(const BOARDREC&)>& on_found);
