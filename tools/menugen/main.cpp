// menugen [MENU]: writes MENUDIR/name.ans for the named menu, or for every
// menu command file of MENUDATADIR, as the config.dat of the current
// directory names them.
//
// The console output is plain text written straight to stdout: the program
// reads no keys, so it has no use for the node's raw-mode console.

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/charset.h"
#include "tools/menugen/menugen.h"

int main(int argc, char** argv)
{
    menugen::Console con;
    con.file = stdout;
    con.ansi = isatty(STDOUT_FILENO);
    con.utf8 = terminal_wants_utf8();

    std::vector<std::string> args;
    if (argc > 1)
        args.emplace_back(argv[1]);

    menugen::show_banner(con);
    int status = menugen::run(args, con);
    menugen::end_console(con);
    return status;
}
