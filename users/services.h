// Small services several parts of the node share: the password question,
// paging the SysOp, changing one's password, the range question and running
// an outside program.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

bool ASKPASSWORD(std::string_view password);
void PAGESYSOP();
void PAGESIREN();
void CHANGEPASSWORD();
// Asks a range within first..last (the defaults; last is the maximum). The
// answer is kept within 1..last and in order; quitting gives -1, -1.
void RANGEPROMPT(std::int16_t& first, std::int16_t& last);
// Runs the expanded template through the command interpreter. True when the
// program started and exited with code 0.
bool RUNEXTERNAL(std::string_view command_template);
// Runs a command line through the command interpreter (COMSPEC "/C", or the
// shell when COMSPEC is unset) with the terminal handed over; the program's
// exit code, or -1 when it could not run (logged).
int run_shell_command(std::string_view command);
// The command line RUNEXTERNAL builds from a template (%1 port, %2 speed,
// %3 "@" + the batch download list).
std::string expand_external(std::string_view command_template);
