/*
 * Binds the menu module's command codes to their actions. DISPATCH looks a code up in the table
 * handed out by menus_commands and calls the entry with a Command whose code is in upper case and
 * whose two parameters are in lower case. A menu switch does not load anything here: it changes
 * CURMENUFILE, PREVMENUFILE and two flags, and MENULOOP checks and loads the new menu afterwards.
 */
#include "menus/commands.h"

#include <string>

#include "core/cnfgrec.h"
#include "core/gensubs.h"
#include "core/startup.h"
#include "core/vars.h"
#include "menus/menus.h"
#include "multinode/nodes.h"
#include "platform/console.h"
#include "term/input.h"
#include "term/output.h"
#include "term/pipes.h"
#include "users/services.h"
#include "users/users.h"

namespace {

// Only records the switch; ENTERMENU checks the access condition and password later, because the
// two names then differ. With "main" current and "files" asked for, PREVMENUFILE becomes "main"
// and CURMENUFILE "files", and a refusal puts "main" back. A rejected name leaves the menu state
// as it was.
void switch_menu(const Command& c, bool bars)
{
    const std::string& name = marked_value(c);
    if (!is_bare_name(name)) {
        WRITELOG("|12Menu command " + c.code + " names no menu of this board: " + name);
        return;
    }
    // Has to come before CURMENUFILE is overwritten, or the menu to fall back on is lost.
    PREVMENUFILE = CURMENUFILE.view();
    // Lets MENULOOP run the AUTO commands of the menu switched to.
    set_auto_done(false);
    CURMENUFILE = name;
    set_lightbar(bars);
}

void show_help()
{
    std::string name = LOWERSTR(CURMENU.ANSIF.view());
    if (is_bare_name(name) && EXIST(name))
        SHOWFILE(name);
}

// The entry stays while the caller is asked: one who answers No is still
// on-line (the menu loop brings his activity up to date again).
void logoff(const Command& c)
{
    std::string handle = user_record().HANDLE.str();
    NODEUPDATE(handle, "Logging off...", NodeOp::Update);
    if ((MATCH(c.p1, "ASK") || MATCH(c.p2, "ASK")) && !YESNO(MYSTR->LOGOFFPROMPT.view(), false))
        return;
    NODEUPDATE(handle, "", NodeOp::Remove);
    close_command_file();
    if (UREC)
        SAVEUSER(*UREC);
    HALTNODECLEAN(0);
}

void exec_program(const Command& c)
{
    // Logged before the start, so the entry exists even if the program hangs. DISPATCH has already
    // put the command line in lower case.
    WRITELOG("|12EXEC: |15" + c.p1);
    run_shell_command(c.p1);
}

// N is deduced from the member pointer, so one function serves fields of different lengths. The
// text is edited in a copy and then assigned back to CNF; nothing here writes the configuration to
// disk.
template <std::size_t N>
void edit_config_field(CStr<N> CONFIGREC::*field)
{
    std::string s((CNF->*field).view());
    FIELDEDIT(s, CONCOL(), CONROW(), 40);
    CNF->*field = s;
}

// Having an entry is what matters: find_code then succeeds, and DISPATCH does not log the code as
// unknown.
void ignored(const Command&) {}

// Codes must be written in upper case, since DISPATCH upper-cases the menu's code and find_code
// compares exactly.
constexpr CommandEntry table[] = {
    {"@MENU", [](const Command& c) { switch_menu(c, false); }},
    {"@BARS", [](const Command& c) { switch_menu(c, true); }},
    {"@PREV", [](const Command&) { CURMENUFILE = PREVMENUFILE.view(); }},
    {"@HELP", [](const Command&) { show_help(); }},
    {"@EXEC", exec_program},
    {"GDBYE", logoff},
    {"!HALT", [](const Command&) { exit_now(255); }},
    {"!HLTX", [](const Command& c) { exit_now(VALU(c.p1)); }},
    {"CONF1", [](const Command&) { CURCONF = 1; }},
    {"CONF2", [](const Command&) { CURCONF = 2; }},
    {"CONF3", [](const Command&) { CURCONF = 3; }},
    {"CONF4", [](const Command&) { CURCONF = 4; }},
    {"CONF5", [](const Command&) { CURCONF = 5; }},
    {"CONFX", [](const Command& c) { CURCONF = static_cast<std::uint8_t>(VALU(auto_value(c))); }},

    // The configuration in memory, edited at the cursor. Which fields |SYSO
    // and |AUTL were meant for was never settled: they edit the board's name.
    {"|SYSN", [](const Command&) { edit_config_field(&CONFIGREC::FULLSYSNAME); }},
    {"|SYSO", [](const Command&) { edit_config_field(&CONFIGREC::FULLSYSNAME); }},
    {"|AUTL", [](const Command&) { edit_config_field(&CONFIGREC::FULLSYSNAME); }},
    {"|SDIR", [](const Command&) { edit_config_field(&CONFIGREC::SYSDIR); }},
    {"|MDIR", [](const Command&) { edit_config_field(&CONFIGREC::MSGDIR); }},
    {"|UDIR", [](const Command&) { edit_config_field(&CONFIGREC::UPLOADDIR); }},
    {"|BDIR", [](const Command&) { edit_config_field(&CONFIGREC::SYSLOGDIR); }},
    {"|SWAP", [](const Command&) { edit_config_field(&CONFIGREC::SWAPDIR); }},
    {"|MENU", [](const Command&) { edit_config_field(&CONFIGREC::MENUDIR); }},
    {"|DOOR", [](const Command&) { edit_config_field(&CONFIGREC::DOORDIR); }},
    {"|WORK", [](const Command&) { edit_config_field(&CONFIGREC::WORKDIR); }},
    {"|NDIR", [](const Command&) { edit_config_field(&CONFIGREC::NETDIR); }},
    {"|DSZL", [](const Command&) { edit_config_field(&CONFIGREC::DSZLOG); }},
    {"|DATA", [](const Command&) { edit_config_field(&CONFIGREC::DATADIR); }},
    {"|FMAL", [](const Command&) { edit_config_field(&CONFIGREC::FILEMAILDIR); }},
    {"|MDAT", [](const Command&) { edit_config_field(&CONFIGREC::MENUDATADIR); }},
    {"|PWST", [](const Command&) { edit_config_field(&CONFIGREC::PWSTRING); }},
    {"|CTPW", [](const Command&) { edit_config_field(&CONFIGREC::CHATPW); }},
    {"|INIT", [](const Command&) { edit_config_field(&CONFIGREC::MODEMINITSTR); }},
    {"|HNUP", [](const Command&) { edit_config_field(&CONFIGREC::MODEMHANGUPSTR); }},

    // Recognised, no effect.
    {"UPAGE", ignored}, {"LSTIT", ignored}, {"FNEWS", ignored}, {"DELFL", ignored}, {"!CLIK", ignored},
    {"|PRIV", ignored}, {"|VIDO", ignored}, {"|SNOW", ignored}, {"|BELL", ignored}, {"|UMES", ignored},
    {"|STAT", ignored}, {"|PORT", ignored}, {"|BAUD", ignored}, {"|MINI", ignored}, {"|MAXT", ignored},
    {"|CHTH", ignored}, {"|CHTG", ignored}, {"|TMOT", ignored}, {"|MULT", ignored}, {"|NODE", ignored},
    {"|NORM", ignored}, {"|TOPC", ignored}, {"|LOCL", ignored}, {"|LINE", ignored}, {"|SBAR", ignored},
    {"|DEFS", ignored}, {"|", ignored},
};
// Ties the table to the name list in the header at compile time, so a code is added or removed in
// both.
static_assert(table_matches(table, menus_command_names));

}  // namespace

// The array lives as long as the program, so the dispatcher may keep the result and point into its
// entries.
CommandTable menus_commands() { return table; }
