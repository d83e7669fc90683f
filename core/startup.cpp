#include "core/startup.h"

#include <algorithm>
#include <cstdlib>
#include <unistd.h>

#include "core/gensubs.h"
#include "core/recfile.h"
#include "core/stats.h"
#include "core/vars.h"
#include "platform/console.h"

CStr<25> RETURNTO;

namespace {

void (*users_step)() = nullptr;
std::vector<void (*)(int)> exit_hooks;

// The start-up trace: the node shows none of these texts.
void trace(std::string_view) {}

void local_line(std::string_view s)
{
    con_write(s);
    con_newline();
}

}  // namespace

void set_users_preparation(void (*fn)()) { users_step = fn; }

// A connection speed as the command line gives it: an unsigned number.
// Common speeds (38400, 57600, 115200) pass 32767, and a speed the field
// cannot hold is kept as the largest it can, so that access tests by speed
// stay right. Anything that is not a number is 0.
std::uint16_t speed_value(std::string_view s)
{
    if (s.empty() || s.find_first_not_of("0123456789") != std::string_view::npos)
        return 0;
    unsigned long v = 0;
    for (char c : s) {
        v = v * 10 + static_cast<unsigned>(c - '0');
        if (v >= 65535)
            return 65535;
    }
    return static_cast<std::uint16_t>(v);
}

CommandLine walk_command_line(const std::vector<std::string>& args)
{
    CommandLine cl;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string a = UPSTRING(args[i]);
        // The value of a switch is the next argument as typed (empty at the end).
        std::string value = i + 1 < args.size() ? args[i + 1] : std::string();
        if (a == "-U")
            cl.user = VALU(value);
        else if (a == "-B")
            cl.baud = speed_value(value);
        else if (a == "-N")
            cl.node = static_cast<std::uint8_t>(VALU(value));
        else if (a == "-M")
            cl.menu = value;
        else if (a == "-F")
            cl.users_list = value;
        else if (a == "-C")
            cl.config_file = value;
        else if (a == "-LOCAL")
            cl.output_target = 0;
        else if (a == "-REMOTE")
            cl.output_target = 2;
        else if (a == "-ANSI")
            cl.emulation = 1;
        else if (a == "-NOANSI")
            cl.emulation = 2;
        else if (a == "-RIP")
            cl.emulation = 3;
        else if (a == "-8BIT")
            cl.eight_bit = true;
        else if (a == "-?" || a == "-H")
            show_help_screen();
        // Anything else is ignored.
    }
    return cl;
}

void show_help_screen()
{
    CONATTR = 7;
    CONCLEAR();
    CONATTR = 11;
    local_line("");
    local_line("Corvantis:BBS Command Line Help");
    local_line("");
    CONATTR = 3;
    for (const char* l : {"-C       Config File", "-U       User Number", "-B       BaudRate", "-N       Node Number",
                          "-M       Menu to Run", "-F       Filename Of Users List", "-8Bit    Use 8-Bit Graphics",
                          "-LOCAL   Local Login", "-ANSI    Use ANSI", "-RIP     Use RIP", "-NOANSI  Don't Use ANSI"})
        local_line(l);
    CONATTR = 7;
    exit_now(255);
}

void STARTUP()
{
    TIMELEFT = 60;

    CURUFILE = "users";
    CNFGFILE = "./config.dat";

    CONATTR = 7;
    CONCLEAR();

    // The session records. CNF comes with the configuration read below.
    open_session_records();

    trace("\xfe Checking Paths...");
    const char* path = std::getenv("PATH");
    trace(std::string("\xfa    PATH \xc4> ") + (path ? path : ""));

    trace("\xfe Checking Config...");
    if (!EXIST(CNFGFILE.view())) {
        trace("\xfe CONFIG.DAT not found. You must run CONFIG.EXE first");
        HALTNODE(255);
    }
    trace("\xfe Reading Config...");
    // Unreadable, or shorter than one record.
    if (!READCONFIG(CNFGFILE.str()))
        HALTNODE(255);

    trace("\xfe Checking Strings...");
    std::string strings = host_path(CNF->DATADIR.view()) + "strings.dat";
    if (!EXIST(strings)) {
        local_line("\xfe " + CNF->DATADIR.str() + "STRINGS.DAT was not found");
        local_line("  You must run CONFIG.EXE first");
        HALTNODE(255);
    }
    trace("\xfe Reading Strings...");
    if (!read_strings_file(strings, *MYSTR))
        HALTNODE(255);

    // Step 10: the users module prepares its list here (created with its
    // first users when missing, its index rebuilt otherwise).
    if (users_step)
        users_step();

    NODE = CNF->NODENUMBER;
    LOADSTATS();

    std::string batch = host_path(CNF->SYSDIR.view()) + "BATCH.LST";
    if (EXIST(batch))
        unlink(batch.c_str());

    LOCALLOGIN = false;
}

void HALTNODE(int code)
{
    // Statistics that were never loaded are not saved: a halt during start-up
    // must not overwrite the board's counters with zeros.
    if (stats_loaded())
        SAVESTATS();
    std::int32_t now = NOW();
    WRITELOG("\xfe Corvantis:PRO Run:Halted(" + std::to_string(code) + ") * " + TIMESTR(now) + " " + DATESTR(now));
    // The log lines name the records as they go; the log itself needs the
    // configuration, so all three are released after the last line.
    WRITELOG("\xfe Dispose: Config");
    WRITELOG("\xfe Dispose: User Records");
    WRITELOG("\xfe Dispose: Strings");
    release_session_records();
    CONATTR = 7;
    exit_now(code);
}

void runtime_error_exit(int code) { exit_now(code); }

void add_exit_hook(void (*fn)(int))
{
    if (std::find(exit_hooks.begin(), exit_hooks.end(), fn) == exit_hooks.end())
        exit_hooks.push_back(fn);
}

void exit_now(int code)
{
    // A hook that fails ends the node through here again: the hooks run once.
    static bool leaving = false;
    if (!leaving) {
        leaving = true;
        for (auto* fn : exit_hooks)
            fn(code);
    }
    console_close();
    std::exit(code);
}
