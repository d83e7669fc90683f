// Logging in, applying as a new user, checking for access, the last-callers
// list and learning the caller's terminal emulation.
#pragma once

#include <string_view>

void LOGINUSER(std::string_view listname);
void APPLYUSER(std::string_view listname);
void CHECKUSER(std::string_view listname);
void ADDLASTCALLER(std::string_view handle);
void ASKEMULATION();
void PROBERIP();
void PROBETESSERA();
