// Access conditions: "S25F A|FB" and friends, decided for a user.
#pragma once

#include <string_view>

#include "core/records.h"

bool CHECKACCESS(std::string_view condition);
bool EVALCONDITION(std::string_view condition, const USERREC& user, int unum);
