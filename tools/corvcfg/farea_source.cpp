/*
 * Turns the TOML source of one conference's file areas into records and back, and writes or plans
 * the resulting lists. Compiling gives two vectors with the same index: areas[i] is an area and
 * files[i] its entries, stored as one area list and one file list per area number, counted from 1.
 * File sizes come through a callback, because a file may be on disk already or still wait in an
 * install plan; when installing, the shipped files therefore enter the plan before the source is
 * compiled. Faults gather as text, and only a source without any has its lists planned.
 */
#include "tools/corvcfg/farea_source.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <toml++/toml.h>

#include "core/gensubs.h"
#include "core/recfile.h"
#include "core/vars.h"
#include "filebase/farea_record.h"
#include "platform/charset.h"
#include "tools/corvcfg/area_source.h"
#include "tools/corvcfg/install_plan.h"
#include "tools/corvcfg/strings_source.h"
#include "tools/corvcfg/tool.h"
#include "tools/corvcfg/toml_source.h"

namespace fs = std::filesystem;

namespace {

std::string where(const std::string& file, const toml::source_region& src)
{
    return file + ":" + std::to_string(src.begin.line) + ": ";
}

// A table's keys, checked against the keys it may hold.
struct Reader {
    // Both are references, so the file name and the fault text must outlive the Reader.
    const std::string& file;
    std::string& err;
    bool clean = true;

    void fault(const toml::node& n, const std::string& reason)
    {
        err += where(file, n.source()) + reason + "\n";
        clean = false;
    }
    // text, flag and number share one contract: true when the key is present and good, with out
    // set; false when it is absent or faulty, with out untouched. A fault is reported here but an
    // absent key is not, so a caller that requires a key asks t.get(key) to tell the two apart.
    bool text(const toml::table& t, const char* key, std::size_t cap, std::string& out)
    {
        const toml::node* n = t.get(key);
        if (!n)
            return false;
        const auto* s = n->as_string();
        if (!s) {
            fault(*n, std::string(key) + " must be a quoted text");
            return false;
        }
        std::string cp;
        if (!utf8_to_cp437(s->get(), cp, false)) {
            fault(*n, std::string(key) + ": a character has no place in code page 437");
            return false;
        }
        // Measured after conversion, so the limit counts characters, not the bytes of the UTF-8
        // source.
        if (cp.size() > cap) {
            fault(*n, std::string(key) + " is " + std::to_string(cp.size()) + " characters long; it holds at most " +
                          std::to_string(cap));
            return false;
        }
        out = cp;
        return true;
    }
    bool flag(const toml::table& t, const char* key, bool& out)
    {
        const toml::node* n = t.get(key);
        if (!n)
            return false;
        const auto* v = n->as_boolean();
        if (!v) {
            fault(*n, std::string(key) + " must be true or false");
            return false;
        }
        out = v->get();
        return true;
    }
    bool number(const toml::table& t, const char* key, long long low, long long high, long long& out)
    {
        const toml::node* n = t.get(key);
        if (!n)
            return false;
        const auto* v = n->as_integer();
        if (!v) {
            fault(*n, std::string(key) + " must be a whole number, written without quotes");
            return false;
        }
        // Compared as the 64-bit value TOML gives, so the caller can narrow the result to a
        // smaller type that covers low to high.
        if (v->get() < low || v->get() > high) {
            fault(*n, std::string(key) + " is " + std::to_string(v->get()) + "; it is " + std::to_string(low) + " to " +
                          std::to_string(high));
            return false;
        }
        out = v->get();
        return true;
    }
    // Reports each unknown key and goes on. Without this check a misspelt optional key would look
    // like one left out, and the default would be taken in silence.
    void only(const toml::table& t, std::initializer_list<const char*> keys, const char* what)
    {
        for (auto&& [key, node] : t) {
            std::string k(key.str());
            if (std::none_of(keys.begin(), keys.end(), [&](const char* x) { return k == x; })) {
                std::string known;
                for (const char* x : keys)
                    known += std::string(known.empty() ? "" : ", ") + x;
                fault(node, "unknown key '" + k + "' in " + what + " (it holds " + known + ")");
            }
        }
    }
};

// compile_fareas asks for its keys by name, so a new key has to be added here as well, or only()
// refuses it. "file" is listed because the [[area.file]] tables form an array under that key of
// the area's own table.
constexpr std::initializer_list<const char*> area_keys = {
    "name", "description", "subop", "path", "password", "access", "downloads", "download_access",
    "uploads", "upload_access", "file"};
constexpr std::initializer_list<const char*> file_keys = {"name", "description", "value", "uploader", "special"};

// A relative directory of a source stays inside the board: no "..", and
// nothing absolute sneaks in through a "\".
bool inside(std::string_view rel)
{
    std::string p = host_path(rel);
    if (p.empty() || p[0] == '/')
        return false;
    // Whole path components are compared: "files/../x" is refused, while "a..b" is an ordinary
    // name.
    for (const auto& part : fs::path(p))
        if (part == "..")
            return false;
    return true;
}

// Either separator at the end will do, so "files\" does not get a second one. Empty text stays
// empty; adding a slash would turn it into the root directory.
std::string with_sep(std::string p)
{
    if (!p.empty() && p.back() != '/' && p.back() != '\\')
        p += '/';
    return p;
}

// The padding of 15 is the length of "download_access", the longest key, so the equals signs line
// up.
void put(std::string& out, const char* key, const std::string& value)
{
    char buf[40];
    std::snprintf(buf, sizeof buf, "%-15s = ", key);
    out += buf + value + "\n";
}

// A size callback for compile_fareas, in bytes. It gives -1 when nothing is there or when the path
// is not a regular file, such as a directory, and needs no context.
long long disk_size(const std::string& path, const void*)
{
    struct stat st;
    if (stat(host_path(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    return static_cast<long long>(st.st_size);
}

// ctx must point to an InstallPlan. Planned files are searched first, since a file being installed
// may not be in its place yet; one the plan lacks may already lie on the board. The wanted path is
// put in host_path form, so the plan's paths must be in that form to match.
long long plan_or_disk_size(const std::string& path, const void* ctx)
{
    const auto* plan = static_cast<const InstallPlan*>(ctx);
    const std::string host = host_path(path);
    for (const auto& f : plan->files)
        if (f.path == host)
            return static_cast<long long>(f.bytes.size());
    return disk_size(path, nullptr);
}

// Copies n records byte for byte. size must be the sizeof of the type behind data, as the pointer
// no longer tells it; an empty list gives no bytes.
std::string list_bytes(const void* data, std::size_t n, std::size_t size)
{
    return std::string(static_cast<const char*>(data), n * size);
}

}  // namespace

// out is to be used only on true: records are built for faulty areas too, so that one run reports
// the faults of them all. when is stamped on each file entry. size_of gets a full path and ctx,
// and gives bytes or a negative number for no file. sysdir is put before relative paths as it
// stands and so must end in "/".
bool compile_fareas(const std::string& filename, std::string_view text, const std::string& sysdir,
                    std::int32_t when, SizeOf size_of, const void* ctx, FileAreas& out, std::string& err)
{
    out = FileAreas{};
    toml::table tbl;
    if (!parse_source(filename, text, tbl, err))
        return false;
    std::string faults;
    Reader r{filename, faults};
    const toml::array* areas = nullptr;
    for (auto&& [key, node] : tbl) {
        if (key.str() != "area") {
            r.fault(node, "unknown key '" + std::string(key.str()) + "' (a file area source holds only [[area]] tables)");
            continue;
        }
        areas = node.as_array();
        if (!areas || (!areas->empty() && !areas->is_array_of_tables())) {
            r.fault(node, "each area is a table of its own, written [[area]]");
            // Skips the loop below, which takes each element for a table without asking again.
            areas = nullptr;
        }
    }
    if (areas) {
        // Checking goes on after this fault, so the areas' own faults show up in the same run.
        if (areas->size() > 255)
            faults += filename + ": " + std::to_string(areas->size()) +
                      " areas; a conference holds at most 255 file areas (the area number is a byte)\n";
        for (const auto& node : *areas) {
            const toml::table& t = *node.as_table();
            r.only(t, area_keys, "[[area]]");
            // Keys left out keep the values set by new_farea_defaults. AREA and DESCRIPTION are
            // emptied, so a missing description compiles to empty text and not to a default one.
            FAREAREC a = new_farea_defaults("SysOp");
            a.AREA.clear();
            a.DESCRIPTION.clear();
            std::string s;
            bool b = false;
            // When r.text is false, the key is either absent or already reported; the test of
            // t.get adds a message only for the absent one. path below works the same way.
            if (r.text(t, "name", 25, s)) {
                a.AREA = s;
                if (s.empty())
                    r.fault(*t.get("name"), "name is empty; an area without a name is a deleted one");
            } else if (!t.get("name")) {
                r.fault(t, "missing name in [[area]]");
            }
            if (r.text(t, "description", 40, s))
                a.DESCRIPTION = s;
            // Has to be read before the file entries, which take SUBOP as their default uploader.
            if (r.text(t, "subop", 25, s))
                a.SUBOP = s;
            if (r.text(t, "password", 10, s))
                a.PASSWORD = s;
            if (r.text(t, "access", 40, s))
                a.FLAGS = s;
            if (r.text(t, "download_access", 40, s))
                a.DOWNFLAG = s;
            if (r.text(t, "upload_access", 40, s))
                a.UPFLAG = s;
            if (r.flag(t, "downloads", b))
                a.DOWNLOAD = b;
            if (r.flag(t, "uploads", b))
                a.UPLOAD = b;
            // Stays empty when the path is missing or refused. The look for each file is then
            // skipped, as it would report the listed files as missing because of one bad path.
            std::string dir;
            if (r.text(t, "path", 80, s)) {
                // With sysdir "/bbs/", "files/main" becomes "/bbs/files/main/", while "/srv/files"
                // is absolute and only gets its closing slash.
                if (s.empty() || (host_path(s)[0] != '/' && !inside(s)))
                    r.fault(*t.get("path"), "path '" + cp437_to_utf8(s) +
                                                "' is neither absolute nor a directory inside the board");
                else
                    dir = with_sep(host_path(s)[0] == '/' ? s : sysdir + host_path(s));
                // The limit is applied again after joining: 78 characters pass as written, but
                // under "/bbs/" they make 5 + 78 + 1 = 84.
                if (dir.size() > 80)
                    r.fault(*t.get("path"), "path becomes " + dir + ", longer than the 80 characters an area keeps");
                a.PATH = dir;
            } else if (!t.get("path")) {
                r.fault(t, "missing path in [[area]]");
            }
            std::vector<FFILEREC> files;
            if (const toml::node* fl = t.get("file")) {
                const toml::array* arr = fl->as_array();
                if (!arr || (!arr->empty() && !arr->is_array_of_tables())) {
                    r.fault(*fl, "each file is a table of its own, written [[area.file]]");
                } else {
                    for (const auto& fn : *arr) {
                        const toml::table& ft = *fn.as_table();
                        r.only(ft, file_keys, "[[area.file]]");
                        FFILEREC e{};
                        // The area's subop stands as the uploader unless the entry names one
                        // below.
                        e.FROM = a.SUBOP.view();
                        e.WHEN = e.WHENRATED = when;
                        std::string name;
                        // An entry without a usable name is left out of files. Either way a fault
                        // has been noted by then, so the shortened list is not written.
                        if (!r.text(ft, "name", 12, name)) {
                            if (!ft.get("name"))
                                r.fault(ft, "missing name in [[area.file]]");
                            continue;
                        }
                        if (!is_bare_name(name)) {
                            r.fault(*ft.get("name"), "name '" + cp437_to_utf8(name) +
                                                         "' is not a plain file name of the area's directory");
                            continue;
                        }
                        e.FILENAME = name;
                        // Directory and name can each be within their limits and still be too long
                        // together: 75 + 12 = 87.
                        if (dir.size() + name.size() > 80)
                            r.fault(*ft.get("name"), "the file's path is longer than the 80 characters an entry keeps");
                        e.PATH = dir + name;
                        if (r.text(ft, "description", 40, s))
                            e.DESCRIPTION = s;
                        if (r.text(ft, "uploader", 25, s))
                            e.FROM = s;
                        long long v = 0;
                        if (r.number(ft, "value", 0, 32767, v))
                            e.POINTS = static_cast<std::int16_t>(v);
                        if (r.flag(ft, "special", b))
                            e.SPECIALFILE = b;
                        if (!dir.empty()) {
                            // The callback gets the same text that was put in e.PATH, so the file
                            // measured is the one the entry points to.
                            long long size = size_of(dir + name, ctx);
                            // FSIZE holds whole units of 1024 bytes, rounded down: 2500 bytes give
                            // 2, and 1000 bytes give 0.
                            if (size < 0)
                                r.fault(*ft.get("name"), "there is no file " + dir + name);
                            else
                                e.FSIZE = static_cast<std::int32_t>(size / 1024);
                        }
                        files.push_back(e);
                    }
                }
            }
            // Held to the largest 16-bit value, since a plain cast of 40000 would come out as
            // -25536.
            a.NUMFILES = static_cast<std::int16_t>(std::min<std::size_t>(files.size(), 32767));
            // Both are added for each area, even one with faults or without files, to keep the two
            // vectors in step.
            out.areas.push_back(a);
            out.files.push_back(std::move(files));
        }
    }
    err += faults;
    return faults.empty();
}

// WHEN, WHENRATED and FSIZE are not printed: compile sets the times from its when argument and the
// size from the file itself. The notes are TOML comments, so compile passes over them.
std::string dump_fareas(int conf, const FileAreas& fa)
{
    const std::string c = std::to_string(conf);
    std::string out;
    out += "# File areas of conference " + c + ", in order: area 1 first. Compiled into\n";
    out += "# UPLOADDIR/" + farea_list_name(conf) + " and each area's file list by\n";
    out += "# 'corvcfg fareas compile conf" + c + ".toml', which replaces them all. Texts are\n";
    out += "# code page 437; access, download_access and upload_access are access conditions.\n";
    for (std::size_t i = 0; i < fa.areas.size(); ++i) {
        const FAREAREC& a = fa.areas[i];
        out += "\n[[area]]\n";
        if (farea_deleted(a))
            out += "# note: this area has no name (a deleted one); compile refuses it until it has one\n";
        put(out, "name", toml_quote_cp437(a.AREA.view()));
        put(out, "description", toml_quote_cp437(a.DESCRIPTION.view()));
        put(out, "subop", toml_quote_cp437(a.SUBOP.view()));
        put(out, "path", toml_quote_cp437(a.PATH.view()));
        put(out, "password", toml_quote_cp437(a.PASSWORD.view()));
        put(out, "access", toml_quote_cp437(a.FLAGS.view()));
        put(out, "downloads", a.DOWNLOAD ? "true" : "false");
        put(out, "download_access", toml_quote_cp437(a.DOWNFLAG.view()));
        put(out, "uploads", a.UPLOAD ? "true" : "false");
        put(out, "upload_access", toml_quote_cp437(a.UPFLAG.view()));
        // A negative count is taken as 0, so -1 with an empty list draws no note. This must happen
        // before the cast, which would turn -1 into a huge number.
        if (i < fa.files.size() && static_cast<std::size_t>(std::max<int>(a.NUMFILES, 0)) != fa.files[i].size())
            out += "# note: the area counts " + std::to_string(a.NUMFILES) + " files and lists " +
                   std::to_string(fa.files[i].size()) + "; compile counts the files listed\n";
        if (i >= fa.files.size())
            continue;
        for (const FFILEREC& e : fa.files[i]) {
            out += "\n  [[area.file]]\n";
            std::string expected = with_sep(a.PATH.str()) + e.FILENAME.str();
            // Both sides are compared in host_path form, so two spellings that it maps to the same
            // path draw no note.
            if (host_path(e.PATH.view()) != host_path(expected))
                out += "  # note: the entry's path is " + cp437_to_utf8(e.PATH.view()) +
                       "; compile records it in the area's directory\n";
            out += "  ";
            put(out, "name", toml_quote_cp437(e.FILENAME.view()));
            out += "  ";
            put(out, "description", toml_quote_cp437(e.DESCRIPTION.view()));
            out += "  ";
            put(out, "value", std::to_string(e.POINTS));
            out += "  ";
            put(out, "uploader", toml_quote_cp437(e.FROM.view()));
            out += "  ";
            put(out, "special", e.SPECIALFILE ? "true" : "false");
        }
    }
    return out;
}

// Only the area list has to be there. A file list that cannot be opened counts as empty and still
// takes its place in out.files, so the index stays in step with areas. Unlike compile_fareas, this
// replaces err instead of adding to it.
bool read_fareas(const std::string& uploaddir, int conf, FileAreas& out, std::string& err)
{
    out = FileAreas{};
    const std::string path = uploaddir + farea_list_name(conf);
    RecordFile<FAREAREC> f(path, OpenMode::Read);
    if (!f.is_open()) {
        err = path + " cannot be read";
        return false;
    }
    out.areas = f.read_all();
    for (std::size_t i = 0; i < out.areas.size(); ++i) {
        RecordFile<FFILEREC> l(uploaddir + file_list_name(static_cast<int>(i) + 1, conf), OpenMode::Read);
        out.files.push_back(l.is_open() ? l.read_all() : std::vector<FFILEREC>{});
    }
    return true;
}

namespace {

// The lists of one compiled conference, added to the plan.
void plan_lists(const std::string& uploaddir, int conf, const FileAreas& fa, const std::string& from,
                InstallPlan& plan, std::string& err)
{
    // When the area list is not taken into the plan, its file lists are not offered either.
    // plan.areas goes up once per conference, however many areas it has.
    if (!plan.add(uploaddir + farea_list_name(conf), list_bytes(fa.areas.data(), fa.areas.size(), sizeof(FAREAREC)),
                  from, err))
        return;
    ++plan.areas;
    for (std::size_t i = 0; i < fa.files.size(); ++i)
        plan.add(uploaddir + file_list_name(static_cast<int>(i) + 1, conf),
                 list_bytes(fa.files[i].data(), fa.files[i].size(), sizeof(FFILEREC)), from, err);
}

std::vector<fs::path> conference_sources(const fs::path& dir)
{
    std::vector<fs::path> out;
    std::error_code ec;
    // With ec a missing directory gives an empty result instead of an exception.
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        const std::string n = e.path().filename().string();
        if (e.is_regular_file() && n.starts_with("conf") && e.path().extension() == ".toml")
            out.push_back(e.path());
    }
    // The order is by name and so is fixed but not numeric: conf10.toml comes before conf2.toml.
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

// A fault ends the work on one conference only, and the others are still planned. Shipped files
// planned before a failed compile stay in the plan, so the caller has to look at err before using
// it.
void plan_file_areas(const CONFIGREC& c, bool keep_existing, InstallPlan& plan, std::string& err)
{
    const fs::path src(board_source);
    const std::string sysdir = with_slash(host_path(c.SYSDIR.view()));
    const std::string uploaddir = with_slash(host_path(c.UPLOADDIR.view()));
    for (const auto& p : conference_sources(src / "fareas")) {
        int conf = 0;
        std::string text;
        if (!conference_of_source(p.string(), conf, err))
            continue;
        if (!read_whole_file(p.string(), text)) {
            err += p.string() + ": cannot be read\n";
            continue;
        }
        const std::string list = uploaddir + farea_list_name(conf);
        // Leaving here also keeps the conference's shipped files out of the plan, not just its
        // lists.
        if (keep_existing && EXIST(list)) {
            plan.kept.push_back(list);
            continue;
        }
        // The files of the shipped areas lie in the board sources under the
        // same relative directory as on the board.
        toml::table t;
        std::string ignored;  // compile_fareas below reports a fault with its place
        if (parse_source(p.string(), text, t, ignored)) {
            if (const toml::array* areas = t["area"].as_array()) {
                for (const auto& a : *areas) {
                    const toml::table* at = a.as_table();
                    const auto* path = at ? at->get_as<std::string>("path") : nullptr;
                    // An area with an absolute path has no counterpart in the board sources, so
                    // nothing is copied for it and its entries are measured on disk. A path that
                    // is wrong is reported by compile_fareas.
                    if (!path || !inside(path->get()))
                        continue;
                    std::error_code ec;
                    // Takes the files directly in the directory, listed in the source or not, but
                    // none from its subdirectories.
                    for (const auto& e : fs::directory_iterator(src / host_path(path->get()), ec)) {
                        std::string bytes;
                        if (!e.is_regular_file() || !read_whole_file(e.path().string(), bytes))
                            continue;
                        // The target must be spelled as compile_fareas joins directory and name,
                        // because plan_or_disk_size finds a planned file by comparing the paths.
                        plan.add(with_sep(sysdir + host_path(path->get())) + e.path().filename().string(),
                                 std::move(bytes), e.path().string(), err);
                    }
                }
            }
        }
        FileAreas fa;
        if (compile_fareas(p.string(), text, sysdir, NOW(), plan_or_disk_size, &plan, fa, err))
            plan_lists(uploaddir, conf, fa, p.string(), plan, err);
    }
}

// Compile goes through all the sources before it writes, so a fault in the second file holds back
// the first as well, and one run shows the faults of them all. Wrong arguments show the usage and
// return 2.
int cmd_fareas(const std::vector<std::string>& args)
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
        const std::string sysdir = with_slash(host_path(CNF->SYSDIR.view()));
        const std::string uploaddir = with_slash(host_path(CNF->UPLOADDIR.view()));
        InstallPlan plan;
        // Kept beyond the writing, which needs only the plan: the directories, the old lists and
        // the report are worked out from the areas.
        std::vector<std::pair<int, FileAreas>> done;
        for (const auto& src : files) {
            int conf = 0;
            std::string text;
            if (!conference_of_source(src, conf, err))
                continue;
            if (!read_whole_file(src, text)) {
                err += src + ": cannot be read\n";
                continue;
            }
            FileAreas fa;
            if (compile_fareas(src, text, sysdir, NOW(), disk_size, nullptr, fa, err)) {
                plan_lists(uploaddir, conf, fa, src, plan, err);
                done.emplace_back(conf, std::move(fa));
            }
        }
        if (!err.empty())
            return fail("nothing was written:\n" + err);
        if (!write_plan(plan, err))
            return fail(err);
        // Comes after write_plan has succeeded. Removing old file lists earlier could leave a
        // former, longer area list without them if the writing failed.
        for (const auto& [conf, fa] : done) {
            std::size_t n = 0;
            for (const auto& l : fa.files)
                n += l.size();
            // Every area's directory is there for uploads; the file lists of
            // area numbers past the new list would come back to life in the
            // next area added, so they go.
            std::error_code ec;
            for (const FAREAREC& a : fa.areas)
                fs::create_directories(host_path(a.PATH.view()), ec);
            // With 3 areas, the lists 4 to 255 go. fs::remove does not treat a missing file as an
            // error.
            for (int k = static_cast<int>(fa.areas.size()) + 1; k <= 255; ++k)
                fs::remove(uploaddir + file_list_name(k, conf), ec);
            std::printf("Wrote %s%s (%zu area%s, %zu file%s)\n", uploaddir.c_str(), farea_list_name(conf).c_str(),
                        fa.areas.size(), fa.areas.size() == 1 ? "" : "s", n, n == 1 ? "" : "s");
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
        // The limit of three digits keeps std::stoi within range. For "12x", "1234" or empty text
        // conf stays 0, and the range test refuses it.
        bool digits = !arg.empty() && std::all_of(arg.begin(), arg.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
        if (digits && arg.size() <= 3)
            conf = std::stoi(arg);
        if (conf < 1 || conf > max_conference)
            return fail("'" + arg + "' is not a conference: conferences are numbered 1 to " +
                        std::to_string(max_conference));
        if (!load_config(err))
            return fail(err);
        FileAreas fa;
        if (!read_fareas(with_slash(host_path(CNF->UPLOADDIR.view())), conf, fa, err))
            return fail("no file areas for conference " + std::to_string(conf) + ": " + err + "; nothing printed");
        std::string out = dump_fareas(conf, fa);
        std::fwrite(out.data(), 1, out.size(), stdout);
        return 0;
    }
    usage();
    return 2;
}
