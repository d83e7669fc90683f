// Start-up, the command line and the one way out of a node: halting with an
// exit code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Walks the arguments (without the program name) as the node's command line
// does: case-insensitive switches; a value is read from the next argument and
// that argument is examined as a switch again in the next step. -? and -H
// show the help screen and exit 255.
void walk_command_line(const std::vector<std::string>& args);

// The help screen on the local console, then exit 255.
[[noreturn]] void show_help_screen();

// The users module's start-up step (prepare the list, rebuild its index).
void set_users_preparation(void (*fn)());

// Start-up steps: configuration, strings, users list, statistics. A failure
// halts with 255.
void STARTUP();

// The halt path: statistics saved, the halt and dispose lines logged, the
// session records released, local colour 7, exit with the code.
[[noreturn]] void HALTNODE(int code);

// Ends the node at once with a run-time error number (a failed file operation
// that its module treats as fatal): no halt path, no log line.
[[noreturn]] void runtime_error_exit(int code);

// Ends the node at once without the halt path (help screen, missing menu
// file, the SysOp's halt commands): the terminal is restored, nothing else.
[[noreturn]] void exit_now(int code);
