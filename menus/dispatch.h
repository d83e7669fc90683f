// The menu command dispatcher: one COMMANDREC in, its action performed.
#pragma once

#include "core/records.h"

void DISPATCH(COMMANDREC cmd);

// The codes the dispatcher knows (acted on, waiting for their module, or
// recognised and ignored): for the board tool's menu checks.
bool known_command_code(const char* code_upper);
