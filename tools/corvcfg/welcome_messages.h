// The first messages of a new board's areas: board/messages/*.toml, one
// [[message]] table per message, put into the message files of an area
// that has none yet. A board that has messages in an area keeps them.
#pragma once

#include <string>

struct InstallPlan;

// Adds the message files of the sources in dir to the plan, for areas of
// the planned (or existing) area lists of msgdir. err gets every fault,
// "file:line: reason".
void plan_welcome_messages(const std::string& dir, const std::string& msgdir, InstallPlan& plan, std::string& err);
