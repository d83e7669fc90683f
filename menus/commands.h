// The menu module's own commands: switching menus, leaving, halting, the
// conferences, outside programs, the configuration edited at the cursor, and
// the codes that are recognised and do nothing.
#pragma once

#include <string_view>

#include "core/commands.h"

inline constexpr std::string_view menus_command_names[] = {
    "@MENU", "@BARS", "@PREV", "@HELP", "@EXEC", "GDBYE", "!HALT", "!HLTX",
    "CONF1", "CONF2", "CONF3", "CONF4", "CONF5", "CONFX",
    "|SYSN", "|SYSO", "|AUTL", "|SDIR", "|MDIR", "|UDIR", "|BDIR", "|SWAP", "|MENU", "|DOOR",
    "|WORK", "|NDIR", "|DSZL", "|DATA", "|FMAL", "|MDAT", "|PWST", "|CTPW", "|INIT", "|HNUP",
    "UPAGE", "LSTIT", "FNEWS", "DELFL", "!CLIK", "|PRIV", "|VIDO", "|SNOW", "|BELL", "|UMES",
    "|STAT", "|PORT", "|BAUD", "|MINI", "|MAXT", "|CHTH", "|CHTG", "|TMOT", "|MULT", "|NODE",
    "|NORM", "|TOPC", "|LOCL", "|LINE", "|SBAR", "|DEFS", "|",
};

CommandTable menus_commands();
