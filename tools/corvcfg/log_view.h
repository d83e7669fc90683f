// corvcfg log: a day's node log on the SysOp's terminal.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// One line of the log for a terminal: its colour codes (|01..|15) as ANSI
// colours when colour is true, dropped otherwise; every other code as it
// stands; the CP437 text as UTF-8; control bytes as "?".
std::string log_line_for_terminal(std::string_view line_cp437, bool colour);

// The verb: log [DATE] [--node N].
int cmd_log(const std::vector<std::string>& args);
