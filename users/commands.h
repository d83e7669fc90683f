// The users module's menu commands: logging in and applying, the session's
// user record, passwords, emulation probes and paging the SysOp.
#pragma once

#include <string_view>

#include "core/commands.h"

inline constexpr std::string_view users_command_names[] = {
    "LOGIN", "APPLY", "CHECK", "GUEST", "!NAME", "!MLVL", "!XLVL", "!TIME", "!BAUD", "!@!@!",
    "EXPRT", "PASWD", "CANSI", "CKRIP", "CHCOR", "SCHAT", "CHATR",
};

CommandTable users_commands();
