// corvcfg: the board tool. Creates a board from the readable sources, shows
// and sets configuration fields, compiles and dumps the language strings, the
// menus and the message areas, and sets up the working directories of further
// nodes.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/cnfgrec.h"
#include "core/gensubs.h"
#include "core/recfile.h"
#include "core/records.h"
#include "core/vars.h"
#include "platform/charset.h"
#include "platform/console.h"
#include "term/output.h"
#include "term/pipes.h"
#include "tools/corvcfg/area_source.h"
#include "tools/corvcfg/config_fields.h"
#include "tools/corvcfg/menu_source.h"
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
        "  init DIR [--name NAME] [--sysop-password PW]\n"
        "                               create a new board in DIR\n"
        "  config show [--reveal]       print every configuration field\n"
        "  config set FIELD VALUE       change one field (FIELD[i] for a list)\n"
        "  strings compile SRC.toml...  write data/strings.dat, one language per file\n"
        "  strings dump [N]             print language N (default 1) as source\n"
        "  menu compile NAME.toml...    write menudata/NAME.mnu and NAME.dat for each source\n"
        "  menu dump NAME               print menu NAME as source\n"
        "  areas compile confN.toml...  write messages/mareaNNN.dat, the message areas of\n"
        "                               conference N, for each source (the whole list)\n"
        "  areas dump N                 print the message areas of conference N as source\n"
        "  board install [--areas]      (re)install menus, screens, lightbar and include\n"
        "                               files from the sources; configuration and data stay,\n"
        "                               and so do existing area lists unless --areas is given\n"
        "  node add N                   make or refresh the working directory of node N (2-5)\n"
        "  node list                    show the board's nodes\n"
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

// Files to be written, all read or compiled before the first is written, so
// that a faulty source leaves the board as it was.
struct InstallPlan {
    struct File {
        std::string path, bytes, from;
    };
    std::vector<File> files;
    int menus = 0, screens = 0, bars = 0, includes = 0, areas = 0;
    std::vector<std::string> kept;  // area lists left as the board had them

    bool add(std::string path, std::string bytes, const std::string& from, std::string& err)
    {
        for (const auto& f : files)
            if (f.path == path) {
                err += from + " and " + f.from + " would both be installed as " + path + "\n";
                return false;
            }
        files.push_back({std::move(path), std::move(bytes), from});
        return true;
    }
};

std::string with_slash(std::string dir)
{
    if (dir.empty() || dir.back() != '/')
        dir += '/';
    return dir;
}

// Compiles menu sources into the plan (both files of each menu, .dat first).
void plan_menus(const std::vector<std::string>& sources, const std::string& menudata, InstallPlan& plan,
                std::string& err)
{
    for (const auto& src : sources) {
        std::string name, text;
        if (!menu_name_of_source(src, name, err))
            continue;
        if (!read_whole_file(src, text)) {
            err += src + ": cannot be read\n";
            continue;
        }
        MenuFiles m;
        if (!compile_menu(src, text, m, err))
            continue;
        if (plan.add(menudata + name + ".dat", command_file_bytes(m), src, err) &&
            plan.add(menudata + name + ".mnu", menu_record_bytes(m), src, err))
            ++plan.menus;
    }
}

// An area list about to be written.
struct PlannedAreas {
    int conf;
    std::string src, path;
    std::vector<BOARDREC> areas;
    std::vector<unsigned> name_lines;
};

// Header files and last-read indexes are named after the area alone, so an
// area must not take the file name of an area of another conference: the
// lists about to be written are checked against each other and against the
// lists the board keeps.
void check_shared_files(const std::vector<PlannedAreas>& lists, const std::string& msgdir, std::string& err)
{
    struct Owner {
        int conf;
        std::size_t area;
        std::string where;
    };
    std::map<std::string, Owner> owners;  // by file base
    for (int conf = 1; conf <= max_conference; ++conf) {
        if (std::any_of(lists.begin(), lists.end(), [&](const PlannedAreas& l) { return l.conf == conf; }))
            continue;
        std::string path = msgdir + area_list_name(conf), e;
        std::vector<BOARDREC> areas;
        if (!EXIST(path) || !read_area_file(path, areas, e))
            continue;
        for (std::size_t i = 0; i < areas.size(); ++i)
            if (!areas[i].AREANAME.empty())
                owners.emplace(area_file_base(areas[i]), Owner{conf, i + 1, path});
    }
    for (const auto& l : lists) {
        for (std::size_t i = 0; i < l.areas.size(); ++i) {
            auto it = owners.find(area_file_base(l.areas[i]));
            if (it == owners.end() || it->second.conf == l.conf)
                continue;
            const Owner& o = it->second;
            err += l.src + ":" + std::to_string(l.name_lines[i]) + ": name '" +
                   cp437_to_utf8(l.areas[i].AREANAME.view()) + "' gives the message files the name '" +
                   cp437_to_utf8(it->first) + "' of area " + std::to_string(o.area) + " of conference " +
                   std::to_string(o.conf) + " (" + o.where + "): header files and indexes carry no conference "
                   "number, so the two areas would share them\n";
        }
        for (std::size_t i = 0; i < l.areas.size(); ++i)
            owners.emplace(area_file_base(l.areas[i]),
                           Owner{l.conf, i + 1, l.src + ":" + std::to_string(l.name_lines[i])});
    }
}

// Compiles area sources into the plan. With keep_existing, a conference that
// already has an area list keeps it: those are the SysOp's live areas. Its
// source is compiled all the same, so a fault shows before anything is written.
void plan_areas(const std::vector<std::string>& sources, const std::string& msgdir, bool keep_existing,
                InstallPlan& plan, std::string& err)
{
    std::vector<PlannedAreas> lists;
    for (const auto& src : sources) {
        PlannedAreas l;
        std::string text;
        if (!conference_of_source(src, l.conf, err))
            continue;
        if (!read_whole_file(src, text)) {
            err += src + ": cannot be read\n";
            continue;
        }
        if (!compile_areas(src, text, l.areas, err, &l.name_lines))
            continue;
        l.src = src;
        l.path = msgdir + area_list_name(l.conf);
        if (keep_existing && EXIST(l.path))
            plan.kept.push_back(l.path);
        else
            lists.push_back(std::move(l));
    }
    check_shared_files(lists, msgdir, err);
    for (auto& l : lists)
        if (plan.add(l.path, area_file_bytes(l.areas), l.src, err))
            ++plan.areas;
}

// The regular files of a source directory, by name; dot files are left out.
// An empty extension takes every file.
std::vector<fs::path> source_files(const fs::path& dir, const std::string& extension)
{
    std::vector<fs::path> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        std::string name = e.path().filename().string();
        if (!e.is_regular_file() || name.empty() || name[0] == '.')
            continue;
        if (!extension.empty() && LOWERSTR(e.path().extension().string()) != extension)
            continue;
        out.push_back(e.path());
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Copies under lower-case names: the node opens display, lightbar and include
// files by their lower-cased names.
void plan_copies(const fs::path& dir, const std::string& extension, const std::string& target, int& count,
                 InstallPlan& plan, std::string& err)
{
    for (const auto& p : source_files(dir, extension)) {
        std::string bytes;
        if (!read_whole_file(p.string(), bytes)) {
            err += p.string() + ": cannot be read\n";
            continue;
        }
        if (plan.add(target + LOWERSTR(p.filename().string()), std::move(bytes), p.string(), err))
            ++count;
    }
}

// Everything the readable board sources install into the board configured in c.
bool plan_install(const CONFIGREC& c, bool keep_areas, InstallPlan& plan, std::string& err)
{
    fs::path src(board_source);
    std::string menudata = with_slash(host_path(c.MENUDATADIR.view()));
    std::vector<std::string> menus;
    for (const auto& p : source_files(src / "menus", ".toml"))
        menus.push_back(p.string());
    plan_menus(menus, menudata, plan, err);
    plan_copies(src / "screens", "", with_slash(host_path(c.MENUDIR.view())), plan.screens, plan, err);
    plan_copies(src / "menudata", ".bar", menudata, plan.bars, plan, err);
    plan_copies(src / "includes", "", with_slash(host_path(c.NETDIR.view())), plan.includes, plan, err);
    std::vector<std::string> areas;
    for (const auto& p : source_files(src / "areas", ".toml"))
        if (p.filename().string().starts_with("conf"))
            areas.push_back(p.string());
    plan_areas(areas, with_slash(host_path(c.MSGDIR.view())), keep_areas, plan, err);
    return err.empty();
}

bool write_plan(const InstallPlan& plan, std::string& err)
{
    for (const auto& f : plan.files) {
        std::error_code ec;
        fs::create_directories(fs::path(f.path).parent_path(), ec);
        if (!write_file_replacing(f.path, f.bytes.data(), f.bytes.size())) {
            err += "cannot write " + f.path + "\n";
            return false;
        }
    }
    return true;
}

std::string plan_summary(const InstallPlan& p)
{
    auto n = [](int k, const char* one, const char* many) { return std::to_string(k) + " " + (k == 1 ? one : many); };
    return n(p.menus, "menu", "menus") + ", " + n(p.screens, "screen", "screens") + ", " +
           n(p.bars, "lightbar file", "lightbar files") + ", " + n(p.includes, "include file", "include files") + ", " +
           n(p.areas, "area list", "area lists");
}

int cmd_init(const std::vector<std::string>& args)
{
    // init DIR [--sysop-password PW] [--name NAME]: the SysOp's first
    // password, which the node gives the SysOp account when it makes the users
    // list, and the board's name.
    std::string target, sysop_pw, board_name = "Corvantis";
    bool pw_given = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--sysop-password" && i + 1 < args.size()) {
            sysop_pw = args[++i];
            pw_given = true;
        } else if (args[i] == "--name" && i + 1 < args.size()) {
            board_name = args[++i];
        } else if (target.empty() && args[i].rfind("--", 0) != 0) {
            target = args[i];
        } else {
            usage();
            return 2;
        }
    }
    if (target.empty()) {
        usage();
        return 2;
    }
    if (pw_given) {
        if (sysop_pw.size() < 4 || sysop_pw.size() > 10)
            return fail("the SysOp password must be 4 to 10 characters long; nothing was created");
        // Callers type code page 437 bytes; anything past plain ASCII here
        // would arrive in another encoding and never match.
        for (unsigned char c : sysop_pw)
            if (c < 0x20 || c > 0x7e)
                return fail("the SysOp password may hold only plain printable ASCII characters; nothing was created");
    }
    std::error_code ec;
    fs::path dir = fs::absolute(target, ec).lexically_normal();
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

    std::string name_cp437;
    if (!utf8_to_cp437(board_name, name_cp437) || name_cp437.size() > 80)
        return fail("the board's name must be at most 80 characters of code page 437; nothing was created");

    setup_config_in(sys);
    if (pw_given)
        CNF->SYSOPPW = sysop_pw;
    // The board tool fills in what a new board needs to greet its callers:
    // its name, and the SysOp's handle (the first user the node makes).
    CNF->FULLSYSNAME = name_cp437;
    CNF->SYSOPNAME = "SysOp";
    // The node gives the SysOp account the first 10 characters.
    std::string sysop_login = CNF->SYSOPPW.str().substr(0, 10);
    InstallPlan plan;
    if (!plan_install(*CNF, false, plan, err))
        return fail("the board sources in " + board_source + " do not install; nothing was made:\n" + err);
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
    if (!write_plan(plan, err))
        return fail(err);
    // config.dat last: a board is there only when everything else is.
    if (!WRITECONFIG(sys + "config.dat"))
        return fail("cannot write " + sys + "config.dat");
    std::printf("Created a board in %s\n", sys.c_str());
    std::printf("  config.dat, data/strings.dat (%zu language%s) and the board's directories.\n",
                languages.size(), languages.size() == 1 ? "" : "s");
    std::printf("  Installed %s.\n", plan_summary(plan).c_str());
    std::printf("Start node 1 there with: cd %s && corvants\n", sys.c_str());
    if (pw_given)
        std::printf("SysOp login: handle \"SysOp\" with the password you chose\n");
    else
        std::printf("SysOp login: handle \"SysOp\", password \"%s\"\n", sysop_login.c_str());
    std::printf("Please change this password after your first login.\n");
    return 0;
}

// Node working directories. The board's directory is node 1's; node N (2 to
// MAXNODES) runs in BOARD/nodes/N/ with a copy of the board's config.dat that
// carries its own NODENUMBER and SYSDIR (its working directory: a door's batch
// file comes back there). The files every node names without a directory and
// must share are symbolic links to the board's own.
constexpr const char* shared_node_files[] = {"online.dat", "BLACKLST.DAT", "sysop.lst"};
constexpr int max_nodes = 5;

fs::path node_dir(int n) { return fs::path(board_dir) / "nodes" / std::to_string(n); }

bool read_config_rec(const std::string& path, CONFIGREC& rec)
{
    RecordFile<CONFIGREC> f(path, OpenMode::Read);
    return f.is_open() && f.read(rec);
}

bool write_config_rec(const std::string& path, const CONFIGREC& rec)
{
    return write_file_replacing(path, &rec, sizeof rec);
}

// The board's record as node n's: its own number and working directory.
bool node_config(const CONFIGREC& board, int n, CONFIGREC& out, std::string& err)
{
    std::error_code ec;
    std::string sys = with_slash(fs::absolute(node_dir(n), ec).lexically_normal().string());
    if (sys.size() > 40) {
        err = "node " + std::to_string(n) + "'s directory " + sys + " is longer than the 40 characters of SYSDIR";
        return false;
    }
    out = board;
    out.NODENUMBER = static_cast<std::uint8_t>(n);
    out.SYSDIR = sys;
    return true;
}

std::string link_target(const char* name) { return std::string("../../") + name; }

// "" when the link is right, else what is wrong with it.
std::string link_trouble(const fs::path& link, const char* name)
{
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(link, ec)))
        return fs::exists(fs::symlink_status(link, ec)) ? "is a file of its own, not shared" : "is missing";
    if (fs::read_symlink(link, ec) != link_target(name))
        return "points elsewhere (" + fs::read_symlink(link, ec).string() + ")";
    return "";
}

int cmd_node_add(const std::string& arg)
{
    if (arg.size() != 1 || arg[0] < '2' || arg[0] > '0' + max_nodes)
        return fail("a node to add is numbered 2 to " + std::to_string(max_nodes) +
                    " (node 1 runs in the board's own directory)");
    int n = arg[0] - '0';
    std::string err;
    if (!load_config(err))
        return fail(err);
    if (CNF->NODENUMBER != 1)
        return fail(config_path() + " is node " + std::to_string(CNF->NODENUMBER) +
                    "'s; name the board's own directory with -d");
    CONFIGREC board = *CNF, node{};
    board.MULTINODE = true;
    if (!node_config(board, n, node, err))
        return fail(err + "; nothing was changed");
    fs::path dir = node_dir(n);
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec)
        return fail("cannot create " + dir.string() + ": " + ec.message());
    for (const char* name : shared_node_files) {
        fs::path link = dir / name;
        std::string trouble = link_trouble(link, name);
        if (trouble.empty())
            continue;
        auto st = fs::symlink_status(link, ec);
        if (fs::is_symlink(st)) {
            fs::remove(link, ec);
        } else if (fs::exists(st)) {
            // A file the node made on its own: keep it aside rather than lose it.
            fs::path old = link;
            old += ".old";
            fs::rename(link, old, ec);
            if (ec)
                return fail("cannot move " + link.string() + " aside: " + ec.message());
            std::printf("Moved node %d's own %s aside to %s\n", n, name, old.string().c_str());
        }
        fs::create_symlink(link_target(name), link, ec);
        if (ec)
            return fail("cannot link " + link.string() + ": " + ec.message());
    }
    std::string node_cfg = (dir / "config.dat").string();
    if (!write_config_rec(node_cfg, node))
        return fail("cannot write " + node_cfg);
    if (!write_config_rec(config_path(), board))
        return fail("cannot write " + config_path());
    std::printf("Node %d runs in %s (config.dat with NODENUMBER %d; %s, %s and %s shared with the board).\n", n,
                node.SYSDIR.str().c_str(), n, shared_node_files[0], shared_node_files[1], shared_node_files[2]);
    std::printf("MULTINODE is on. Start it with: cd %s && corvants\n", node.SYSDIR.str().c_str());
    return 0;
}

int cmd_node_list()
{
    std::string err;
    if (!load_config(err))
        return fail(err);
    const CONFIGREC& board = *CNF;
    std::printf("MULTINODE = %s\n", board.MULTINODE ? "true" : "false");
    std::printf("node 1  %-40s the board's directory%s\n", board.SYSDIR.str().c_str(),
                board.NODENUMBER == 1 ? "" : (", but its NODENUMBER is " + std::to_string(board.NODENUMBER)).c_str());
    for (int n = 2; n <= max_nodes; ++n) {
        fs::path dir = node_dir(n);
        std::error_code ec;
        if (!fs::is_directory(dir, ec))
            continue;
        std::string notes;
        CONFIGREC rec{};
        if (!read_config_rec((dir / "config.dat").string(), rec))
            notes += "; config.dat is missing or damaged";
        else if (rec.NODENUMBER != n)
            notes += "; its NODENUMBER is " + std::to_string(rec.NODENUMBER);
        for (const char* name : shared_node_files) {
            std::string trouble = link_trouble(dir / name, name);
            if (!trouble.empty())
                notes += std::string("; ") + name + " " + trouble;
        }
        std::string shown = with_slash(fs::absolute(dir, ec).lexically_normal().string());
        std::printf("node %d  %-40s %s\n", n, shown.c_str(),
                    notes.empty() ? "ok" : ("needs 'node add " + std::to_string(n) + "'" + notes).c_str());
    }
    return 0;
}

// After a change to the board's record: every node's copy takes it, keeping
// its own number and working directory. Returns the nodes written.
std::string update_node_configs(const CONFIGREC& board, std::string& err)
{
    std::string done;
    for (int n = 2; n <= max_nodes; ++n) {
        std::string path = (node_dir(n) / "config.dat").string();
        CONFIGREC old{};
        if (!EXIST(path))
            continue;
        if (!read_config_rec(path, old)) {
            err += path + " is damaged; run 'corvcfg node add " + std::to_string(n) + "'\n";
            continue;
        }
        CONFIGREC rec = board;
        rec.NODENUMBER = old.NODENUMBER;
        rec.SYSDIR = old.SYSDIR;
        if (!write_config_rec(path, rec)) {
            err += "cannot write " + path + "\n";
            continue;
        }
        done += (done.empty() ? "" : ", ") + std::to_string(n);
    }
    return done;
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
        CONFIGREC board = *CNF;
        if (!WRITECONFIG(config_path()))
            return fail("cannot write " + config_path() + "; nothing was changed");
        std::printf("%s%s = %s\n", f->name, index ? ("[" + std::to_string(index) + "]").c_str() : "", shown.c_str());
        std::string nodes = update_node_configs(board, err);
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
        plan_menus(files, with_slash(host_path(CNF->MENUDATADIR.view())), plan, err);
        if (!err.empty())
            return fail("nothing was written:\n" + err);
        if (!write_plan(plan, err))
            return fail(err);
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
        plan_areas(files, with_slash(host_path(CNF->MSGDIR.view())), false, plan, err);
        if (!err.empty())
            return fail("nothing was written:\n" + err);
        if (!write_plan(plan, err))
            return fail(err);
        for (const auto& f : plan.files) {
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
        if (!read_area_file(path, areas, err))
            return fail("no area list for conference " + std::to_string(conf) + ": " + err + "; nothing printed");
        std::string out = dump_areas(conf, areas);
        std::fwrite(out.data(), 1, out.size(), stdout);
        return 0;
    }
    usage();
    return 2;
}

// Installs the readable sources into an existing board: menus, display
// screens, lightbar and include files, and the area lists of conferences that
// have none yet (all of them with --areas). config.dat, strings.dat and the
// data files are the SysOp's and stay as they are.
int cmd_board(const std::vector<std::string>& args)
{
    bool replace_areas = args.size() == 2 && args[1] == "--areas";
    if (args.empty() || args[0] != "install" || args.size() > (replace_areas ? 2u : 1u)) {
        usage();
        return 2;
    }
    std::string err;
    if (!load_config(err))
        return fail(err);
    std::error_code ec;
    if (!fs::is_directory(board_source, ec))
        return fail("no board sources in " + board_source);
    InstallPlan plan;
    if (!plan_install(*CNF, !replace_areas, plan, err))
        return fail("nothing was installed:\n" + err);
    if (!write_plan(plan, err))
        return fail(err);
    std::printf("Installed %s from %s\n", plan_summary(plan).c_str(), board_source.c_str());
    for (const auto& path : plan.kept)
        std::printf("Kept %s: the board's own areas stay ('board install --areas' replaces them)\n", path.c_str());
    return 0;
}

int cmd_node(const std::vector<std::string>& args)
{
    if (args.size() == 2 && args[0] == "add")
        return cmd_node_add(args[1]);
    if (args.size() == 1 && args[0] == "list")
        return cmd_node_list();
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
    SessionRecords records;
    std::string err;
    if (EXIST(config_path()))
        load_config(err);
    if (CNF) {
        RecordFile<STRINGREC> sf(host_path(CNF->DATADIR.view()) + "strings.dat", OpenMode::Read);
        if (sf.is_open())
            sf.read(*MYSTR);
    }
    console_open();
    EMULATION = Emulation::Ansi;
    EIGHTBIT = !seven_bit;
    OUTTARGET = OutputTarget::Both;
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
    if (verb == "menu")
        return cmd_menu(rest);
    if (verb == "areas")
        return cmd_areas(rest);
    if (verb == "board")
        return cmd_board(rest);
    if (verb == "node")
        return cmd_node(rest);
    usage();
    return 2;
}
