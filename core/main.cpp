// corvants: one node process serving one caller on its own terminal.

#include <string>
#include <vector>

#include "core/startup.h"
#include "core/vars.h"
#include "platform/console.h"
#include "term/output.h"

namespace {

// Every module is initialised once, in this order, before the command line is
// read. Modules whose initialisation does nothing are left out of the list.
void init_modules()
{
    console_open();  // the platform run-time and terminal
    init_vars();     // CNFGFILE := "config.dat"
    init_output();   // the low-level screen and the output channel
}

// The session proper: the menu loop from CURMENUFILE. It never returns; every
// session ends by halting. Until the menu loop is built the node ends here
// through the halt path as a logoff would.
[[noreturn]] void run_session() { HALTNODE(0); }

// A direct login (the return from a door): the user is read from the users
// list straight in. Arrives with the users list.
void direct_login() {}

}  // namespace

int main(int argc, char** argv)
{
    init_modules();

    DEBUGMODE = true;
    NODE = 0;
    UNUM = -1;
    BAUDRATE = 0;
    RETURNTO.clear();
    CURCONF = 1;
    EIGHTBIT = false;

    walk_command_line(std::vector<std::string>(argv + 1, argv + argc));
    STARTUP();

    if (UNUM == -1) {
        run_session();
    } else if (UNUM > 0 && !RETURNTO.empty()) {
        direct_login();
        CURMENUFILE = RETURNTO.view();
        run_session();
    }
    // No session was started.
    CONATTR = 7;
    exit_now(0);
}
