// The screen's menu commands: clearing, moving, showing files and texts,
// pausing, and the caller's emulation.
#pragma once

#include <string_view>

#include "core/commands.h"

inline constexpr std::string_view term_command_names[] = {
    "CLEAR", "CLEOL", "PRINT", "WRITE", "PAUSE", "MOVXY", "RANDM", "!ANSI", "!MONO", "!RIP", "!NONE", "!8BIT",
};

CommandTable term_commands();
