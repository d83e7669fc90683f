#include "users/commands.h"

#include <string>

#include "core/gensubs.h"
#include "core/stats.h"
#include "core/vars.h"
#include "multinode/nodes.h"
#include "term/pipes.h"
#include "users/login.h"
#include "users/services.h"
#include "users/sysop_tools.h"
#include "users/user_editor.h"
#include "users/users.h"

namespace {

// The users list a login command names: P1, else the current list, else
// "users". A list that does not exist yet is made.
bool users_list_for(const Command& c, std::string& list)
{
    list = !c.p1.empty() ? c.p1 : (!CURUFILE.empty() ? CURUFILE.str() : std::string("users"));
    if (!is_bare_name(list)) {
        WRITELOG("|12Menu command " + c.code + " names no users list of this board: " + list);
        return false;
    }
    if (!users_list_exists(list))
        INITUSERLIST(list);
    return true;
}

// A guest account: no password is asked, the menu decided to let him in.
void guest(const Command& c)
{
    OpenUsers list(CURUFILE.view());
    if (!list)
        return;
    int n = FINDUSER(c.p1);
    if (n != -1) {
        SEEKUSER(n);
        UNUM = static_cast<std::int16_t>(READUSER(*UREC));
        if (UNUM > 0) {
            set_logged_in(CURUFILE.view());
            NODEUPDATE(UREC->HANDLE.view(), "Logged In", NodeOp::Add);
        }
    }
}

// The value a level or time command stores. Each command assigns its own
// field by name: the record is packed and TIMELEFT sits at an odd offset, so
// a member pointer (which assumes the field's natural alignment) would store
// through a misaligned address.
std::int16_t level_of(const Command& c) { return static_cast<std::int16_t>(VALU(c.p1)); }

constexpr CommandEntry table[] = {
    {"LOGIN",
     [](const Command& c) {
         std::string list;
         if (users_list_for(c, list)) {
             CURUFILE = list;
             LOGINUSER(list);
         }
     }},
    {"APPLY",
     [](const Command& c) {
         std::string list;
         if (users_list_for(c, list))
             APPLYUSER(list);
     }},
    {"CHECK",
     [](const Command& c) {
         std::string list;
         if (users_list_for(c, list))
             CHECKUSER(list);
     }},
    {"GUEST", guest},
    {"!NAME", [](const Command& c) { if (UREC) UREC->HANDLE = c.p1; }},
    {"!MLVL", [](const Command& c) { if (UREC) UREC->LVL = level_of(c); }},
    {"!XLVL", [](const Command& c) { if (UREC) UREC->XLVL = level_of(c); }},
    {"!TIME", [](const Command& c) { if (UREC) UREC->TIMELEFT = level_of(c); }},
    {"!BAUD", [](const Command& c) { BAUDRATE = static_cast<std::uint16_t>(VALU(c.p1)); }},
    {"!@!@!", [](const Command& c) { ERASEUSER(VALU(c.p1)); }},
    {"EXPRT", [](const Command&) { if (UREC) UREC->EXPERT = !UREC->EXPERT; }},
    {"PASWD", [](const Command&) { CHANGEPASSWORD(); }},
    {"CANSI", [](const Command&) { ASKEMULATION(); }},
    {"CKRIP", [](const Command&) { PROBERIP(); }},
    {"CHCOR", [](const Command&) { PROBETESSERA(); }},
    {"SCHAT", [](const Command&) { PAGESYSOP(); }},
    // The reason a caller typed: his colours, none of the codes that reach
    // past the text.
    {"CHATR",
     [](const Command&) {
         reload_stats();
         PIPEOUT2LN(SYSSTATS.LASTCHATREASON.view(), TextFrom::Caller);
     }},
    {"BLIST", [](const Command&) { LISTBLACKLIST(); }},
    {"LSTBL", [](const Command&) { LISTBLACKLIST(); }},
    {"ADDBL", [](const Command&) { ADDBLACKLIST(""); }},
    {"DELBL", [](const Command&) { REMOVEBLACKLIST(); }},
    {"SYSLG", [](const Command&) { VIEWSYSLOG(); }},
    {"DELSY", [](const Command&) { DELETESYSLOG(); }},
    {"EUSER",
     [](const Command& c) {
         std::string list = !c.p1.empty() ? c.p1 : !c.p2.empty() ? c.p2 : CURUFILE.str();
         if (list.empty())
             list = "users";
         if (!is_bare_name(list)) {
             WRITELOG("|12Menu command " + c.code + " names no users list of this board: " + list);
             return;
         }
         USEREDITOR(list);
     }},
    {"MAKEU", [](const Command&) { CREATEUSER(); }},
};
static_assert(table_matches(table, users_command_names));

}  // namespace

CommandTable users_commands() { return table; }
