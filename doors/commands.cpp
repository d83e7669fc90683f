#include "doors/commands.h"

#include "core/gensubs.h"
#include "doors/doors.h"

namespace {

constexpr CommandEntry table[] = {
    // The door's number is P1, or P2 when P1 is AUTO.
    {"@DOOR", [](const Command& c) { open_door(VALU(auto_value(c))); }},
    {"RDOOR", [](const Command&) { return_to_door(); }},
    {"LDOOR", [](const Command& c) { list_doors(c.p2); }},
    {"EDOOR", [](const Command& c) { edit_door(c.p2); }},
    {"DDOOR", [](const Command& c) { delete_door(c.p2); }},
};
static_assert(table_matches(table, doors_command_names));

}  // namespace

CommandTable doors_commands() { return table; }
