// Access conditions such as "S25 FA|FB" (level 25 or more, and flag A or
// flag B), decided for a user.
#pragma once

#include <string_view>

#include "core/records.h"

bool CHECKACCESS(std::string_view condition);
bool EVALCONDITION(std::string_view condition, const USERREC& user, int unum);
