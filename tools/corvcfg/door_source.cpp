/*
 * Turns a TOML list of door tables into DOORREC records and back, and plans the copying of the
 * shipped door programs. A source is parsed whole, each table fills one zeroed record, and faults
 * gather as lines of text while the remaining tables are still checked; the records count only
 * when no fault was added. Dumping goes the other way and shares the fault check and the directory
 * rule with compiling, so its notes give the reasons compiling would give. The command loads the
 * configuration first, since the output path and the doors directory come from it.
 */
#include "tools/corvcfg/door_source.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <toml++/toml.h>

#include "core/gensubs.h"
#include "core/recfile.h"
#include "platform/charset.h"
#include "tools/corvcfg/install_plan.h"
#include "tools/corvcfg/strings_source.h"
#include "tools/corvcfg/tool.h"

namespace fs = std::filesystem;

namespace {

enum class Kind { Text, Number };

struct FieldDef {
    const char* key;
    Kind kind;
    long long low, high;  // Text: high is the capacity in CP437 characters
};

// `dir` is a directory in the board's DOORDIR; `path` is DOORPATH exactly as
// written (another place, or a path kept from an older board).
constexpr FieldDef fields[] = {
    {"name", Kind::Text, 0, 25},         {"description", Kind::Text, 0, 40}, {"flags", Kind::Text, 0, 40},
    {"dir", Kind::Text, 0, 40},          {"path", Kind::Text, 0, 40},        {"batch", Kind::Text, 0, 25},
    {"type", Kind::Number, 0, 255},      {"used", Kind::Number, -32768, 32767},
};
// Indexes into fields, in the order of its rows: read_door_table turns a row's position into the
// index for text, number and given. The assertion below compares only the counts, so rows swapped
// in one place alone would still build and put values into the wrong record fields.
enum { F_NAME, F_DESCRIPTION, F_FLAGS, F_DIR, F_PATH, F_BATCH, F_TYPE, F_USED, F_COUNT };
static_assert(std::size(fields) == F_COUNT);

std::string where(const std::string& file, const toml::source_region& src)
{
    return file + ":" + std::to_string(src.begin.line) + ": ";
}

// A door directory named inside DOORDIR: one or more plain names joined by
// "/", so that it cannot reach outside.
bool is_door_dir(std::string_view d)
{
    if (d.empty())
        return false;
    std::size_t start = 0;
    for (;;) {
        std::size_t slash = d.find('/', start);
        // For "games/chess" the first part is "games", up to the slash at 5, and start moves to 6;
        // the next find gives npos, so the rest, "chess", is the last part.
        std::string_view part = d.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (!is_bare_name(part) || part == ".")
            return false;
        if (slash == std::string_view::npos)
            return true;
        start = slash + 1;
    }
}

// The mark of a deleted door. Padding bytes count too, so a record has to be cleared as a whole
// before its fields are set.
bool all_zero(const DOORREC& d)
{
    const auto* p = reinterpret_cast<const unsigned char*>(&d);
    return std::all_of(p, p + sizeof d, [](unsigned char c) { return c == 0; });
}

// Why the node could not open this door ("" when it could).
std::string door_fault(const DOORREC& d)
{
    // Comes first because a deleted door has neither path nor batch file and would be reported
    // below, though it is no fault.
    if (all_zero(d))
        return "";
    if (d.DOORPATH.empty() && d.BATCHNAME.empty())
        return "the door has neither a directory (dir or path) nor a batch file (batch)";
    if (d.DOORPATH.empty())
        return "the door has no directory: give dir (in the board's doors directory) or path";
    if (d.BATCHNAME.empty())
        return "the door has no batch file (batch)";
    if (!is_bare_name(d.BATCHNAME.view()))
        return "batch '" + cp437_to_utf8(d.BATCHNAME.view()) +
               "' is not a plain file name in the door's directory (no \"/\", \"\\\" or \"..\")";
    return "";
}

// A DOORPATH inside doordir, as the relative name dump writes for it; ""
// when it lies elsewhere.
std::string dir_of(std::string_view doorpath, const std::string& doordir)
{
    // doordir must end in "/", or "/bbs/doors" would also match "/bbs/doors2/x/". The length test
    // leaves room for at least one character and the closing slash.
    if (doordir.empty() || doorpath.size() <= doordir.size() + 1 || !doorpath.starts_with(doordir) ||
        doorpath.back() != '/')
        return "";
    // With doordir "/bbs/doors/" (11 characters) and "/bbs/doors/chess/" (17), this takes 17 - 11
    // - 1 = 5 characters from position 11: "chess".
    std::string rel(doorpath.substr(doordir.size(), doorpath.size() - doordir.size() - 1));
    return is_door_dir(rel) ? rel : "";
}

// Works in three stages: each key by itself, then the rules between keys, then door_fault on the
// finished record. The later stages run only when the keys were good, so one bad value is not
// reported again as a missing directory or batch file. doordir must already end in "/". On false,
// d may be partly filled.
bool read_door_table(const std::string& file, const toml::table& t, const std::string& doordir, DOORREC& d,
                     std::string& err)
{
    // An empty table leaves the record all zero, and door_fault then accepts it as a deleted door.
    std::memset(&d, 0, sizeof d);
    bool clean = true;
    auto fault = [&](const toml::node& node, const std::string& reason) {
        err += where(file, node.source()) + reason + "\n";
        clean = false;
    };
    std::string text[F_COUNT];
    long long number[F_COUNT] = {};
    bool given[F_COUNT] = {};
    for (auto&& [key, node] : t) {
        std::string k(key.str());
        auto def = std::find_if(std::begin(fields), std::end(fields), [&](const FieldDef& s) { return k == s.key; });
        if (def == std::end(fields)) {
            std::string known;
            for (const auto& s : fields)
                known += std::string(known.empty() ? "" : ", ") + s.key;
            fault(node, "unknown key '" + k + "' in [[door]] (it holds " + known + ")");
            continue;
        }
        int i = static_cast<int>(def - std::begin(fields));
        if (def->kind == Kind::Text) {
            const auto* s = node.as_string();
            if (!s) {
                fault(node, k + " must be a quoted text");
                continue;
            }
            if (!utf8_to_cp437(s->get(), text[i], false)) {
                fault(node, k + ": a character has no place in code page 437");
                continue;
            }
            // The length is that of the converted text, one byte for each character: "é" counts as
            // 1 although it takes 2 bytes in UTF-8.
            if (text[i].size() > static_cast<std::size_t>(def->high)) {
                fault(node, k + " is " + std::to_string(text[i].size()) + " characters long; it holds at most " +
                                std::to_string(def->high));
                continue;
            }
        } else {
            const auto* v = node.as_integer();
            if (!v) {
                fault(node, k + " must be a whole number, written without quotes");
                continue;
            }
            number[i] = v->get();
            // This range check is what keeps the narrowing casts to 8 and 16 bits at the end from
            // changing the value.
            if (number[i] < def->low || number[i] > def->high) {
                fault(node, k + " is " + std::to_string(number[i]) + "; it is " + std::to_string(def->low) + " to " +
                                std::to_string(def->high));
                continue;
            }
        }
        // Reached only by a value that passed its checks. It tells dir = "" from no dir at all:
        // the first is refused by is_door_dir, the second lets path decide.
        given[i] = true;
    }
    if (!clean)
        return false;
    if (given[F_DIR] && given[F_PATH]) {
        err += where(file, t.source()) + "a door has dir or path, not both\n";
        return false;
    }
    if (given[F_DIR]) {
        if (!is_door_dir(text[F_DIR])) {
            err += where(file, t.source()) + "dir '" + cp437_to_utf8(text[F_DIR]) +
                   "' is not a directory inside the board's doors directory (plain names joined by \"/\")\n";
            return false;
        }
        // "chess" under "/bbs/doors/" becomes "/bbs/doors/chess/". The limit in fields covers only
        // the part written in the source, so the joined text is measured again before it is
        // stored.
        std::string full = doordir + text[F_DIR] + "/";
        if (full.size() > d.DOORPATH.capacity()) {
            err += where(file, t.source()) + "dir '" + cp437_to_utf8(text[F_DIR]) + "' makes the door's directory " +
                   cp437_to_utf8(full) + ", " + std::to_string(full.size()) + " characters; a door's directory is " +
                   "stored in " + std::to_string(d.DOORPATH.capacity()) + " (choose a shorter name)\n";
            return false;
        }
        d.DOORPATH = full;
    } else if (given[F_PATH]) {
        d.DOORPATH = text[F_PATH];
    }
    // Keys left out give empty text or 0. A missing name, description or flags is accepted; a
    // missing batch is caught by door_fault unless the record is all zero.
    d.NAME = text[F_NAME];
    d.DESCRIPTION = text[F_DESCRIPTION];
    d.FLAGS = text[F_FLAGS];
    d.BATCHNAME = text[F_BATCH];
    d.DOORTYPE = static_cast<std::uint8_t>(number[F_TYPE]);
    d.NUMUSED = static_cast<std::int16_t>(number[F_USED]);
    std::string why = door_fault(d);
    if (!why.empty()) {
        err += where(file, t.source()) + why + "\n";
        return false;
    }
    return true;
}

// The padding of 11 is the length of "description", the longest key, so the equals signs line up.
void put_text(std::string& out, const char* key, std::string_view cp437)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%-11s = ", key);
    out += buf + toml_quote_cp437(cp437) + "\n";
}

void put_value(std::string& out, const char* key, const std::string& value)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%-11s = ", key);
    out += buf + value + "\n";
}

// The regular files under dir, as paths relative to it, by name; dot files
// and dot directories are left out.
std::vector<fs::path> files_under(const fs::path& dir)
{
    std::vector<fs::path> out;
    std::error_code ec;
    // With ec, a directory that is missing or cannot be opened gives an empty list instead of an
    // exception, and an error on the way ends the walk with what was found so far.
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (!name.empty() && name[0] == '.') {
            // Without this the walk would skip the dot directory's own entry but still list the
            // files in it.
            if (it->is_directory())
                it.disable_recursion_pending();
            continue;
        }
        if (it->is_regular_file())
            out.push_back(fs::relative(it->path(), dir));
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::string doors_dat(const CONFIGREC& c) { return with_slash(host_path(c.DATADIR.view())) + "DOORS.DAT"; }

}  // namespace

// Adds to err, which may hold text from earlier calls, and so judges success by its own faults.
// out receives a record for a faulty table too; use it only on true.
bool compile_doors(const std::string& filename, std::string_view text, const std::string& doordir,
                   std::vector<DOORREC>& out, std::string& err)
{
    out.clear();
    toml::table tbl;
    try {
        tbl = toml::parse(text, std::string_view(filename));
    } catch (const toml::parse_error& e) {
        err += where(filename, e.source()) + std::string(e.description()) + "\n";
        return false;
    }
    std::string faults;
    for (auto&& [key, node] : tbl) {
        std::string k(key.str());
        if (k != "door") {
            faults += where(filename, node.source()) + "unknown key '" + k +
                      "' (a door source holds only [[door]] tables)\n";
            continue;
        }
        const toml::array* doors = node.as_array();
        // is_array_of_tables is false for an empty array, so that case is let through separately:
        // door = [] compiles to no doors. After this test as_table below cannot give null.
        if (!doors || (!doors->empty() && !doors->is_array_of_tables())) {
            faults += where(filename, node.source()) + "each door is a table of its own, written [[door]]\n";
            continue;
        }
        for (const auto& d : *doors) {
            DOORREC rec;
            read_door_table(filename, *d.as_table(), with_slash(doordir), rec, faults);
            out.push_back(rec);
        }
    }
    err += faults;
    return faults.empty();
}

std::string dump_doors(const std::vector<DOORREC>& doors, const std::string& doordir)
{
    std::string out;
    out += "# The board's doors, in order: door 1 first. Compiled into DATADIR/DOORS.DAT\n";
    out += "# by 'corvcfg doors compile FILE', which replaces the whole list. dir is a\n";
    out += "# directory in the board's doors directory, path a door directory as stored;\n";
    out += "# batch is run there with /bin/sh. type: 1 DORINFO1.DEF, 3 CHAIN.TXT,\n";
    out += "# 6 CALLINFO.BBS, anything else no drop file. flags: who may open the door.\n";
    for (std::size_t i = 0; i < doors.size(); ++i) {
        const DOORREC& d = doors[i];
        out += "\n[[door]]\n";
        // The bare table compiles back into an all-zero record. Leaving it out would lower the
        // number of each later door by one.
        if (all_zero(d)) {
            out += "# door " + std::to_string(i + 1) + " was deleted: the empty table keeps its number\n";
            continue;
        }
        std::string why = door_fault(d);
        if (!why.empty())
            out += "# note: " + why + "; compile refuses it until it is changed\n";
        put_text(out, "name", d.NAME.view());
        put_text(out, "description", d.DESCRIPTION.view());
        put_text(out, "flags", d.FLAGS.view());
        // A door written as dir follows DOORDIR when the list is compiled again after the setting
        // changed; one written as path stays where it is.
        std::string rel = dir_of(d.DOORPATH.view(), with_slash(doordir));
        if (!rel.empty())
            put_text(out, "dir", rel);
        else if (!d.DOORPATH.empty())
            put_text(out, "path", d.DOORPATH.view());
        put_text(out, "batch", d.BATCHNAME.view());
        put_value(out, "type", std::to_string(d.DOORTYPE));
        // Left out at 0, the value compile gives when the key is missing.
        if (d.NUMUSED != 0)
            put_value(out, "used", std::to_string(d.NUMUSED));
    }
    return out;
}

std::string door_file_bytes(const std::vector<DOORREC>& doors) { return records_bytes(doors); }

bool read_door_file(const std::string& path, std::vector<DOORREC>& out, std::string& err)
{
    return read_record_file(path, "doors", out, err);
}

void plan_doors(const CONFIGREC& c, InstallPlan& plan, std::string& err)
{
    fs::path src = fs::path(board_source) / "doors";
    std::error_code ec;
    if (!fs::is_directory(src, ec))
        return;
    // Taken as configured, since it becomes part of the DOORPATH text in the records; the files
    // further down go to the host_path form of the same setting.
    std::string doordir = c.DOORDIR.str();
    fs::path list = src / "doors.toml";
    if (fs::exists(list, ec)) {
        std::string text;
        std::vector<DOORREC> doors;
        // Compiling comes before the test for an existing DOORS.DAT, so faults in the shipped list
        // are reported even on a board that keeps its own.
        if (!read_whole_file(list.string(), text))
            err += list.string() + ": cannot be read\n";
        else if (compile_doors(list.string(), text, doordir, doors, err) && !EXIST(doors_dat(c)))
            plan.add(doors_dat(c), door_file_bytes(doors), list.string(), err);
    }
    std::vector<fs::path> dirs;
    for (const auto& e : fs::directory_iterator(src, ec)) {
        std::string name = e.path().filename().string();
        if (e.is_directory() && !name.empty() && name[0] != '.')
            dirs.push_back(e.path());
    }
    std::sort(dirs.begin(), dirs.end());
    std::string target = with_slash(host_path(c.DOORDIR.view()));
    for (const auto& d : dirs) {
        // Runs whether or not DOORS.DAT was planned, so a board with its own list is still offered
        // the program files.
        for (const auto& rel : files_under(d)) {
            std::string bytes;
            fs::path from = d / rel;
            if (!read_whole_file(from.string(), bytes)) {
                err += from.string() + ": cannot be read\n";
                continue;
            }
            plan.add(target + d.filename().string() + "/" + rel.string(), std::move(bytes), from.string(), err);
        }
    }
}

// Returns 0 on success, 2 after showing the usage for other arguments, and otherwise what fail
// returns.
int cmd_doors(const std::vector<std::string>& args)
{
    std::string err;
    if (args.size() == 2 && args[0] == "compile") {
        if (!load_config(err))
            return fail(err);
        std::string text;
        if (!read_whole_file(args[1], text))
            return fail(args[1] + ": cannot be read; nothing was written");
        std::vector<DOORREC> doors;
        if (!compile_doors(args[1], text, CNF->DOORDIR.str(), doors, err))
            return fail("nothing was written:\n" + err);
        // Reached only with a source free of faults, so a bad one leaves the present DOORS.DAT as
        // it was.
        std::string bytes = door_file_bytes(doors), path = doors_dat(*CNF);
        if (!write_file_replacing(path, bytes.data(), bytes.size()))
            return fail("cannot write " + path);
        std::printf("Wrote %s (%zu door%s)\n", path.c_str(), doors.size(), doors.size() == 1 ? "" : "s");
        return 0;
    }
    if (args.size() == 1 && args[0] == "dump") {
        if (!load_config(err))
            return fail(err);
        std::vector<DOORREC> doors;
        if (!read_door_file(doors_dat(*CNF), doors, err))
            return fail(err + "; nothing printed");
        std::string out = dump_doors(doors, CNF->DOORDIR.str());
        std::fwrite(out.data(), 1, out.size(), stdout);
        return 0;
    }
    usage();
    return 2;
}
