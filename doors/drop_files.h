// What a door gets from the node: the drop file that describes the caller
// (DORINFO1.DEF, CHAIN.TXT or CALLINFO.BBS, by the door's type) and the batch
// file DOOR.BAT that the start script carries out after the node has ended.
//
// The texts are built from plain arguments, so that they can be checked byte
// for byte; the writers take them from the session.
#pragma once

#include <cstdint>
#include <string>

#include "core/cnfgrec.h"
#include "core/records.h"

// The door batch file, in the node's working directory.
inline constexpr const char* DOOR_BATCH_FILE = "DOOR.BAT";

// The drop file a door type asks for: 1 DORINFO1.DEF, 3 CHAIN.TXT,
// 6 CALLINFO.BBS; null for every other type (no drop file).
const char* drop_file_name(std::uint8_t doortype);

// The short time: the first 7 characters of TIMESTR ("12:05 a", "2:44 pm").
std::string short_time(std::int32_t when);

std::string dorinfo_text(const CONFIGREC& cnf, const USERREC& user);
std::string chain_text(const CONFIGREC& cnf, const USERREC& user, int unum, std::uint16_t baud, std::int32_t now);
// The password line carries the password only when the configuration allows
// it (callinfo_password_allowed); otherwise it is empty.
std::string callinfo_text(const CONFIGREC& cnf, const USERREC& user, int unum, std::int32_t now);
// The drop file of the door's type, or "" when the type has none.
std::string drop_file_text(std::uint8_t doortype, const CONFIGREC& cnf, const USERREC& user, int unum,
                           std::uint16_t baud, std::int32_t now);

std::string door_batch_text(const DOORREC& door, const CONFIGREC& cnf, int unum, bool local);

// The user number DOOR.BAT brings the node back for: the number after /U
// (or -U) on its fourth line, read as the start script reads it; -1 when the
// text has no such number.
int door_batch_user(const std::string& text);

// Creates (or empties) path, readable and writable by its owner only, and
// writes text into it. False when any step failed.
bool write_private_file(const std::string& path, const std::string& text);

// For the current caller (CNF, UREC, UNUM, BAUDRATE, NOW): the door's drop
// file in its directory, and DOOR.BAT in the working directory. False when
// that file could not be written.
bool write_drop_file(const DOORREC& door);
bool write_door_batch(const DOORREC& door);
