// The node table's menu commands: who is on-line, and whether the SysOp is.
#pragma once

#include <string_view>

#include "core/commands.h"

inline constexpr std::string_view multinode_command_names[] = {"WHO", "WHOIS", "AVAIL"};

CommandTable multinode_commands();
