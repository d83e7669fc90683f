#include "menus/dispatch.h"

#include <cstring>
#include <random>
#include <string>

#include "core/gensubs.h"
#include "core/startup.h"
#include "core/vars.h"
#include "menus/menus.h"
#include "msgbase/areas.h"
#include "msgbase/storage.h"
#include "multinode/nodes.h"
#include "platform/console.h"
#include "term/input.h"
#include "term/output.h"
#include "term/pipes.h"
#include "users/access.h"
#include "users/login.h"
#include "users/services.h"
#include "users/users.h"

namespace {

struct Cmd {
    std::string p1, p2, code;
};

bool is_marker(std::string_view p) { return MATCH(p, "AUTO") || MATCH(p, "EVERY"); }

// The value of a code that may be marked: P2 when P1 holds the marker.
const std::string& marked_value(const Cmd& c) { return is_marker(c.p1) ? c.p2 : c.p1; }
const std::string& auto_value(const Cmd& c) { return MATCH(c.p1, "AUTO") ? c.p2 : c.p1; }

// A name that becomes part of a path must stay a bare name.
bool bare_name(std::string_view n)
{
    return n.find('/') == std::string_view::npos && n.find('\\') == std::string_view::npos &&
           n.find("..") == std::string_view::npos;
}

void switch_menu(const Cmd& c, bool bars)
{
    const std::string& name = marked_value(c);
    if (!valid_menu_name(name)) {
        WRITELOG("|12Menu command " + c.code + " names no menu of this board: " + name);
        return;
    }
    PREVMENUFILE = CURMENUFILE.view();
    set_auto_done(false);
    CURMENUFILE = name;
    set_lightbar(bars);
}

// The users list a login command names: P1, else the current list, else "users".
bool users_list_for(const Cmd& c, std::string& list)
{
    list = !c.p1.empty() ? c.p1 : (!CURUFILE.empty() ? CURUFILE.str() : std::string("users"));
    if (!bare_name(list)) {
        WRITELOG("|12Menu command " + c.code + " names no users list of this board: " + list);
        return false;
    }
    if (!EXIST(host_path(CNF->DATADIR.view()) + list + ".lst"))
        INITUSERLIST(list);
    return true;
}

void logoff(const Cmd& c)
{
    std::string handle = user_record().HANDLE.str();
    NODEUPDATE(handle, "Logging off...", 'D');
    if ((MATCH(c.p1, "ASK") || MATCH(c.p2, "ASK")) && !YESNO(MYSTR->LOGOFFPROMPT.view(), false))
        return;
    NODEUPDATE(handle, "", 'D');
    close_command_file();
    if (UREC)
        SAVEUSER(*UREC);
    HALTNODECLEAN(0);
}

void exec_program(const Cmd& c)
{
    WRITELOG("|12EXEC: |15" + c.p1);
    run_shell_command(c.p1);
}

void print_file(const Cmd& c)
{
    if (!bare_name(c.p1))
        return;
    std::string path = host_path(CNF->MENUDIR.view()) + c.p1;
    if (!c.p1.empty() && EXIST(path))
        SHOWFILE(path);
}

void random_screen(const Cmd& c)
{
    if (!bare_name(c.p1))
        return;
    std::mt19937 gen(static_cast<std::uint32_t>(NOW()));
    int count = VALU(c.p2);
    int n = count > 0 ? std::uniform_int_distribution<int>(0, count - 1)(gen) : 0;
    SHOWFILE(host_path(CNF->MENUDIR.view()) + c.p1 + std::to_string(n));
}

void pause_line(const Cmd& c)
{
    PIPEOUT2LN(c.p1);
    std::uint8_t k = WAITKEY();
    INPUT = std::string(1, static_cast<char>(k));
}

template <std::size_t N>
void edit_config_field(CStr<N> CONFIGREC::*field)
{
    std::string s((CNF->*field).view());
    FIELDEDIT(s, CONCOL(), CONROW(), 40);
    CNF->*field = s;
}

void set_level(std::int16_t USERREC::*field, const Cmd& c)
{
    if (UREC)
        UREC->*field = VALU(c.p1);
}

// Codes whose modules are not part of the node yet. Each names the module
// that takes it over; until then the command does nothing.
void messages_module(const Cmd&) {}
void email_module(const Cmd&) {}
void files_module(const Cmd&) {}
void doors_module(const Cmd&) {}
void pager_module(const Cmd&) {}
void chat_module(const Cmd&) {}
void script_module(const Cmd&) {}
void community_module(const Cmd&) {}
void preferences_module(const Cmd&) {}
void user_editor_module(const Cmd&) {}
void log_and_blacklist_module(const Cmd&) {}
void ignored(const Cmd&) {}

struct Entry {
    const char* code;
    void (*run)(const Cmd&);
};

const Entry table[] = {
    // Menus and flow
    {"@MENU", [](const Cmd& c) { switch_menu(c, false); }},
    {"@BARS", [](const Cmd& c) { switch_menu(c, true); }},
    {"@PREV", [](const Cmd&) { CURMENUFILE = PREVMENUFILE.view(); }},
    {"@HELP",
     [](const Cmd&) {
         std::string name = LOWERSTR(CURMENU.ANSIF.view());
         if (!name.empty() && bare_name(name) && EXIST(name))
             SHOWFILE(name);
     }},
    {"SCRPT",
     [](const Cmd& c) {
         WRITELOG("|14Running Cor-Script: " + c.p1);
         script_module(c);
     }},
    {"@EXEC", exec_program},
    {"GDBYE", logoff},
    {"!HALT", [](const Cmd&) { exit_now(255); }},
    {"!HLTX", [](const Cmd& c) { exit_now(VALU(c.p1)); }},
    {"EXPRT", [](const Cmd&) { if (UREC) UREC->EXPERT = !UREC->EXPERT; }},
    {"CONF1", [](const Cmd&) { CURCONF = 1; }},
    {"CONF2", [](const Cmd&) { CURCONF = 2; }},
    {"CONF3", [](const Cmd&) { CURCONF = 3; }},
    {"CONF4", [](const Cmd&) { CURCONF = 4; }},
    {"CONF5", [](const Cmd&) { CURCONF = 5; }},
    {"CONFX", [](const Cmd& c) { CURCONF = static_cast<std::uint8_t>(VALU(auto_value(c))); }},

    // Users and login
    {"LOGIN",
     [](const Cmd& c) {
         std::string list;
         if (users_list_for(c, list)) {
             CURUFILE = list;
             LOGINUSER(list);
         }
     }},
    {"APPLY",
     [](const Cmd& c) {
         std::string list;
         if (users_list_for(c, list))
             APPLYUSER(list);
     }},
    {"CHECK",
     [](const Cmd& c) {
         std::string list;
         if (users_list_for(c, list))
             CHECKUSER(list);
     }},
    {"GUEST",
     [](const Cmd& c) {
         if (!OPENUSERS(CURUFILE.view()))
             return;
         int n = FINDUSER(c.p1);
         if (n != -1) {
             SEEKUSER(n);
             UNUM = static_cast<std::int16_t>(READUSER(*UREC));
         }
         CLOSEUSERS();
     }},
    {"!NAME", [](const Cmd& c) { if (UREC) UREC->HANDLE = c.p1; }},
    {"!MLVL", [](const Cmd& c) { set_level(&USERREC::LVL, c); }},
    {"!XLVL", [](const Cmd& c) { set_level(&USERREC::XLVL, c); }},
    {"!TIME", [](const Cmd& c) { set_level(&USERREC::TIMELEFT, c); }},
    {"!BAUD", [](const Cmd& c) { BAUDRATE = static_cast<std::uint16_t>(VALU(c.p1)); }},
    {"!USER", community_module},
    {"EUSER", user_editor_module},
    {"MAKEU", user_editor_module},
    {"!@!@!", [](const Cmd& c) { ERASEUSER(VALU(c.p1)); }},
    {"FEEDB", log_and_blacklist_module},
    {"SYSLG", log_and_blacklist_module},
    {"DELSY", log_and_blacklist_module},
    {"BLIST", log_and_blacklist_module},
    {"LSTBL", log_and_blacklist_module},
    {"ADDBL", log_and_blacklist_module},
    {"DELBL", log_and_blacklist_module},
    {"PASWD", [](const Cmd&) { CHANGEPASSWORD(); }},
    {"CANSI", [](const Cmd&) { ASKEMULATION(); }},
    {"CKRIP", [](const Cmd&) { PROBERIP(); }},
    {"CHCOR", [](const Cmd&) { PROBETESSERA(); }},
    {"!ANSI", [](const Cmd&) { EMULATION = 1; }},
    {"!MONO", [](const Cmd&) { EMULATION = 2; }},
    {"!RIP", [](const Cmd&) { EMULATION = 3; }},
    {"!NONE", [](const Cmd&) { EMULATION = 0; }},
    {"!8BIT", [](const Cmd&) { EIGHTBIT = !EIGHTBIT; }},

    // Messages and e-mail
    {"MAREA", [](const Cmd&) { SELECTAREA(); }},
    {"MAREX",
     [](const Cmd& c) {
         const std::string& v = is_marker(c.p1) ? c.p2 : c.p1;
         CHANGEAREA(VALU(v), false);
     }},
    {"MNEXT", [](const Cmd&) { next_area(); }},
    {"MPREV", [](const Cmd&) { previous_area(); }},
    {"MPOST", messages_module}, {"MREAD", messages_module},
    {"MNEWS", messages_module}, {"MKILL", messages_module}, {"MEDIT", messages_module},
    {"BEDIT", [](const Cmd&) { edit_current_area(); }},
    {"MAKEA", [](const Cmd&) { make_area(); }},
    {"KILLM", [](const Cmd&) { kill_area(); }},
    {"KFARA", [](const Cmd&) { kill_area(); }},
    // The ten oldest messages of the current area and every deleted one go.
    {"!ADEL",
     [](const Cmd&) {
         if (CURMSGAREA > 0)
             PACKBASE(BASE_AREA, CURCONF, CURMSGAREANAME.view().substr(0, 10), 10);
     }},
    {"ESEND", email_module}, {"EREAD", email_module}, {"ENEWS", email_module},
    {"EKILL", email_module}, {"ESCAN", email_module},

    // Files
    {"FAREA", files_module}, {"FAREX", files_module}, {"FNEXT", files_module}, {"FPREV", files_module},
    {"FLIST", files_module}, {"DNLOD", files_module}, {"UPLOD", files_module}, {"LSBAT", files_module},
    {"RMBAT", files_module}, {"CLBAT", files_module}, {"ADDFL", files_module}, {"ADD**", files_module},
    {"MAS**", files_module}, {"FEDIT", files_module}, {"FAADD", files_module},

    // Doors, chat and nodes
    {"@DOOR", doors_module},
    {"RDOOR", [](const Cmd&) { HALTNODE(31); }},
    {"LDOOR", doors_module}, {"EDOOR", doors_module}, {"DDOOR", doors_module},
    {"WHO", [](const Cmd&) { WHO(); }},
    {"WHOIS", [](const Cmd&) { WHOIS(); }},
    {"PAGME", pager_module},
    {"IRC", chat_module},
    {"SCHAT", [](const Cmd&) { PAGESYSOP(); }},
    {"CHATR", [](const Cmd&) { PIPEOUT2LN(SYSSTATS.LASTCHATREASON.view()); }},

    // Community features
    {"ULIST", community_module}, {"TWALL", community_module}, {"RLINE", community_module},
    {"RNBBS", community_module}, {"BBADD", community_module}, {"BBLST", community_module},
    {"BBDEL", ignored}, {"BBEDT", ignored},
    {"AMESG", community_module}, {"FDBAK", community_module}, {"TBANK", community_module},
    {"AVAIL", [](const Cmd&) { AVAIL(); }},
    {"GLANG", community_module}, {"!LANG", community_module}, {"LANGX", community_module},

    // User preferences
    {"UC8BT", preferences_module}, {"UCNOT", preferences_module}, {"UCSCR", preferences_module},
    {"UCMHD", preferences_module}, {"UCEMU", preferences_module}, {"UCFIL", preferences_module},
    {"UCSIG", preferences_module}, {"UCHOT", preferences_module}, {"UTEST", preferences_module},
    {"UCREG", preferences_module}, {"UCSTS", preferences_module}, {"UCPMT", preferences_module},
    {"UCINP", preferences_module}, {"UCINS", preferences_module}, {"UCBOX", preferences_module},
    {"UCMSC", preferences_module}, {"UCCMD", preferences_module},

    // Screen
    {"CLEAR", [](const Cmd&) { CLS(); }},
    {"CLEOL", [](const Cmd&) { CLEARLINE(); }},
    {"PRINT", print_file},
    {"WRITE", [](const Cmd& c) { PIPEOUT2LN(c.p1); }},
    {"PAUSE", pause_line},
    {"MOVXY", [](const Cmd& c) { MOVETO(VALU(c.p1), VALU(c.p2)); }},
    {"RANDM", random_screen},

    // The configuration in memory, edited at the cursor
    {"|SYSN", [](const Cmd&) { edit_config_field(&CONFIGREC::FULLSYSNAME); }},
    {"|SYSO", [](const Cmd&) { edit_config_field(&CONFIGREC::FULLSYSNAME); }},
    {"|AUTL", [](const Cmd&) { edit_config_field(&CONFIGREC::FULLSYSNAME); }},
    {"|SDIR", [](const Cmd&) { edit_config_field(&CONFIGREC::SYSDIR); }},
    {"|MDIR", [](const Cmd&) { edit_config_field(&CONFIGREC::MSGDIR); }},
    {"|UDIR", [](const Cmd&) { edit_config_field(&CONFIGREC::UPLOADDIR); }},
    {"|BDIR", [](const Cmd&) { edit_config_field(&CONFIGREC::SYSLOGDIR); }},
    {"|SWAP", [](const Cmd&) { edit_config_field(&CONFIGREC::SWAPDIR); }},
    {"|MENU", [](const Cmd&) { edit_config_field(&CONFIGREC::MENUDIR); }},
    {"|DOOR", [](const Cmd&) { edit_config_field(&CONFIGREC::DOORDIR); }},
    {"|WORK", [](const Cmd&) { edit_config_field(&CONFIGREC::WORKDIR); }},
    {"|NDIR", [](const Cmd&) { edit_config_field(&CONFIGREC::NETDIR); }},
    {"|DSZL", [](const Cmd&) { edit_config_field(&CONFIGREC::DSZLOG); }},
    {"|DATA", [](const Cmd&) { edit_config_field(&CONFIGREC::DATADIR); }},
    {"|FMAL", [](const Cmd&) { edit_config_field(&CONFIGREC::FILEMAILDIR); }},
    {"|MDAT", [](const Cmd&) { edit_config_field(&CONFIGREC::MENUDATADIR); }},
    {"|PWST", [](const Cmd&) { edit_config_field(&CONFIGREC::PWSTRING); }},
    {"|CTPW", [](const Cmd&) { edit_config_field(&CONFIGREC::CHATPW); }},
    {"|INIT", [](const Cmd&) { edit_config_field(&CONFIGREC::MODEMINITSTR); }},
    {"|HNUP", [](const Cmd&) { edit_config_field(&CONFIGREC::MODEMHANGUPSTR); }},

    // Recognised, no effect
    {"UPAGE", ignored}, {"LSTIT", ignored}, {"FNEWS", ignored}, {"DELFL", ignored}, {"!CLIK", ignored},
    {"|PRIV", ignored}, {"|VIDO", ignored}, {"|SNOW", ignored}, {"|BELL", ignored}, {"|UMES", ignored},
    {"|STAT", ignored}, {"|PORT", ignored}, {"|BAUD", ignored}, {"|MINI", ignored}, {"|MAXT", ignored},
    {"|CHTH", ignored}, {"|CHTG", ignored}, {"|TMOT", ignored}, {"|MULT", ignored}, {"|NODE", ignored},
    {"|NORM", ignored}, {"|TOPC", ignored}, {"|LOCL", ignored}, {"|LINE", ignored}, {"|SBAR", ignored},
    {"|DEFS", ignored}, {"|", ignored},
};

}  // namespace

bool known_command_code(const char* code_upper)
{
    for (const Entry& e : table)
        if (std::strcmp(e.code, code_upper) == 0)
            return true;
    return false;
}

void DISPATCH(COMMANDREC cmd)
{
    if (!CHECKACCESS(cmd.FLAGSTR.view()))
        return;
    Cmd c{LOWERSTR(cmd.PARAM1.view()), LOWERSTR(cmd.PARAM2.view()), UPSTRING(cmd.COMM.view())};
    for (const Entry& e : table) {
        if (c.code == e.code) {
            e.run(c);
            return;
        }
    }
}
