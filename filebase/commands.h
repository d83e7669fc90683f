// The file base's menu commands.
#pragma once

#include <string_view>

#include "core/commands.h"

// The handler table in commands.cpp is checked against these names at compile time, so change both
// together.
inline constexpr std::string_view filebase_command_names[] = {
    "FAREA", "FAREX", "FNEXT", "FPREV", "FLIST", "DNLOD", "UPLOD", "LSBAT",
    "RMBAT", "CLBAT", "ADDFL", "ADD**", "MAS**", "FEDIT", "FAADD",
};

CommandTable filebase_commands();
