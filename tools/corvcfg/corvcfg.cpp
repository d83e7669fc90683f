// corvcfg: the board tool. Creates a board from the readable sources, shows
// and sets configuration fields, compiles and dumps the language strings, the
// menus, the message areas and the profiles, manages the users, and sets up
// the working directories of further nodes. This file holds the table of verbs; the board-install plan and the
// node directories have files of their own.

#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/cnfgrec.h"
#include "core/gensubs.h"
#include "core/recfile.h"
#include "core/records.h"
#include "core/vars.h"
#include "platform/console.h"
#include "platform/process.h"
#include "term/output.h"
#include "term/pipes.h"
#include "tools/corvcfg/area_source.h"
#include "tools/corvcfg/board_install.h"
#include "tools/corvcfg/board_name.h"
#include "tools/corvcfg/config_fields.h"
#include "tools/corvcfg/door_source.h"
#include "tools/corvcfg/farea_source.h"
#include "tools/corvcfg/log_view.h"
#include "tools/corvcfg/menu_source.h"
#include "tools/corvcfg/node_dirs.h"
#include "tools/corvcfg/profile_source.h"
#include "tools/corvcfg/strings_source.h"
#include "tools/corvcfg/tool.h"
#include "tools/corvcfg/users_verb.h"

namespace fs = std::filesystem;

namespace {

// Plans the screens for the given record and writes them. Trouble is printed rather than returned,
// because config.dat is already saved by then and cmd_config still has the nodes' copies to
// update.
void redraw_named_screens(const CONFIGREC& board)
{
    std::error_code ec;
    // Without the readable sources there is nothing to draw from, so the name change goes through
    // without a word. The error_code form keeps a file system error from throwing.
    if (!fs::is_directory(fs::path(board_source) / "screens", ec))
        return;
    InstallPlan plan;
    std::string err;
    std::vector<std::string> kept;
    plan_screens(board, plan, err);
    // The planner reports only through err, so err is tested before write_plan is called; a plan
    // with errors is not written.
    if (!err.empty() || !write_plan(plan, err, Replace::Untouched, manifest_path(board), &kept, true)) {
        std::fprintf(stderr, "corvcfg: the screens were not drawn again:\n%s", err.c_str());
        return;
    }
    std::printf("  the board's screens carry the new name\n");
    for (const auto& path : kept)
        std::printf("  kept %s: it differs from what the tool installed there (change the name in it yourself)\n",
                    path.c_str());
}

// Handles "show" and "set". As in the other verbs here, a wrong form of the command prints the
// usage and returns 2, while a failure in the work goes through fail().
int cmd_config(const std::vector<std::string>& args)
{
    if (args.empty()) {
        usage();
        return 2;
    }
    std::string err;
    if (args[0] == "show") {
        bool reveal = args.size() > 1 && args[1] == "--reveal";
        if (!load_config(err))
            return fail(err);
        for (const ConfigField& f : config_fields()) {
            // One loop serves both shapes: a plain field runs once with i = 0, which means no
            // index, and a list of 3 runs from 1 to 3.
            for (int i = f.count > 1 ? 1 : 0; i <= (f.count > 1 ? f.count : 0); ++i) {
                std::string name = f.name;
                if (f.count > 1)
                    name += "[" + std::to_string(i) + "]";
                std::string value = config_value_text(*CNF, f, i);
                if (f.kind == FieldKind::Str) {
                    // An empty secret is not masked, so the SysOp can see that no password is set.
                    if (f.secret && !reveal && !value.empty())
                        value = "(hidden: --reveal shows it)";
                    else
                        value = toml_quote_cp437(config_string_bytes(*CNF, f, i));
                }
                std::printf("%-20s = %s\n", name.c_str(), value.c_str());
            }
        }
        return 0;
    }
    if (args[0] == "set") {
        // The value must be a single argument, so one with blanks has to be quoted in the shell.
        if (args.size() != 3) {
            usage();
            return 2;
        }
        int index = 0;
        // Lookup needs only the field table, so a mistyped name is reported before the board's
        // configuration is read.
        const ConfigField* f = find_config_field(args[1], index, err);
        if (!f)
            return fail(err + "; nothing was changed");
        if (!load_config(err))
            return fail(err);
        // Only the record in memory changes here. Until WRITECONFIG succeeds, config.dat still
        // holds the old value.
        if (!set_config_value(*CNF, *f, index, args[2], err))
            return fail(err + "; nothing was changed");
        std::string shown = f->secret ? "(hidden)" : config_value_text(*CNF, *f, index);
        // The shown text and this copy are taken before the write, so the steps after it work from
        // the record as it was set and do not depend on CNF.
        CONFIGREC board = *CNF;
        if (!WRITECONFIG(config_path()))
            return fail("cannot write " + config_path() + "; nothing was changed");
        std::printf("%s%s = %s\n", f->name, index ? ("[" + std::to_string(index) + "]").c_str() : "", shown.c_str());
        // The screens carry the name: those still as the tool installed them
        // are drawn again with the new one.
        if (std::string_view(f->name) == "FULLSYSNAME")
            redraw_named_screens(board);
        // Runs after the board's own file is written, so a failure here leaves the board changed
        // and some nodes behind; the message below says exactly that, and the command still counts
        // as failed.
        std::string nodes = update_node_configs(board, err);
        // The list is text, so a comma in it is what tells one node from several: "2" prints
        // "node", a list such as "2, 3" prints "nodes".
        if (!nodes.empty())
            std::printf("  also in the copies of node%s %s\n", nodes.find(',') == std::string::npos ? "" : "s",
                        nodes.c_str());
        if (!err.empty())
            return fail("the board's config.dat is changed, but not every node's copy:\n" + err);
        return 0;
    }
    usage();
    return 2;
}

int cmd_strings(const std::vector<std::string>& args)
{
    if (args.empty()) {
        usage();
        return 2;
    }
    std::string err;
    // Both subcommands need the configuration, since DATADIR says where strings.dat lies.
    if (!load_config(err))
        return fail(err);
    std::string path = host_path(CNF->DATADIR.view()) + "strings.dat";
    if (args[0] == "compile") {
        std::vector<std::string> files(args.begin() + 1, args.end());
        if (files.empty()) {
            usage();
            return 2;
        }
        std::string bytes;
        // All the sources are compiled in memory first, so an error in one of them leaves the
        // existing strings.dat in place.
        if (!compile_sources(files, bytes, err))
            return fail("nothing was written:\n" + err);
        if (!write_file_replacing(path, bytes.data(), bytes.size()))
            return fail("cannot write " + path);
        std::printf("Wrote %s: %zu language%s\n", path.c_str(), files.size(), files.size() == 1 ? "" : "s");
        return 0;
    }
    if (args[0] == "dump") {
        int n = 1;
        if (args.size() > 1) {
            // Languages are counted from 1 and records from 0, so language 1 is read from record 0
            // below.
            n = VALU(args[1]);
            if (n < 1)
                return fail("the language number must be 1 or more");
        }
        RecordFile<STRINGREC> f(path, OpenMode::Read);
        if (!f.is_open())
            return fail(path + " cannot be read");
        STRINGREC rec;
        // A read past the last record fails, and the message then gives the number of languages
        // the file does hold.
        if (!f.read_at(n - 1, rec))
            return fail(path + " holds " + std::to_string(f.count()) + " language(s); there is no language " +
                        std::to_string(n));
        std::string out = dump_strings(rec, "Language " + std::to_string(n));
        // Written by length and not as a format, so a "%" in a language string comes out
        // unchanged.
        std::fwrite(out.data(), 1, out.size(), stdout);
        return 0;
    }
    usage();
    return 2;
}

int cmd_menu(const std::vector<std::string>& args)
{
    if (args.empty()) {
        usage();
        return 2;
    }
    std::string err;
    if (args[0] == "compile") {
        std::vector<std::string> files(args.begin() + 1, args.end());
        if (files.empty()) {
            usage();
            return 2;
        }
        if (!load_config(err))
            return fail(err);
        InstallPlan plan;
        // All the sources go into one plan before anything is written, so an error in the last one
        // also holds back the menus before it.
        plan_menus(files, with_slash(host_path(CNF->MENUDATADIR.view())), plan, err);
        if (!err.empty())
            return fail("nothing was written:\n" + err);
        // Warnings do not stop the compile; they are printed only once the plan is known to be
        // free of errors.
        print_warnings(plan);
        if (!write_plan(plan, err, Replace::Always, manifest_path(*CNF)))
            return fail(err);
        // The plan holds two files for each menu, the command file first and the menu file after
        // it, and the message names them the other way round. The loop steps by two, so a third
        // file per menu in the plan would upset the pairing.
        for (std::size_t i = 0; i + 1 < plan.files.size(); i += 2)
            std::printf("Wrote %s and %s (%zu command%s)\n", plan.files[i + 1].path.c_str(), plan.files[i].path.c_str(),
                        plan.files[i].bytes.size() / sizeof(COMMANDREC),
                        plan.files[i].bytes.size() == sizeof(COMMANDREC) ? "" : "s");
        return 0;
    }
    if (args[0] == "dump") {
        if (args.size() != 2) {
            usage();
            return 2;
        }
        const std::string& name = args[1];
        // The name becomes part of file names, so it is checked before anything is read.
        if (!is_menu_name(name))
            return fail("'" + name + "' is not a menu name: 1 to 25 characters of a-z, 0-9, \"_\" and \"-\"");
        if (!load_config(err))
            return fail(err);
        MenuFiles m;
        if (!read_menu_files(host_path(CNF->MENUDATADIR.view()), name, m, err))
            return fail(err + "; nothing printed");
        std::string out = dump_menu(name, m);
        std::fwrite(out.data(), 1, out.size(), stdout);
        return 0;
    }
    usage();
    return 2;
}

int cmd_areas(const std::vector<std::string>& args)
{
    if (args.empty()) {
        usage();
        return 2;
    }
    std::string err;
    if (args[0] == "compile") {
        std::vector<std::string> files(args.begin() + 1, args.end());
        if (files.empty()) {
            usage();
            return 2;
        }
        if (!load_config(err))
            return fail(err);
        InstallPlan plan;
        // As with menus, every source is planned before the first file is written, so an error
        // leaves the area lists as they were.
        plan_areas(files, with_slash(host_path(CNF->MSGDIR.view())), false, plan, err);
        if (!err.empty())
            return fail("nothing was written:\n" + err);
        if (!write_plan(plan, err, Replace::Always, manifest_path(*CNF)))
            return fail(err);
        for (const auto& f : plan.files) {
            // The file is a plain row of BOARDREC records, so its size divided by the record size
            // is the number of areas.
            std::size_t n = f.bytes.size() / sizeof(BOARDREC);
            std::printf("Wrote %s (%zu area%s)\n", f.path.c_str(), n, n == 1 ? "" : "s");
        }
        return 0;
    }
    if (args[0] == "dump") {
        if (args.size() != 2) {
            usage();
            return 2;
        }
        const std::string& arg = args[1];
        int conf = 0;
        // all_of is true for an empty argument, which is why emptiness is tested separately. At
        // most three digits reach stoi, so it cannot overflow. Whatever fails the tests leaves
        // conf at 0 and is refused by the range check: "007" gives 7, while "1a" and "1000" give
        // 0.
        bool digits = std::all_of(arg.begin(), arg.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (!arg.empty() && arg.size() <= 3 && digits)
            conf = std::stoi(arg);
        if (conf < 1 || conf > max_conference)
            return fail("'" + arg + "' is not a conference: conferences are numbered 1 to " +
                        std::to_string(max_conference));
        if (!load_config(err))
            return fail(err);
        std::string path = with_slash(host_path(CNF->MSGDIR.view())) + area_list_name(conf);
        std::vector<BOARDREC> areas;
        // A conference that cannot be read is reported on the error path, so a dump redirected to
        // a file holds either a whole source or nothing.
        if (!read_area_file(path, areas, err))
            return fail("no area list for conference " + std::to_string(conf) + ": " + err + "; nothing printed");
        std::string out = dump_areas(conf, areas);
        std::fwrite(out.data(), 1, out.size(), stdout);
        return 0;
    }
    usage();
    return 2;
}

// Draws menu screens with menugen, the program built beside this one, run in
// the board's directory as the guide runs it by hand: one menu when named,
// else every menu that has a command file.
int cmd_screens(const std::vector<std::string>& args)
{
    if (args.size() > 1) {
        usage();
        return 2;
    }
    if (!args.empty()) {
        const std::string& name = args[0];
        // The name is handed to menugen as an argument, where a leading "-" could pass for an
        // option. Slashes are left out, so the name cannot lead to another directory.
        bool plain = !name.empty() && name[0] != '-' && name[0] != '.' &&
                     std::all_of(name.begin(), name.end(), [](char c) {
                         // isalnum is undefined for negative values, which a plain char can hold
                         // for bytes above 127, hence the cast.
                         return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.';
                     });
        if (!plain)
            return fail("'" + name + "' is no menu name: letters, digits, '_', '-' and '.' only");
    }
    // Tested while the current directory is still the one the user started in, because board_dir
    // may be relative to it.
    if (!EXIST(config_path()))
        return fail(config_path() + " is missing: is " + board_dir + " a board?");
    std::error_code ec;
    // The link names the running program itself, so menugen is found beside it whatever the
    // current directory or PATH is. This needs Linux's /proc.
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    fs::path menugen = self.parent_path() / "menugen";
    // ec still belongs to read_symlink here and is tested first: after a failure self is empty,
    // and the bare name "menugen" would be looked for in the current directory.
    if (ec || !fs::exists(menugen))
        return fail("menugen is not beside corvcfg (" + menugen.string() + "); build it first");
    // The child inherits this directory. The path to menugen is already absolute by now, so the
    // change does not affect finding it.
    fs::current_path(board_dir, ec);
    if (ec)
        return fail("cannot enter " + board_dir + ": " + ec.message());
    std::vector<std::string> argv{menugen.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    RunResult r = spawn_and_wait(argv);
    // A program that could not be started has no meaningful exit status, so this is tested before
    // status is looked at.
    if (r.start_errno != 0)
        return fail("menugen did not start: " + std::string(std::strerror(r.start_errno)));
    // menugen's own exit code becomes this tool's. A run ended by a signal has no exit code and is
    // reported as 1.
    return WIFEXITED(r.status) ? WEXITSTATUS(r.status) : 1;
}

// Shows a display file through the node's own console and output channel, so
// the SysOp sees exactly what a caller would. The board's configuration, when
// there is one, fills in codes such as |SY.
int cmd_show(const std::vector<std::string>& args)
{
    bool seven_bit = false;
    std::string path;
    // --7bit may stand before or after the file. The first other word is the file, and a second
    // one is refused.
    for (const auto& a : args) {
        if (a == "--7bit")
            seven_bit = true;
        else if (path.empty())
            path = a;
        else {
            usage();
            return 2;
        }
    }
    if (path.empty()) {
        usage();
        return 2;
    }
    std::string data;
    // The file is read before the console is opened, so a failure is printed on the ordinary
    // terminal.
    if (!read_whole_file(path, data))
        return fail(path + " cannot be read");
    SessionRecords records;
    std::string err;
    // A preview does not need a board: without a config.dat this step is skipped, and a failed
    // load does not end the command.
    if (EXIST(config_path()))
        load_config(err);
    // Without a loaded configuration there is no DATADIR to look in, so the strings file is left
    // unread.
    if (CNF)
        read_strings_file(host_path(CNF->DATADIR.view()) + "strings.dat", *MYSTR);
    console_open();
    EMULATION = Emulation::Ansi;
    // --7bit clears only this switch; the emulation stays ANSI, so both previews use the same kind
    // of terminal.
    EIGHTBIT = !seven_bit;
    OUTTARGET = OutputTarget::Both;
    init_output();
    CONATTR = 7;
    CONCLEAR();
    // The file is shown under the name given; display files of the board are
    // looked up in lower case, so a preview of an upper-case name warns.
    std::string shown = host_path(path);
    // Only the last part of the path counts for the lower-case test: "menus/Main.ans" gives
    // "Main.ans". With no slash, the whole path is the name.
    std::size_t slash = shown.rfind('/');
    std::string base = shown.substr(slash == std::string::npos ? 0 : slash + 1);
    // Screens of the shipped sources carry the board's name as tokens that
    // the tool fills in when it installs them; a preview fills them in too.
    show_display_text(fill_board_name(data, CNF ? CNF->FULLSYSNAME.view() : std::string_view("Corvantis")));
    // Closed before the warnings are printed, so that they reach the restored terminal and do not
    // mix with the screen being shown.
    console_close();
    if (looks_like_utf8_screen(data))
        std::fprintf(stderr, "corvcfg: warning: %s\n", utf8_screen_warning(path).c_str());
    // Capitals in a directory name cause no note, since base holds the file name alone. The note
    // does not change the exit code.
    if (base != LOWERSTR(base))
        std::fprintf(stderr, "corvcfg: note: the board opens display files by their lower-case names\n");
    return 0;
}

// The verbs, with the lines usage() prints for each: one table, so that the
// help and what the tool takes cannot drift apart.
struct UsageLine {
    // Left empty on lines that carry on the description above them.
    const char* synopsis;
    // Left empty when the synopsis is too long for its column; the description then follows in
    // lines of its own.
    const char* what;
};
struct Verb {
    const char* name;
    // Gets the arguments after the verb, without the verb itself, and returns the exit code of the
    // whole program.
    int (*run)(const std::vector<std::string>&);
    std::vector<UsageLine> lines;
};

// A new verb needs only a row here: main finds it by name, and usage() prints its lines in table
// order.
const std::vector<Verb>& verbs()
{
    static const std::vector<Verb> table = {
        {"init", cmd_init,
         {{"init DIR [--name NAME] [--sysop-password PW]", ""}, {"", "create a new board in DIR"}}},
        {"config", cmd_config,
         {{"config show [--reveal]", "print every configuration field"},
          {"config set FIELD VALUE", "change one field (FIELD[i] for a list)"}}},
        {"strings", cmd_strings,
         {{"strings compile SRC.toml...", "write data/strings.dat, one language per file"},
          {"strings dump [N]", "print language N (default 1) as source"}}},
        {"menu", cmd_menu,
         {{"menu compile NAME.toml...", "write menudata/NAME.mnu and NAME.dat for each source"},
          {"menu dump NAME", "print menu NAME as source"}}},
        {"areas", cmd_areas,
         {{"areas compile confN.toml...", "write messages/mareaNNN.dat, the message areas of"},
          {"", "conference N, for each source (the whole list)"},
          {"areas dump N", "print the message areas of conference N as source"}}},
        {"fareas", cmd_fareas,
         {{"fareas compile confN.toml...", "write the file areas of conference N and their"},
          {"", "file lists (uploads/fareaNNN.dat, ffileAAA.NNN)"},
          {"fareas dump N", "print the file areas of conference N as source"}}},
        {"profiles", cmd_profiles,
         {{"profiles compile SRC.toml", "write data/profiles.dat, the user editor's profiles"},
          {"profiles dump", "print the profiles as source"}}},
        {"users", cmd_users,
         {{"users list [--list L]", "the users of list L (default: users)"},
          {"users show WHO", "one user, by number or handle"},
          {"users set WHO [--level N] [--file-level N] [--flags F]", ""},
          {"  [--password | --password-stdin]", ""},
          {"", "change a user: F sets flags (ABC), adds (+AB) or"},
          {"", "takes them away (-C); --password asks on the terminal"},
          {"users delete WHO [--blacklist DAYS] [--yes]", ""},
          {"", "delete a user (asks first unless --yes)"}}},
        {"board", cmd_board,
         {{"board install [--areas] [--force]", ""},
          {"", "(re)install menus, screens, lightbar and include files"},
          {"", "from the sources; configuration and data stay, and so do"},
          {"", "existing area lists unless --areas is given, and every file"},
          {"", "the SysOp changed since the tool installed it unless --force"}}},
        {"doors", cmd_doors,
         {{"doors compile FILE.toml", "write data/DOORS.DAT, the whole door list"},
          {"doors dump", "print the door list as source"}}},
        {"node", cmd_node,
         {{"node add N", "make or refresh the working directory of node N (2-5)"},
          {"node list", "show the board's nodes"}}},
        {"log", cmd_log,
         {{"log [DATE] [--node N]", "print a day's node log (today's; DATE as YYYY-MM-DD),"},
          {"", "its colours as the terminal's (none when not a terminal)"}}},
        {"screens", cmd_screens,
         {{"screens [MENU]", "draw a menu's screen (or every menu's) from its"},
          {"", "commands with menugen: menudata/NAME.dat -> menus/name.ans"}}},
        {"show", cmd_show,
         {{"show [--7bit] FILE", "show a display file (ANSI and pipe codes) here,"},
          {"", "as a caller with an ANSI terminal sees it"}}},
    };
    return table;
}

}  // namespace

// Prints to stderr, so the help does not end up in redirected output such as a dump. The exit code
// is left to the caller: 0 for --help, 2 for a wrong command.
void usage()
{
    std::fputs("usage: corvcfg [-d BOARD] [--source DIR] COMMAND ...\n\n", stderr);
    for (const Verb& v : verbs()) {
        // The column is 29 wide, so a synopsis of 28 characters, such as "fareas compile
        // confN.toml...", still leaves one blank before its description.
        for (const UsageLine& l : v.lines) {
            // A synopsis too long for its column gets the description on
            // the lines below it.
            if (std::strlen(l.synopsis) > 28 && *l.what == '\0')
                std::fprintf(stderr, "  %s\n", l.synopsis);
            else
                std::fprintf(stderr, "  %-29s%s\n", l.synopsis, l.what);
        }
    }
    std::fputs("\n"
               "  -d BOARD   the board's directory (holding config.dat); default: here\n"
               "  --source DIR   the readable board sources (default: the shipped board/)\n"
               "  The options may stand before or after the command.\n",
               stderr);
}

int main(int argc, char** argv)
{
    // The tool's own options are taken wherever they stand; everything else
    // is the verb and its arguments, in order.
    std::vector<std::string> args;
    // With "config show -d /bbs" the option and its value are taken out, leaving "config" and
    // "show" as the arguments. An option that needs a value counts as one only when a word follows
    // it.
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if ((a == "-d" || a == "--board" || a == "--source") && i + 1 < argc) {
            (a == "--source" ? board_source : board_dir) = argv[++i];
        } else if (a == "-h" || a == "--help") {
            usage();
            return 0;
        } else if (args.empty() && a.size() > 1 && a[0] == '-') {
            usage();  // an unknown option before the verb
            return 2;
        } else {
            // Once the verb is known, words with a dash that are not the tool's own pass through
            // here, so each verb reads its own options, such as --reveal.
            args.push_back(a);
        }
    }
    if (args.empty()) {
        usage();
        return 2;
    }
    // args is known not to be empty here, so begin() + 1 is a valid position, and a verb given
    // alone gets an empty list.
    std::vector<std::string> rest(args.begin() + 1, args.end());
    // Verbs are matched exactly and with case; a word that matches none falls through to the usage
    // and exit code 2.
    for (const Verb& v : verbs())
        if (args[0] == v.name)
            return v.run(rest);
    usage();
    return 2;
}
