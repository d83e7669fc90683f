/*
 * Runs the session as an endless loop over menus, each made of a .mnu header and a .dat command
 * file. A turn checks entry to the menu, loads it, runs its AUTO commands until no more switches
 * follow, runs its EVERY commands, then gets an answer and dispatches the commands whose key
 * matches. Commands steer the loop through shared state: they change CURMENUFILE and the flags,
 * and the loop acts on these later. LOADMENU must have opened the command file before commands are
 * read.
 */
#include "menus/menus.h"

#include <vector>

#include "core/gensubs.h"
#include "core/recfile.h"
#include "core/startup.h"
#include "core/vars.h"
#include "menus/dispatch.h"
#include "multinode/nodes.h"
#include "platform/console.h"
#include "term/input.h"
#include "term/lightbar.h"
#include "term/output.h"
#include "term/pipes.h"
#include "users/access.h"
#include "users/services.h"
#include "users/users.h"

CStr<25> CURMENUFILE;
CStr<25> PREVMENUFILE;
MENUREC CURMENU;

namespace {

// Opened by LOADMENU for the menu it loads; while it is closed, all_commands yields nothing.
RecordFile<COMMANDREC> command_file;
// True once AUTO commands of the current menu have run, so that they do not run again on each turn
// of the loop.
bool auto_done = false;
bool lightbar = false;

// AUTO commands that keep switching menus in a circle would never reach a
// prompt; after this many switches the loop goes on with the menu it has.
constexpr int max_auto_switches = 50;

// The menu's files: the name part in lower case (the board's directory is
// used as configured).
std::string menu_path(std::string_view name, const char* ext)
{
    return host_path(CNF->MENUDATADIR.view()) + LOWERSTR(name) + ext;
}

// Since this never returns, LOADMENU needs no error result and its callers can use CURMENU
// unchecked.
[[noreturn]] void menu_file_missing(const char* kind, std::string_view name, const char* what)
{
    SETCOLOR(12);
    OUTLN(std::string("Menu .") + kind + " File: " + CNF->MENUDATADIR.str() + std::string(name) + what);
    SETCOLOR(7);
    CONDELAY(2000);
    CONATTR = 7;
    exit_now(2);
}

// Reads the whole file into memory first, because a dispatched command may close or replace
// command_file while the caller is still going through the list.
std::vector<COMMANDREC> all_commands()
{
    std::vector<COMMANDREC> cmds;
    if (!command_file.is_open())
        return cmds;
    cmds.resize(static_cast<std::size_t>(command_file.count()));
    command_file.seek(0);
    long got = command_file.read_many(cmds.data(), static_cast<long>(cmds.size()));
    // Drops the blank records left at the end when fewer were read than counted.
    cmds.resize(static_cast<std::size_t>(got));
    return cmds;
}

bool marked(const COMMANDREC& c, std::string_view marker)
{
    return MATCH(c.PARAM1.view(), marker) || MATCH(c.PARAM2.view(), marker);
}

}  // namespace

void set_auto_done(bool done) { auto_done = done; }
void set_lightbar(bool on) { lightbar = on; }
void close_command_file() { command_file.close(); }

// CURMENU is replaced only after a full header was read, and the command file is left open for
// all_commands.
void LOADMENU(std::string_view name)
{
    // A name with directory parts never names a menu of this board.
    bool bare = is_bare_name(name);
    std::string dat = menu_path(name, ".dat");
    if (!bare || !EXIST(dat))
        menu_file_missing("DAT", name, " not found!");
    std::string mnu = menu_path(name, ".mnu");
    if (!EXIST(mnu))
        menu_file_missing("MNU", name, " not found!");
    command_file.close();
    if (!command_file.open(dat, OpenMode::Read))
        menu_file_missing("DAT", name, " cannot be read!");
    RecordFile<MENUREC> m(mnu, OpenMode::Read);
    MENUREC rec{};
    if (!m.is_open() || !m.read(rec)) {
        WRITELOG("|12Menu " + std::string(name) + ": the .mnu file is shorter than one record");
        menu_file_missing("MNU", name, " cannot be read!");
    }
    CURMENU = rec;
}

// Equal names mean the current menu was already entered, so its password is not asked on every
// turn. Otherwise the menu is loaded for its header alone and the command file closed again. A
// refusal changes neither name; the caller has to restore them.
bool ENTERMENU(std::string_view name)
{
    if (CURMENUFILE.view() == PREVMENUFILE.view())
        return true;
    LOADMENU(name);
    close_command_file();
    bool ok = CHECKACCESS(CURMENU.ACFLAG.view()) && ASKPASSWORD(CURMENU.PASSWORD.view());
    if (ok)
        PREVMENUFILE = CURMENUFILE.view();
    return ok;
}

void RUNAUTO(std::string_view)
{
    for (const COMMANDREC& c : all_commands()) {
        if (marked(c, "AUTO")) {
            // Set before the dispatch, because @MENU and @BARS clear it for the menu they switch
            // to; set afterwards, it would suppress that menu's AUTO commands.
            auto_done = true;
            DISPATCH(c);
        }
    }
}

void RUNEVERY(std::string_view)
{
    for (const COMMANDREC& c : all_commands())
        if (marked(c, "EVERY"))
            DISPATCH(c);
}

// INPUT keeps the answer as typed, while the result is in upper case for the key comparison.
std::string MENUPROMPT(std::string_view prompt)
{
    INPUT.clear();
    std::string answer = PROMPTLINE(std::string(prompt) + " ", 80, user_record().MENUTYPE == 1);
    INPUT = answer;
    return answer.empty() ? answer : UPSTRING(answer);
}

void MENULOOP()
{
    lightbar = false;
    if (UREC && !UREC->HANDLE.empty())
        SAVEUSER(*UREC);
    for (;;) {
        std::string answer;
        if (!ENTERMENU(CURMENUFILE.view())) {
            // Makes both names equal, so the next ENTERMENU lets the caller back in without a
            // check.
            CURMENUFILE = PREVMENUFILE.view();
            continue;
        }
        int switches = 0;
        CStr<25> entered;
        do {
            entered = CURMENUFILE.view();
            LOADMENU(CURMENUFILE.view());
            if (!auto_done)
                RUNAUTO(CURMENUFILE.view());
            // If two menus switch to each other, 50 passes are let through; the 51st undoes its
            // switch and stays.
            if (++switches > max_auto_switches) {
                WRITELOG("|12AUTO commands switch menus in a circle at " + CURMENUFILE.str());
                CURMENUFILE = entered.view();
                LOADMENU(CURMENUFILE.view());
                break;
            }
            // A menu an AUTO command switched to is entered like any other:
            // its access condition and password first. Refused, the caller
            // stays in the menu that switched, whose AUTO commands have run.
            if (!MATCH(CURMENUFILE.view(), entered.view()) && !ENTERMENU(CURMENUFILE.view())) {
                CURMENUFILE = entered.view();
                // With both names equal the next turn asks for no password, and auto_done keeps
                // the refused switch from being tried again. The reload is needed because
                // ENTERMENU left the refused menu's header in CURMENU and the command file closed.
                PREVMENUFILE = entered.view();
                auto_done = true;
                LOADMENU(CURMENUFILE.view());
                break;
            }
        } while (!MATCH(CURMENUFILE.view(), entered.view()));
        RUNEVERY(CURMENUFILE.view());
        NODEUPDATE(user_record().HANDLE.view(), "Menu: " + CURMENUFILE.str(), NodeOp::Update);
        if (lightbar) {
            close_command_file();
            LOADMENU(CURMENUFILE.view());
            std::string screen = host_path(CNF->MENUDIR.view()) + CURMENU.ANSIF.str();
            if (EXIST(screen))
                SHOWFILE(screen);
            char key = BARMENU(CURMENUFILE.str() + ".bar");
            if (key != '\0') {
                answer.assign(1, key);
                CLS();
            } else {
                // No usable lightbar: the menu goes on as a plain prompt.
                lightbar = false;
                answer = MENUPROMPT(CURMENU.PROMPT.view());
            }
        } else {
            answer = MENUPROMPT(CURMENU.PROMPT.view());
        }
        // Every command with the key runs, in file order, even after one switches menus. With
        // CONF1 and then @MENU on one key, the conference is set first and the new menu is entered
        // on the next turn.
        for (const COMMANDREC& c : all_commands())
            if (MATCH(c.KEY.view(), answer))
                DISPATCH(c);
        close_command_file();
    }
}
