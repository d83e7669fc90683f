// The doors' menu commands: open a door, go back to the last one, and the
// SysOp's list, editor and delete.
#pragma once

#include <string_view>

#include "core/commands.h"

inline constexpr std::string_view doors_command_names[] = {"@DOOR", "RDOOR", "LDOOR", "EDOOR", "DDOOR"};

CommandTable doors_commands();
