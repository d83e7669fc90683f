#include "menus/dispatch.h"

#include <set>
#include <string>
#include <vector>

#include "core/gensubs.h"
#include "menus/menus.h"
#include "users/access.h"

namespace {

std::vector<CommandTable> tables;
std::set<std::string> unknown_logged;

const CommandEntry* find_code(const std::string& code)
{
    for (CommandTable t : tables)
        for (const CommandEntry& e : t)
            if (e.code == code)
                return &e;
    return nullptr;
}

}  // namespace

void set_command_tables(std::span<const CommandTable> t) { tables.assign(t.begin(), t.end()); }

void DISPATCH(COMMANDREC cmd)
{
    if (!CHECKACCESS(cmd.FLAGSTR.view()))
        return;
    Command c{LOWERSTR(cmd.PARAM1.view()), LOWERSTR(cmd.PARAM2.view()), UPSTRING(cmd.COMM.view())};
    if (const CommandEntry* e = find_code(c.code)) {
        e->run(c);
        return;
    }
    // A code no module of this node knows does nothing; the SysOp learns of
    // it once per session rather than on every key that reaches it.
    if (unknown_logged.insert(c.code).second)
        WRITELOG("|12Menu " + CURMENUFILE.str() + ": unknown command code " + c.code + ", it does nothing");
}
