// The users module's menu commands: logging in and applying, the session's
// user record, passwords, emulation probes, paging the SysOp, and the
// SysOp's blacklist, node log and user editor.
#pragma once

#include <string_view>

#include "core/commands.h"

inline constexpr std::string_view users_command_names[] = {
    "LOGIN", "APPLY", "CHECK", "GUEST", "!NAME", "!MLVL", "!XLVL", "!TIME", "!BAUD", "!@!@!",
    "EXPRT", "PASWD", "CANSI", "CKRIP", "CHCOR", "SCHAT", "CHATR",
    "BLIST", "LSTBL", "ADDBL", "DELBL", "SYSLG", "DELSY", "EUSER", "MAKEU",
};

CommandTable users_commands();
