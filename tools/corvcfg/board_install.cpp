#include "tools/corvcfg/board_install.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "core/gensubs.h"
#include "core/recfile.h"
#include "core/records.h"
#include "platform/charset.h"
#include "tools/corvcfg/area_source.h"
#include "tools/corvcfg/board_name.h"
#include "tools/corvcfg/door_source.h"
#include "tools/corvcfg/farea_source.h"
#include "tools/corvcfg/welcome_messages.h"
#include "tools/corvcfg/menu_source.h"
#include "tools/corvcfg/profile_source.h"
#include "tools/corvcfg/strings_source.h"
#include "tools/corvcfg/tool.h"

namespace fs = std::filesystem;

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

// Compiles menu sources into the plan (both files of each menu, .dat first).
void plan_menus(const std::vector<std::string>& sources, const std::string& menudata, InstallPlan& plan,
                std::string& err)
{
    struct Target {
        std::string src, key, menu;
    };
    std::vector<Target> targets;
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
        for (const COMMANDREC& c : m.commands) {
            std::string code = UPSTRING(c.COMM.view());
            if (code != "@MENU" && code != "@BARS")
                continue;
            std::string p1 = LOWERSTR(c.PARAM1.view()), p2 = LOWERSTR(c.PARAM2.view());
            bool marked = MATCH(p1, "AUTO") || MATCH(p1, "EVERY");
            targets.push_back({src, c.KEY.str(), marked ? p2 : p1});
        }
        if (plan.add(menudata + name + ".dat", command_file_bytes(m), src, err) &&
            plan.add(menudata + name + ".mnu", menu_record_bytes(m), src, err))
            ++plan.menus;
    }
    // A command that switches to a menu the board lacks would end the
    // caller's session (a missing menu halts the node): the SysOp is told of
    // each that names no menu compiled now or already on the board. (A
    // warning, not a refusal: menus that name each other are compiled one
    // after the other.)
    for (const Target& t : targets) {
        std::string dat = menudata + t.menu + ".dat", mnu = menudata + t.menu + ".mnu";
        bool planned = std::any_of(plan.files.begin(), plan.files.end(),
                                   [&](const InstallPlan::File& f) { return f.path == dat; });
        if (!planned && !(EXIST(dat) && EXIST(mnu)))
            plan.warnings.push_back(t.src + ": key '" + cp437_to_utf8(t.key) + "' switches to menu '" +
                                    cp437_to_utf8(t.menu) +
                                    "', which the board does not have: a caller pressing it would be cut off "
                                    "(compile that menu too, or correct the name)");
    }
}

namespace {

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

}  // namespace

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

namespace {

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
                 InstallPlan& plan, std::string& err, std::string (*fill)(std::string_view, std::string_view) = nullptr,
                 std::string_view fill_with = {})
{
    for (const auto& p : source_files(dir, extension)) {
        std::string bytes;
        if (!read_whole_file(p.string(), bytes)) {
            err += p.string() + ": cannot be read\n";
            continue;
        }
        if (fill)
            bytes = fill(bytes, fill_with);
        if (looks_like_utf8_screen(bytes))
            plan.warnings.push_back(utf8_screen_warning(p.string()));
        if (plan.add(target + LOWERSTR(p.filename().string()), std::move(bytes), p.string(), err))
            ++count;
    }
}

}  // namespace

void plan_screens(const CONFIGREC& c, InstallPlan& plan, std::string& err)
{
    plan_copies(fs::path(board_source) / "screens", "", with_slash(host_path(c.MENUDIR.view())), plan.screens, plan, err,
                fill_board_name, c.FULLSYSNAME.view());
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
    plan_screens(c, plan, err);
    plan_copies(src / "menudata", ".bar", menudata, plan.bars, plan, err);
    plan_copies(src / "includes", "", with_slash(host_path(c.NETDIR.view())), plan.includes, plan, err);
    std::vector<std::string> areas;
    for (const auto& p : source_files(src / "areas", ".toml"))
        if (p.filename().string().starts_with("conf"))
            areas.push_back(p.string());
    plan_areas(areas, with_slash(host_path(c.MSGDIR.view())), keep_areas, plan, err);
    plan_file_areas(c, keep_areas, plan, err);
    plan_doors(c, plan, err);
    plan_welcome_messages((src / "messages").string(), with_slash(host_path(c.MSGDIR.view())), plan, err);
    plan_profiles(host_path(c.DATADIR.view()), plan, err);
    return err.empty();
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
    if (!write_plan(plan, err, Replace::Always, manifest_path(*CNF), nullptr, true))
        return fail(err);
    // config.dat last: a board is there only when everything else is.
    if (!WRITECONFIG(sys + "config.dat"))
        return fail("cannot write " + sys + "config.dat");
    std::printf("Created a board in %s\n", sys.c_str());
    std::printf("  config.dat, data/strings.dat (%zu language%s) and the board's directories.\n",
                languages.size(), languages.size() == 1 ? "" : "s");
    std::printf("  Installed %s.\n", plan_summary(plan).c_str());
    print_warnings(plan);
    std::printf("Start node 1 there with: %s\n", start_command(sys, 1, sys).c_str());
    if (pw_given)
        std::printf("SysOp login: handle \"SysOp\" with the password you chose\n");
    else
        std::printf("SysOp login: handle \"SysOp\", password \"%s\"\n", sysop_login.c_str());
    std::printf("Please change this password after your first login.\n");
    return 0;
}

// Installs the readable sources into an existing board: menus, display
// screens, lightbar and include files, and the area lists of conferences that
// have none yet (all of them with --areas). config.dat, strings.dat and the
// data files are the SysOp's and stay as they are.
int cmd_board(const std::vector<std::string>& args)
{
    bool replace_areas = false, force = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--areas")
            replace_areas = true;
        else if (args[i] == "--force")
            force = true;
        else {
            usage();
            return 2;
        }
    }
    if (args.empty() || args[0] != "install") {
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
    std::vector<std::string> kept;
    if (!write_plan(plan, err, force ? Replace::Always : Replace::Untouched, manifest_path(*CNF), &kept, true))
        return fail(err);
    std::printf("Installed %s from %s\n", plan_summary(plan).c_str(), board_source.c_str());
    print_warnings(plan);
    for (const auto& path : plan.kept)
        std::printf("Kept %s: the board's own areas stay ('board install --areas' replaces them)\n", path.c_str());
    for (const auto& path : kept)
        std::printf("Kept %s: it differs from what the tool installed there ('board install --force' "
                    "replaces it)\n",
                    path.c_str());
    return 0;
}
