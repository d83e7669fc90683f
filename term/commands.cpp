/*
 * Binds the screen's menu command names to the functions that carry them out. Most entries pass
 * their parameters straight to the output routines or set the emulation. The file commands look in
 * MENUDIR, and the pause leaves its key in INPUT for the command after it.
 */
#include "term/commands.h"

#include <random>
#include <string>

#include "core/cnfgrec.h"
#include "core/gensubs.h"
#include "term/input.h"
#include "term/output.h"
#include "term/pipes.h"

namespace {

void print_file(const Command& c)
{
    if (!is_bare_name(c.p1))
        return;
    std::string path = host_path(CNF->MENUDIR.view()) + c.p1;
    if (EXIST(path))
        SHOWFILE(path);
}

void random_screen(const Command& c)
{
    if (!is_bare_name(c.p1))
        return;
    std::mt19937 gen(static_cast<std::uint32_t>(NOW()));
    int count = VALU(c.p2);
    // A count of 3 draws 0 to 2, so the name gets 0, 1 or 2 appended. A count of zero or less
    // would give the distribution an inverted range, so it takes 0.
    int n = count > 0 ? std::uniform_int_distribution<int>(0, count - 1)(gen) : 0;
    SHOWFILE(host_path(CNF->MENUDIR.view()) + c.p1 + std::to_string(n));
}

void pause_line(const Command& c)
{
    PIPEOUT2LN(c.p1);
    // A special key ends the pause like any key, but it is no letter: the
    // next command finds nothing in INPUT.
    Key k = read_key();
    // Enter leaves a single byte 13 here, not an empty text.
    INPUT = k.special() ? std::string() : std::string(1, static_cast<char>(k.ch));
}

constexpr CommandEntry table[] = {
    {"CLEAR", [](const Command&) { CLS(); }},
    {"CLEOL", [](const Command&) { CLEARLINE(); }},
    {"PRINT", print_file},
    {"WRITE", [](const Command& c) { PIPEOUT2LN(c.p1); }},
    {"PAUSE", pause_line},
    {"MOVXY", [](const Command& c) { MOVETO(VALU(c.p1), VALU(c.p2)); }},
    {"RANDM", random_screen},
    {"!ANSI", [](const Command&) { EMULATION = Emulation::Ansi; }},
    {"!MONO", [](const Command&) { EMULATION = Emulation::Mono; }},
    {"!RIP", [](const Command&) { EMULATION = Emulation::Rip; }},
    {"!NONE", [](const Command&) { EMULATION = Emulation::None; }},
    {"!8BIT", [](const Command&) { EIGHTBIT = !EIGHTBIT; }},
};
// A new command needs both a table entry and a name in the header, or the build stops here.
static_assert(table_matches(table, term_command_names));

}  // namespace

CommandTable term_commands() { return table; }
