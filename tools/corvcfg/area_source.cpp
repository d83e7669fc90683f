/*
 * Turns the TOML source of a conference's message areas into BOARDREC records and back again.
 * compile_areas parses the text, has read_area check each [[area]] table key by key against one
 * table of field rules, then runs area_faults over the finished record and the areas before it.
 * Faults are gathered as text with file and line instead of stopping at the first one, and a
 * single fault makes the compile fail. dump_areas goes the other way and uses the same
 * area_faults, so records that compile would refuse are still written out, with a note above them.
 * The conference number comes from the source's file name and gives the name of the area list in
 * turn.
 */
#include "tools/corvcfg/area_source.h"
#include "tools/corvcfg/tool.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <utility>

#include <toml++/toml.h>

#include "core/gensubs.h"
#include "core/recfile.h"
#include "msgbase/area_record.h"
#include "platform/charset.h"
#include "tools/corvcfg/toml_source.h"
#include "tools/corvcfg/strings_source.h"

namespace {

enum class Kind { Text, Number, Flag };

// One rule per key of an [[area]] table. For a Number, low and high are both allowed values; a
// Flag uses neither. required asks only that the key is there: name = "" passes this table and is
// caught later by area_faults, while description = "" is accepted.
struct FieldDef {
    const char* key;
    Kind kind;
    long long low, high;  // Text: high is the capacity in CP437 characters
    bool required;
};

// The position of a row is its index everywhere else, so rows must stand in the order of the F_
// constants below. The number limits also have to fit the record's fields, since read_area narrows
// the values with a plain cast.
constexpr FieldDef fields[] = {
    {"command", Kind::Text, 0, 8, true},
    {"name", Kind::Text, 0, 25, true},
    {"description", Kind::Text, 0, 40, true},
    {"subop", Kind::Text, 0, 25, false},
    {"password", Kind::Text, 0, 25, false},
    {"read", Kind::Text, 0, 40, false},
    {"post", Kind::Text, 0, 40, false},
    {"max_messages", Kind::Number, 10, 32767, false},
    {"kill", Kind::Number, 1, 32767, false},
    {"private", Kind::Flag, 0, 0, false},
    {"net_type", Kind::Number, 0, 255, false},
    {"address", Kind::Text, 0, 40, false},
    {"directory", Kind::Text, 0, 40, false},
};
enum {
    F_COMMAND, F_NAME, F_DESCRIPTION, F_SUBOP, F_PASSWORD, F_READ, F_POST,
    F_MAX, F_KILL, F_PRIVATE, F_NETTYPE, F_ADDRESS, F_DIRECTORY, F_COUNT
};
// Catches a row or a constant added on one side only. Two rows swapped still pass, and would send
// one key's value into another key's field.
static_assert(std::size(fields) == F_COUNT);

// A new area as the node's editor makes one, but for the texts the source
// must give.
BOARDREC default_area()
{
    BOARDREC a = new_area_defaults("SysOp");
    a.AREACMD.clear();
    a.AREANAME.clear();
    a.DESCRIPTION.clear();
    return a;
}

// field is an F_ index, which compile_areas uses to look up the line to report; dump_areas needs
// only the reason.
struct Fault {
    int field;
    std::string reason;
};

// What is wrong with an area beside the earlier areas given (by number): the
// rules that hold for a record whatever source it came from.
std::vector<Fault> area_faults(const BOARDREC& a, const std::vector<std::pair<std::size_t, const BOARDREC*>>& earlier)
{
    std::vector<Fault> out;
    std::string cmd(a.AREACMD.view());
    // An empty command is reported here alone; the comparison with earlier areas skips it, so that
    // it does not count as a duplicate too.
    if (!is_area_command(cmd))
        out.push_back({F_COMMAND, "command '" + cp437_to_utf8(cmd) + "' is not 1 to 8 letters or digits"});
    if (a.AREANAME.empty())
        out.push_back({F_NAME, "name is empty; the node drops areas without a name whenever it deletes an area"});
    if (a.MAXMSGS < 10)
        out.push_back({F_MAX, "max_messages is " + std::to_string(a.MAXMSGS) + "; it is at least 10"});
    // The upper bound is never below 1, so a bad MAXMSGS does not drag a second fault along: with
    // MAXMSGS 0 and NUMTODEL 1 only max_messages is reported. With MAXMSGS 50, a kill of 51 is
    // refused.
    if (a.NUMTODEL < 1 || a.NUMTODEL > std::max<int>(a.MAXMSGS, 1))
        out.push_back({F_KILL, "kill is " + std::to_string(a.NUMTODEL) + "; it is 1 to max_messages (" +
                                   std::to_string(a.MAXMSGS) + ")"});
    for (const auto& [m, b] : earlier) {
        if (!cmd.empty() && MATCH(cmd, b->AREACMD.view()))
            out.push_back({F_COMMAND, "command '" + cp437_to_utf8(cmd) + "' is area " + std::to_string(m) +
                                          "'s already (commands are compared without regard to case)"});
        if (!a.AREANAME.empty() && area_file_base(a) == area_file_base(*b))
            out.push_back({F_NAME, "name '" + cp437_to_utf8(a.AREANAME.view()) +
                                       "' gives the message files the name '" + cp437_to_utf8(area_file_base(a)) +
                                       "' of area " + std::to_string(m) +
                                       " (the first 10 characters count): the two areas would share their messages"});
    }
    return out;
}

// One [[area]] table as read: the record and the line of every field given.
struct ParsedArea {
    BOARDREC rec = default_area();
    // Lines count from 1, so 0 means the key was not given.
    std::uint32_t line[F_COUNT] = {};
    std::uint32_t table_line = 0;
    bool clean = true;
};

// Reads every key even after a fault, appending each to err, so one run shows all that is wrong
// with the table. A field that fails its check keeps the default in the record, and clean turns
// false.
ParsedArea read_area(const std::string& file, const toml::table& t, std::string& err)
{
    ParsedArea p;
    p.table_line = t.source().begin.line;
    std::string text[F_COUNT];
    long long number[F_COUNT] = {};
    bool flag[F_COUNT] = {}, ok[F_COUNT] = {};
    auto fault = [&](const toml::node& node, const std::string& reason) {
        err += where(file, node.source()) + reason + "\n";
        p.clean = false;
    };
    for (auto&& [key, node] : t) {
        std::string k(key.str());
        auto def = std::find_if(std::begin(fields), std::end(fields), [&](const FieldDef& s) { return k == s.key; });
        if (def == std::end(fields)) {
            std::string known;
            for (const auto& s : fields)
                known += std::string(known.empty() ? "" : ", ") + s.key;
            fault(node, "unknown key '" + k + "' in [[area]] (it holds " + known + ")");
            continue;
        }
        int i = static_cast<int>(def - std::begin(fields));
        // Noted before the value is checked: a required key with a bad value then gets only its
        // own fault and is not called missing as well.
        p.line[i] = node.source().begin.line;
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
            // Measured after the conversion, where one character is one byte. An accented letter
            // that takes two bytes in UTF-8 counts once against the limit.
            if (text[i].size() > static_cast<std::size_t>(def->high)) {
                fault(node, k + " is " + std::to_string(text[i].size()) + " characters long; it holds at most " +
                                std::to_string(def->high));
                continue;
            }
        } else if (def->kind == Kind::Number) {
            const auto* v = node.as_integer();
            if (!v) {
                fault(node, k + " must be a whole number, written without quotes");
                continue;
            }
            number[i] = v->get();
            // Checked while the value is still a long long; cut down to 16 bits first, 65546 would
            // become 10 and pass.
            if (number[i] < def->low || number[i] > def->high) {
                fault(node, k + " is " + std::to_string(number[i]) + "; it is " + std::to_string(def->low) + " to " +
                                std::to_string(def->high));
                continue;
            }
        } else {
            const auto* v = node.as_boolean();
            if (!v) {
                fault(node, k + " must be true or false");
                continue;
            }
            flag[i] = v->get();
        }
        // Reached only when no check above went to the next key, so ok marks exactly the values
        // that may be copied into the record.
        ok[i] = true;
    }
    for (int i = 0; i < F_COUNT; ++i)
        if (fields[i].required && !p.line[i]) {
            err += where(file, t.source()) + "missing " + fields[i].key + " in [[area]]\n";
            p.clean = false;
        }

    BOARDREC& a = p.rec;
    // Copies by ok and not by whether the text is empty: a key given as "" replaces the default
    // with nothing, while a key left out keeps the default.
    auto set_text = [&](int i, auto& field) {
        if (ok[i])
            field = text[i];
    };
    set_text(F_COMMAND, a.AREACMD);
    set_text(F_NAME, a.AREANAME);
    set_text(F_DESCRIPTION, a.DESCRIPTION);
    set_text(F_SUBOP, a.SUBOP);
    set_text(F_PASSWORD, a.PASSWORD);
    set_text(F_READ, a.FLAGS);
    set_text(F_POST, a.POSTFLAGS);
    set_text(F_ADDRESS, a.ADDRESS);
    set_text(F_DIRECTORY, a.DIRECTORY);
    if (ok[F_MAX])
        a.MAXMSGS = static_cast<std::int16_t>(number[F_MAX]);
    if (ok[F_KILL])
        a.NUMTODEL = static_cast<std::int16_t>(number[F_KILL]);
    if (ok[F_NETTYPE])
        a.NETTYPE = static_cast<std::uint8_t>(number[F_NETTYPE]);
    if (ok[F_PRIVATE])
        a.PRIV = flag[F_PRIVATE];
    return p;
}

// Pads the key to 12 characters, the length of max_messages, so the equals signs line up. The
// value is quoted here; put_value writes its value bare, for numbers and true or false.
void put_text(std::string& out, const char* key, std::string_view cp437)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%-12s = ", key);
    out += buf + toml_quote_cp437(cp437) + "\n";
}

void put_value(std::string& out, const char* key, const std::string& value)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%-12s = ", key);
    out += buf + value + "\n";
}

}  // namespace

// Looks only at the last part of the path. On failure conf is 0 and the reason is appended to err.
bool conference_of_source(const std::string& path, int& conf, std::string& err)
{
    std::string base = std::filesystem::path(path).filename().string();
    conf = 0;
    const std::string head = "conf", ext = ".toml";
    // The strict "greater than" leaves at least one character between head and ending, so
    // digits[0] below exists. conf7.toml has 10 characters, and 10 - 4 - 5 leaves the single digit
    // 7; conf.toml has 9 and is refused.
    if (base.size() > head.size() + ext.size() && base.starts_with(head) && base.ends_with(ext)) {
        std::string digits = base.substr(head.size(), base.size() - head.size() - ext.size());
        // Three digits at most keep std::stoi from overflowing. A leading zero is refused so that
        // conf7.toml and conf07.toml cannot both stand for conference 7.
        if (digits.size() <= 3 && digits[0] != '0' &&
            std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            conf = std::stoi(digits);
    }
    if (conf < 1 || conf > max_conference) {
        conf = 0;
        err += path + ": an area source is named after its conference, confN.toml with N from 1 to " +
               std::to_string(max_conference) + " (no leading zero)\n";
        return false;
    }
    return true;
}

// The number is padded to three digits: conference 7 gives marea007.dat.
std::string area_list_name(int conf)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "marea%03d.dat", conf);
    return buf;
}

bool is_area_command(std::string_view cmd)
{
    if (cmd.empty() || cmd.size() > 8)
        return false;
    // The ranges are spelled out so that only ASCII letters and digits pass, whatever the locale;
    // accented CP437 letters do not.
    return std::all_of(cmd.begin(), cmd.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    });
}

// Returns true only when no fault was found. After a parse error out is empty, but after other
// faults it still holds every area read, faulty ones with defaults in places, so the result must
// be checked before out is used. A source without any area is valid and gives an empty list.
// name_lines, when given, runs parallel to out.
bool compile_areas(const std::string& filename, std::string_view text, std::vector<BOARDREC>& out,
                   std::string& err, std::vector<unsigned>* name_lines)
{
    out.clear();
    if (name_lines)
        name_lines->clear();
    toml::table tbl;
    if (!parse_source(filename, text, tbl, err))
        return false;
    // Kept apart from err, which may already hold text from the caller; the result then depends on
    // this source alone.
    std::string faults;
    const toml::array* areas = nullptr;
    for (auto&& [key, node] : tbl) {
        std::string k(key.str());
        if (k != "area") {
            faults += where(filename, node.source()) + "unknown key '" + k +
                      "' (an area source holds only [[area]] tables)\n";
            continue;
        }
        areas = node.as_array();
        // An empty array does not count as an array of tables, so it is let through separately and
        // means no areas.
        if (!areas || (!areas->empty() && !areas->is_array_of_tables())) {
            faults += where(filename, node.source()) + "each area is a table of its own, written [[area]]\n";
            areas = nullptr;
        }
    }
    if (areas) {
        // The clean areas so far, by number, for the checks across areas; an
        // area with a faulty field is not compared, so one typo is one fault.
        std::vector<std::pair<std::size_t, const BOARDREC*>> earlier;
        std::vector<ParsedArea> parsed;
        // earlier keeps pointers to records inside parsed. With room reserved for every table the
        // vector never moves them; without it, a later push_back could leave those pointers
        // dangling.
        parsed.reserve(areas->size());
        for (const auto& node : *areas) {
            parsed.push_back(read_area(filename, *node.as_table(), faults));
            ParsedArea& p = parsed.back();
            std::size_t n = parsed.size();
            if (n > max_areas)
                faults += where(filename, node.source()) + "this is area " + std::to_string(n) +
                          "; a conference holds at most " + std::to_string(max_areas) + " areas\n";
            // clean speaks of field faults only. An area that area_faults objects to, say for its
            // kill, still joins earlier and is compared with the areas after it.
            if (!p.clean)
                continue;
            for (const Fault& f : area_faults(p.rec, earlier)) {
                std::uint32_t line = p.line[f.field];
                if (!line && f.field == F_KILL)
                    line = p.line[F_MAX];  // the default kill against a small max_messages
                if (!line)
                    line = p.table_line;
                faults += filename + ":" + std::to_string(line) + ": " + f.reason + "\n";
            }
            earlier.emplace_back(n, &p.rec);
        }
        for (const auto& p : parsed) {
            out.push_back(p.rec);
            if (name_lines)
                name_lines->push_back(p.line[F_NAME] ? p.line[F_NAME] : p.table_line);
        }
    }
    err += faults;
    return faults.empty();
}

// A note's text as a comment may hold it: a comment ends at the line's end
// and takes no control bytes, so each is written as the escape a quoted text
// would use for it.
std::string comment_text(std::string_view text)
{
    std::string out;
    for (unsigned char c : text) {
        if (c < 32 || c == 127) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04X", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string dump_areas(int conf, const std::vector<BOARDREC>& areas)
{
    std::string c = std::to_string(conf);
    std::string out;
    out += "# Message areas of conference " + c + ", in order: area 1 first. Compiled into\n";
    out += "# MSGDIR/" + area_list_name(conf) + " by 'corvcfg areas compile conf" + c + ".toml', which\n";
    out += "# replaces the whole list. Texts are code page 437; read and post are access\n";
    out += "# conditions.\n";
    std::vector<std::pair<std::size_t, const BOARDREC*>> earlier;
    for (std::size_t i = 0; i < areas.size(); ++i) {
        const BOARDREC& a = areas[i];
        out += "\n[[area]]\n";
        // Must come before the area joins earlier, or it would be found to clash with itself.
        // Unlike in compile_areas, every area joins, faulty or not, as there are no field checks
        // here.
        for (const Fault& f : area_faults(a, earlier))
            out += "# note: " + comment_text(f.reason) + "; compile refuses it until it is changed\n";
        if (a.REALNAMES)
            out += "# note: this area has REALNAMES set, which the source does not keep: compile writes false\n";
        if (a.LASTSCAN)
            out += "# note: this area has LASTSCAN " + std::to_string(a.LASTSCAN) +
                   ", which the source does not keep: compile writes 0\n";
        earlier.emplace_back(i + 1, &a);
        put_text(out, "command", a.AREACMD.view());
        put_text(out, "name", a.AREANAME.view());
        put_text(out, "description", a.DESCRIPTION.view());
        put_text(out, "subop", a.SUBOP.view());
        put_text(out, "password", a.PASSWORD.view());
        put_text(out, "read", a.FLAGS.view());
        put_text(out, "post", a.POSTFLAGS.view());
        put_value(out, "max_messages", std::to_string(a.MAXMSGS));
        put_value(out, "kill", std::to_string(a.NUMTODEL));
        put_value(out, "private", a.PRIV ? "true" : "false");
        put_value(out, "net_type", std::to_string(a.NETTYPE));
        put_text(out, "address", a.ADDRESS.view());
        put_text(out, "directory", a.DIRECTORY.view());
    }
    return out;
}

std::string area_file_bytes(const std::vector<BOARDREC>& areas) { return records_bytes(areas); }

bool read_area_file(const std::string& path, std::vector<BOARDREC>& out, std::string& err)
{
    return read_record_file(path, "areas", out, err);
}
