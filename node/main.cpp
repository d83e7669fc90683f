// corvants: one node process serving one caller on its own terminal.

#include <string>
#include <vector>

#include "core/gensubs.h"
#include "core/startup.h"
#include "core/vars.h"
#include "doors/commands.h"
#include "filebase/commands.h"
#include "filebase/fareas.h"
#include "menus/commands.h"
#include "menus/dispatch.h"
#include "menus/menus.h"
#include "msgbase/areas.h"
#include "msgbase/commands.h"
#include "multinode/commands.h"
#include "multinode/nodes.h"
#include "platform/console.h"
#include "platform/keys.h"
#include "term/commands.h"
#include "term/input.h"
#include "term/output.h"
#include "users/commands.h"
#include "users/users.h"

namespace {

// Every module is initialised once, in this order, before the command line is
// read. Modules whose initialisation does nothing are left out of the list.
void init_modules()
{
    console_open();  // the platform run-time and terminal
    init_vars();     // CNFGFILE := "config.dat"
    init_output();   // the low-level screen and the output channel
    init_users();    // the users list's pipe code
    set_users_preparation(prepare_users_list);  // start-up step 10
    init_nodes();    // the node table's record buffer
    init_message_areas();  // the current area's pipe code
    init_file_areas();     // CURFILEAREA := 1, the file area's pipe codes
}

// The modules that make up this node, each with its own command codes. A
// module added to the node adds its table here.
const CommandTable command_tables[] = {
    menus_commands(), term_commands(), users_commands(), multinode_commands(), msgbase_commands(),
    filebase_commands(),
    doors_commands(),
};

// The command line's values go to the modules that own them.
void apply_command_line(const CommandLine& cl)
{
    UNUM = cl.user;
    BAUDRATE = cl.baud;
    NODE = cl.node;
    RETURNTO = cl.menu;
    if (!cl.users_list.empty())
        CURUFILE = cl.users_list;
    if (!cl.config_file.empty())
        CNFGFILE = cl.config_file;
    if (cl.emulation >= 0)
        EMULATION = static_cast<Emulation>(cl.emulation);
    if (cl.eight_bit)
        EIGHTBIT = true;
    if (cl.output_target >= 0)
        OUTTARGET = static_cast<OutputTarget>(cl.output_target);
}

// The caller's terminal went away while the node waited for a key: what a
// logoff without the question does. The entry leaves the node table, the
// user record is saved when someone is logged in, and the node halts.
// (The exit takes the node's entry out of the table; SAVEUSER saves nothing
// for a caller who was not logged in, such as one hanging up at the
// password prompt.)
void hang_up()
{
    if (UREC && caller_logged_in())
        SAVEUSER(*UREC);
    HALTNODE(0);
}

// The session proper: the menu loop from CURMENUFILE. It never returns; every
// session ends by halting.
[[noreturn]] void run_session()
{
    set_hangup_handler(hang_up);
    MENULOOP();
}

// A direct login (the return from a door): the user is read from the users
// list straight in. A number past the end of the list, or a free slot, is
// nobody: reading on would hand the caller another record (the signature or
// whatever the position held), so no session is started.
bool direct_login()
{
    if (!OPENUSERS(CURUFILE.view()))
        return false;
    bool found = false;
    if (UNUM <= LASTUSERNUMBER()) {
        SEEKUSER(UNUM);
        UNUM = static_cast<std::int16_t>(READUSER(*UREC));
        found = UNUM > 0 && !UREC->HANDLE.empty();
    }
    CLOSEUSERS();
    if (!found) {
        RESETUSER();
        return false;
    }
    set_logged_in(CURUFILE.view());
    NODEUPDATE(UREC->HANDLE.view(), "Logged In", NodeOp::Add);
    USEHOTKEY = (UREC->MENUTYPE == 1);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    init_modules();
    set_command_tables(command_tables);

    NODE = 0;
    UNUM = -1;
    BAUDRATE = 0;
    RETURNTO.clear();
    CURCONF = 1;
    EIGHTBIT = false;

    apply_command_line(walk_command_line(std::vector<std::string>(argv + 1, argv + argc)));
    DOTS = false;
    STARTUP();
    // Start-up's last steps for the modules above the core: the session
    // begins in the start-up menu, and output reaches both sides.
    CURMENUFILE = CNF->STARTUPMENU.view();
    PREVMENUFILE = CNF->STARTUPMENU.view();
    OUTTARGET = OutputTarget::Both;
    claim_node();

    if (UNUM == -1) {
        run_session();
    } else if (UNUM > 0 && !RETURNTO.empty()) {
        std::int16_t asked = UNUM;
        if (direct_login()) {
            CURMENUFILE = RETURNTO.view();
            run_session();
        }
        // The start script must tell this from a logoff: a code of its own.
        WRITELOG("|12Direct login: user " + std::to_string(asked) + " is not in the users list");
        HALTNODE(EXIT_NO_SUCH_USER);
    }
    // No session was started.
    CONATTR = 7;
    exit_now(0);
}
