// Menu files and the menu loop, the main loop of every session.
#pragma once

#include <string>
#include <string_view>

#include "core/cstr.h"
#include "core/records.h"

// The menu state of the session.
extern CStr<25> CURMENUFILE;   // the current menu's name
extern CStr<25> PREVMENUFILE;  // the last menu entered successfully
extern MENUREC CURMENU;        // the current menu's header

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
