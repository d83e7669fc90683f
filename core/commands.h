// Menu commands as modules see them. Every module that acts on command codes
// exports a table of its own codes (its commands.cpp); the node's main puts
// the tables together for the dispatcher. A module that is not part of the
// node has no table, and its codes are unknown codes.
#pragma once

#include <span>
#include <string>
#include <string_view>

// One command as the dispatcher hands it over: the code in upper case, the
// parameters in lower case.
struct Command {
    std::string p1, p2, code;
};

using CommandProc = void (*)(const Command&);

struct CommandEntry {
    std::string_view code;
    CommandProc run;
};

using CommandTable = std::span<const CommandEntry>;

// Is p one of the markers AUTO or EVERY (any case)?
bool is_marker(std::string_view p);
// The value of a code that may be marked AUTO or EVERY: P2 when P1 holds the
// marker, P1 otherwise.
const std::string& marked_value(const Command& c);
// The value of a code that knows only AUTO as its marker.
const std::string& auto_value(const Command& c);

// True when the table holds exactly the codes of names, in the same order:
// each module pairs its table with the names-only list the board tool reads
// (command_names.h) and checks the two with a static_assert.
constexpr bool table_matches(std::span<const CommandEntry> table, std::span<const std::string_view> names)
{
    if (table.size() != names.size())
        return false;
    for (std::size_t i = 0; i < table.size(); ++i)
        if (table[i].code != names[i])
            return false;
    return true;
}
