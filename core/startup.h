// Start-up, the command line and the one way out of a node: halting with an
// exit code.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/cstr.h"

// The menu named with -M: where a direct login (the return from a door)
// starts.
extern CStr<25> RETURNTO;

// What the node's command line asked for. The caller applies it: the user,
// speed, node, menu, list and file go to the session state, the emulation,
// line drawing and output target to the terminal.
struct CommandLine {
    std::int16_t user = -1;     // -U
    std::uint16_t baud = 0;     // -B
    std::uint8_t node = 0;      // -N
    std::string menu;           // -M
    std::string users_list;     // -F, empty when not given
    std::string config_file;    // -C, empty when not given
    int emulation = -1;         // -ANSI 1, -NOANSI 2, -RIP 3; -1 when not given
    bool eight_bit = false;     // -8BIT
    int output_target = -1;     // -LOCAL 0, -REMOTE 2; -1 when not given
};

// The value of -B: an unsigned speed, cut to the largest the field holds.
std::uint16_t speed_value(std::string_view s);

// The exit code of a direct login (-U n -M menu) that names nobody: a
// number past the end of the users list, or a free slot.
constexpr int EXIT_NO_SUCH_USER = 7;

// Walks the arguments (without the program name) as the node's command line
// does: case-insensitive switches; a value is read from the next argument and
// that argument is examined as a switch again in the next step. -? and -H
// show the help screen and exit 255.
CommandLine walk_command_line(const std::vector<std::string>& args);

// The help screen on the local console, then exit 255.
[[noreturn]] void show_help_screen();

// The users module's start-up step (prepare the list, rebuild its index).
void set_users_preparation(void (*fn)());

// Start-up steps of the core: configuration, strings, users list,
// statistics. A failure halts with 255. The node's main sets the state of
// the modules above the core (start menu, output target) afterwards.
void STARTUP();

// The halt path: statistics saved, the halt and dispose lines logged, the
// session records released, local colour 7, exit with the code.
[[noreturn]] void HALTNODE(int code);

// Work a module must do however the process ends (the node table's entry):
// called with the exit code, once, by every way out below.
void add_exit_hook(void (*fn)(int code));

// Ends the node at once with a run-time error number (a failed file operation
// that its module treats as fatal): no halt path, no log line.
[[noreturn]] void runtime_error_exit(int code);

// Ends the node at once without the halt path (help screen, missing menu
// file, the SysOp's halt commands): the terminal is restored, nothing else.
[[noreturn]] void exit_now(int code);
