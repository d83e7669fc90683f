// Downloads and uploads through an outside protocol program whose command
// line is the menu command's template.
#pragma once

#include <string>
#include <string_view>

// A name a caller may give an upload: letters, digits, ".", "_" and "-",
// not starting with "-" (it would read as an option), no "..", at most 12
// characters.
bool is_upload_name(std::string_view name);

// Runs the protocol template in the directory dir (the area's), with the
// directory of the node's own program first on PATH, where the board's
// protocol wrappers are installed. True when the program started and
// exited 0; false too when dir cannot be entered.
bool run_protocol(std::string_view command_template, const std::string& dir);

void DNLOD(std::string_view command_template);
void UPLOD(std::string_view command_template);
