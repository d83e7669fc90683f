// The message base's menu commands.
#pragma once

#include <string_view>

#include "core/commands.h"

// commands.cpp checks its table against this list at compile time, so add or rename a command in
// both.
inline constexpr std::string_view msgbase_command_names[] = {
    "MAREA", "MAREX", "MNEXT", "MPREV", "BEDIT", "MAKEA", "KILLM", "KFARA", "!ADEL",
    "MREAD", "MPOST", "MKILL", "MEDIT", "MNEWS",
    "ESEND", "EREAD", "ENEWS", "EKILL", "ESCAN", "FEEDB", "FDBAK",
};

CommandTable msgbase_commands();
