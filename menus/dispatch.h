// The menu command dispatcher: one COMMANDREC in, its action performed by the
// module that owns the command's code.
#pragma once

#include <span>

#include "core/commands.h"
#include "core/records.h"

// The code tables of the modules that make up the node, searched in order.
// The node's main sets them once before the session starts.
void set_command_tables(std::span<const CommandTable> tables);

void DISPATCH(COMMANDREC cmd);
