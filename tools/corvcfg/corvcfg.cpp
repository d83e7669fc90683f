// corvcfg: the board tool. Creates a board from the readable sources, shows
// and sets configuration fields, compiles and dumps the language strings.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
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
#include "term/output.h"
#include "term/pipes.h"
#include "tools/corvcfg/config_fields.h"
#include "tools/corvcfg/strings_source.h"

namespace fs = std::filesystem;

namespace {

#ifndef CORV_BOARD_SOURCE
#define CORV_BOARD_SOURCE "board"
#endif

std::string board_dir = ".";
std::string board_source = CORV_BOARD_SOURCE;

int fail(const std::string& msg)
{
    std::fprintf(stderr, "corvcfg: %s\n", msg.c_str());
    return 1;
}

void usage()
{
    std::fputs(
        "usage: corvcfg [-d BOARD] COMMAND ...\n"
        "\n"
        "  init DIR                     create a new board in DIR\n"
        "  config show [--reveal]       print every configuration field\n"
        "  config set FIELD VALUE       change one field (FIELD[i] for a list)\n"
        "  strings compile SRC.toml...  write data/strings.dat, one language per file\n"
        "  strings dump [N]             print language N (default 1) as source\n"
        "  show [--7bit] FILE           show a display file (ANSI and pipe codes) here,\n"
        "                               as a caller with an ANSI terminal sees it\n"
        "\n"
        "  -d BOARD   the board's directory (holding config.dat); default: here\n"
        "  --source DIR   the readable board sources (default: the shipped board/)\n",
        stderr);
}

std::string config_path() { return (fs::path(board_dir) / "config.dat").string(); }

bool load_config(std::string& err)
{
    std::string p = config_path();
    if (!EXIST(p)) {
        err = "no board here: " + p + " not found (make one with 'corvcfg init DIR')";
        return false;
    }
    if (!READCONFIG(p)) {
        err = p + " is not a configuration file (shorter than one record)";
        return false;
    }
    return true;
}

// Reads and compiles language sources; err has every fault found.
bool compile_sources(const std::vector<std::string>& files, std::string& bytes, std::string& err)
{
    bytes.clear();
    for (const auto& f : files) {
        std::string text;
        if (!read_whole_file(f, text)) {
            err += f + ": cannot be read\n";
            continue;
        }
        STRINGREC rec;
        std::string e;
        if (!compile_strings(f, text, rec, e)) {
            err += e;
            continue;
        }
        bytes.append(reinterpret_cast<const char*>(&rec), sizeof rec);
    }
    return err.empty();
}

std::vector<std::string> shipped_languages()
{
    std::vector<std::string> files;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(fs::path(board_source) / "strings", ec))
        if (e.path().extension() == ".toml")
            files.push_back(e.path().string());
    // english first, the rest by name: language 1 is the board's default.
    std::sort(files.begin(), files.end(), [](const std::string& a, const std::string& b) {
        bool ea = fs::path(a).stem() == "english", eb = fs::path(b).stem() == "english";
        return ea != eb ? ea : a < b;
    });
    return files;
}

int cmd_init(const std::vector<std::string>& args)
{
    if (args.size() != 1) {
        usage();
        return 2;
    }
    std::error_code ec;
    fs::path dir = fs::absolute(args[0], ec).lexically_normal();
    std::string sys = dir.string();
    if (sys.empty() || sys.back() != '/')
        sys += '/';
    // Every directory of the board is stored in 40 characters; the longest
    // sub-directory name is 9 ("messages/").
    if (sys.size() + 9 > 40)
        return fail("the path " + sys + " is too long: the board's directories are stored in 40 characters, so its "
                    "path may be at most 31 characters (ending \"/\"); choose a shorter one");
    if (EXIST(sys + "config.dat"))
        return fail("a board already exists in " + sys + " (config.dat is there); nothing was changed");

    auto languages = shipped_languages();
    if (languages.empty())
        return fail("no language sources in " + (fs::path(board_source) / "strings").string());
    std::string strings, err;
    if (!compile_sources(languages, strings, err))
        return fail("the shipped language sources do not compile:\n" + err);

    setup_config_in(sys);
    const CStr<40>* dirs[] = {&CNF->SYSDIR,    &CNF->MSGDIR,      &CNF->UPLOADDIR, &CNF->SYSLOGDIR,
                              &CNF->SWAPDIR,   &CNF->MENUDIR,     &CNF->DOORDIR,   &CNF->WORKDIR,
                              &CNF->NETDIR,    &CNF->DATADIR,     &CNF->FILEMAILDIR, &CNF->MENUDATADIR};
    for (const auto* d : dirs) {
        fs::create_directories(d->str(), ec);
        if (ec)
            return fail("cannot create " + d->str() + ": " + ec.message());
    }
    std::string data = CNF->DATADIR.str();
    if (!write_file_replacing(data + "strings.dat", strings.data(), strings.size()))
        return fail("cannot write " + data + "strings.dat");
    // config.dat last: a board is there only when everything else is.
    if (!WRITECONFIG(sys + "config.dat"))
        return fail("cannot write " + sys + "config.dat");
    std::printf("Created a board in %s\n", sys.c_str());
    std::printf("  config.dat, data/strings.dat (%zu language%s) and the board's directories.\n",
                languages.size(), languages.size() == 1 ? "" : "s");
    std::printf("Start node 1 there with: cd %s && corvants\n", sys.c_str());
    return 0;
}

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
            for (int i = f.count > 1 ? 1 : 0; i <= (f.count > 1 ? f.count : 0); ++i) {
                std::string name = f.name;
                if (f.count > 1)
                    name += "[" + std::to_string(i) + "]";
                std::string value = config_value_text(*CNF, f, i);
                if (f.kind == FieldKind::Str) {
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
        if (args.size() != 3) {
            usage();
            return 2;
        }
        int index = 0;
        const ConfigField* f = find_config_field(args[1], index, err);
        if (!f)
            return fail(err + "; nothing was changed");
        if (!load_config(err))
            return fail(err);
        if (!set_config_value(*CNF, *f, index, args[2], err))
            return fail(err + "; nothing was changed");
        std::string shown = f->secret ? "(hidden)" : config_value_text(*CNF, *f, index);
        if (!WRITECONFIG(config_path()))
            return fail("cannot write " + config_path() + "; nothing was changed");
        std::printf("%s%s = %s\n", f->name, index ? ("[" + std::to_string(index) + "]").c_str() : "", shown.c_str());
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
            n = VALU(args[1]);
            if (n < 1)
                return fail("the language number must be 1 or more");
        }
        RecordFile<STRINGREC> f(path, OpenMode::Read);
        if (!f.is_open())
            return fail(path + " cannot be read");
        STRINGREC rec;
        if (!f.read_at(n - 1, rec))
            return fail(path + " holds " + std::to_string(f.count()) + " language(s); there is no language " +
                        std::to_string(n));
        std::string out = dump_strings(rec, "Language " + std::to_string(n));
        std::fwrite(out.data(), 1, out.size(), stdout);
        return 0;
    }
    usage();
    return 2;
}

// Shows a display file through the node's own console and output channel, so
// the SysOp sees exactly what a caller would. The board's configuration, when
// there is one, fills in codes such as |SY.
int cmd_show(const std::vector<std::string>& args)
{
    bool seven_bit = false;
    std::string path;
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
    if (!read_whole_file(path, data))
        return fail(path + " cannot be read");
    std::string err;
    if (EXIST(config_path()))
        load_config(err);
    UREC = new USERREC{};
    MYSTR = new STRINGREC{};
    if (CNF) {
        RecordFile<STRINGREC> sf(host_path(CNF->DATADIR.view()) + "strings.dat", OpenMode::Read);
        if (sf.is_open())
            sf.read(*MYSTR);
    }
    console_open();
    EMULATION = 1;
    EIGHTBIT = !seven_bit;
    OUTTARGET = 2;
    init_output();
    CONATTR = 7;
    CONCLEAR();
    // The file is shown under the name given; display files of the board are
    // looked up in lower case, so a preview of an upper-case name warns.
    std::string shown = host_path(path);
    std::size_t slash = shown.rfind('/');
    std::string base = shown.substr(slash == std::string::npos ? 0 : slash + 1);
    show_display_text(data);
    console_close();
    if (base != LOWERSTR(base))
        std::fprintf(stderr, "corvcfg: note: the board opens display files by their lower-case names\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    std::size_t i = 0;
    while (i < args.size() && args[i].size() > 1 && args[i][0] == '-') {
        if ((args[i] == "-d" || args[i] == "--board") && i + 1 < args.size()) {
            board_dir = args[i + 1];
            i += 2;
        } else if (args[i] == "--source" && i + 1 < args.size()) {
            board_source = args[i + 1];
            i += 2;
        } else if (args[i] == "-h" || args[i] == "--help") {
            usage();
            return 0;
        } else {
            usage();
            return 2;
        }
    }
    if (i >= args.size()) {
        usage();
        return 2;
    }
    std::string verb = args[i];
    std::vector<std::string> rest(args.begin() + static_cast<long>(i) + 1, args.end());
    if (verb == "init")
        return cmd_init(rest);
    if (verb == "config")
        return cmd_config(rest);
    if (verb == "strings")
        return cmd_strings(rest);
    if (verb == "show")
        return cmd_show(rest);
    usage();
    return 2;
}
