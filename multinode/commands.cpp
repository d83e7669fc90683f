/*
 * Ties each menu command name to a lambda that ignores its Command and calls the matching
 * parameterless display function.
 */
#include "multinode/commands.h"

#include "multinode/nodes.h"

namespace {

constexpr CommandEntry table[] = {
    {"WHO", [](const Command&) { WHO(); }},
    {"WHOIS", [](const Command&) { WHOIS(); }},
    {"AVAIL", [](const Command&) { AVAIL(); }},
};
static_assert(table_matches(table, multinode_command_names));

}  // namespace

CommandTable multinode_commands() { return table; }
