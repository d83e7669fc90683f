#include "msgbase/commands.h"

#include "core/gensubs.h"
#include "core/vars.h"
#include "msgbase/areas.h"
#include "msgbase/email.h"
#include "msgbase/feedback.h"
#include "msgbase/reader.h"
#include "msgbase/storage.h"

namespace {

constexpr CommandEntry table[] = {
    {"MAREA", [](const Command&) { SELECTAREA(); }},
    {"MAREX", [](const Command& c) { CHANGEAREA(VALU(marked_value(c)), false); }},
    {"MNEXT", [](const Command&) { next_area(); }},
    {"MPREV", [](const Command&) { previous_area(); }},
    {"BEDIT", [](const Command&) { edit_current_area(); }},
    {"MAKEA", [](const Command&) { make_area(); }},
    {"KILLM", [](const Command&) { kill_area(); }},
    {"KFARA", [](const Command&) { kill_area(); }},
    // The ten oldest messages of the current area and every deleted one go.
    {"!ADEL",
     [](const Command&) {
         if (CURMSGAREA > 0)
             PACKBASE(MsgBase::area(CURMSGAREANAME.view(), CURCONF), 10);
     }},
    {"MREAD", [](const Command&) { read_messages(); }},
    {"MPOST", [](const Command&) { post_message(); }},
    {"MKILL", [](const Command&) { delete_messages(0); }},
    {"MEDIT", [](const Command&) { edit_message(0); }},
    // ALL in either parameter scans every area the caller may enter.
    {"MNEWS", [](const Command& c) { newscan(c.p1 == "all" || c.p2 == "all"); }},
    {"ESEND", [](const Command&) { send_email(); }},
    {"EREAD", [](const Command&) { read_email(); }},
    {"ENEWS", [](const Command&) { email_newscan(); }},
    {"EKILL", [](const Command&) { delete_email(); }},
    {"ESCAN", [](const Command&) { scan_email(); }},
    {"FEEDB", [](const Command&) { READFEEDBACK(); }},
    // The addressee in P1, or empty for the SysOp and the staff list.
    {"FDBAK", [](const Command& c) { post_feedback(c.p1); }},
};
static_assert(table_matches(table, msgbase_command_names));

}  // namespace

CommandTable msgbase_commands() { return table; }
