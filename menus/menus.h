// Menu files and the menu loop, the main loop of every session.
#pragma once

#include <string>
#include <string_view>

#include "core/records.h"

// Checks both files of the menu, reads its header into CURMENU and opens its
// command file. A missing file ends the node with exit code 2.
void LOADMENU(std::string_view name);
bool ENTERMENU(std::string_view name);
void RUNAUTO(std::string_view name);
void RUNEVERY(std::string_view name);
std::string MENUPROMPT(std::string_view prompt);
[[noreturn]] void MENULOOP();

// State the dispatcher changes.
void set_auto_done(bool done);
void set_lightbar(bool on);
void close_command_file();
// A menu name is a bare name: no directory parts.
bool valid_menu_name(std::string_view name);
