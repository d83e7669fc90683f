// The SysOp's user editor: finding users of a list (by number, handle,
// handle prefix, or the users not yet validated), listing them, editing one
// on a full screen, profiles, access flags, changes to every user at once and
// deleting; and making a user by hand.
//
// Who may do what: a SysOp (main level at least SYSOPLVL) everything. Anyone
// else who reaches the editor (a co-SysOp) edits only users below his own
// main level, never sets a level at or above it (by a field, a profile or
// otherwise), and neither deletes users nor changes every user at once.
#pragma once

#include <string>
#include <string_view>

#include "core/records.h"

// The editor's prompt on the named users list, until Q or an empty answer.
void USEREDITOR(std::string_view listname);
// The edit screen for user n of the list USEREDITOR has open.
void EDITUSER(int n);
// The edit screen for the user of the named list whose handle matches
// (MATCH); "User not found!" when there is none. For tools that know a
// user by name, such as the feedback reader.
void edit_user_named(std::string_view listname, std::string_view handle);
// Makes a user by hand on the current users list, asking as an application
// does; the new account has level 0 until the SysOp validates it.
void CREATEUSER();

// The editor's rules, for the screen and its tests.
namespace user_editor {

// May the current user (UREC) edit a user of this main level?
bool may_edit(int edited_level);
// May the current user change a level (main or file) from `old` to `wanted`?
// Lowering is always allowed; raising to the editor's own main level or above
// only for a SysOp.
bool may_set_level(int old, int wanted);
// May the current user apply this profile to u (the levels it sets)?
bool may_apply_profile(const USERREC& u, const PROFILEREC& p);
// A handle the editor or CREATEUSER accepts as a new one: VALIDHANDLE, and
// not digits alone (login would take it for a user number).
bool acceptable_handle(std::string_view handle);
// The access flags with `letter` (A..Y) held or not, in alphabetical order.
std::string toggle_flag(std::string_view flags, char letter);

}  // namespace user_editor
