/*
 * Ties the file base's menu command names to the functions that carry them out. Each entry pairs a
 * name with a captureless lambda, which passes on the command's automatic value where the handler
 * takes one and ignores the command otherwise. The menu code gets the table through
 * filebase_commands().
 */
#include "filebase/commands.h"

#include "core/gensubs.h"
#include "filebase/batch.h"
#include "filebase/fareas.h"
#include "filebase/listing.h"
#include "filebase/transfers.h"

namespace {

constexpr CommandEntry table[] = {
    {"FAREA", [](const Command&) { choose_file_area(); }},
    {"FAREX",
     [](const Command& c) {
         // Called for its side effect: it makes a missing area list before CHANGEFILEAREA checks
         // the number against it.
         count_file_areas();
         // Area numbers are bytes: 257 is area 1.
         CHANGEFILEAREA(static_cast<std::uint8_t>(VALU(auto_value(c))));
     }},
    {"FNEXT", [](const Command&) { next_file_area(); }},
    {"FPREV", [](const Command&) { previous_file_area(); }},
    {"FLIST", [](const Command&) { FLIST(); }},
    {"DNLOD", [](const Command& c) { DNLOD(auto_value(c)); }},
    {"UPLOD", [](const Command& c) { UPLOD(auto_value(c)); }},
    {"LSBAT", [](const Command&) { list_batch(); }},
    {"RMBAT", [](const Command&) { remove_from_batch(); }},
    {"CLBAT", [](const Command&) { batch_clear(); }},
    {"ADDFL", [](const Command&) { add_one_file(); }},
    {"ADD**", [](const Command&) { add_files_asking(); }},
    {"MAS**", [](const Command&) { add_files_mass(); }},
    {"FEDIT", [](const Command&) { edit_current_file_area(); }},
    {"FAADD", [](const Command&) { add_file_area(); }},
};
// Compares the table with the header's names at compile time.
static_assert(table_matches(table, filebase_command_names));

}  // namespace

CommandTable filebase_commands() { return table; }
