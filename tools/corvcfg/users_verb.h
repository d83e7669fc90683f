// The users verb of the board tool: the SysOp's accounts from the shell
// (list, show, set a level, flags or a password, delete), written through the
// users module's own routines under the list's lock, so that a node running
// meanwhile never reads a half-written user.
#pragma once

#include <string>
#include <vector>

int cmd_users(const std::vector<std::string>& args);
