/*
 * Translates menus between their TOML source and the two binary files, NAME.mnu with one menu
 * record and NAME.dat with the command records. compile_menu parses the text, checks each table
 * against a field list through read_table and fills a MenuFiles; menu_record_bytes and
 * command_file_bytes turn that into file contents. In the other direction read_menu_files loads
 * the records and dump_menu writes them out as source. Faults are collected rather than stopping
 * at the first, so one run reports as many as it can.
 */
#include "tools/corvcfg/menu_source.h"
#include "tools/corvcfg/tool.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <span>

#include <toml++/toml.h>

#include "core/gensubs.h"
#include "core/recfile.h"
#include "all_command_names.h"
#include "platform/charset.h"
#include "tools/corvcfg/toml_source.h"
#include "tools/corvcfg/strings_source.h"

namespace {

struct FieldSpec {
    const char* key;
    std::size_t cap;  // 0: checked otherwise (the command code)
    bool required;
};

// Caps count CP437 bytes, not UTF-8 ones. The enum below indexes the values read through this
// list, so a field added or moved here must be added or moved there too.
constexpr FieldSpec menu_fields[] = {
    {"screen", 25, true},
    {"prompt", 80, true},
    {"access", 80, false},
    {"password", 25, false},
};
enum { M_SCREEN, M_PROMPT, M_ACCESS, M_PASSWORD };

// Tied to the C_ enum below in the same way: the order of the entries is the order of the indexes.
constexpr FieldSpec command_fields[] = {
    {"key", 25, true},     {"desc", 40, false},   {"code", 0, true},
    {"access", 80, false}, {"param1", 80, false}, {"param2", 80, false},
};
enum { C_KEY, C_DESC, C_CODE, C_ACCESS, C_PARAM1, C_PARAM2 };

// Reads the fields of one table as CP437 texts, in the order of specs.
// Every fault goes to err; the values of faulty fields stay empty.
std::vector<std::string> read_table(const std::string& file, const toml::table& t, const std::string& what,
                                    std::span<const FieldSpec> specs, std::string& err)
{
    std::vector<std::string> values(specs.size());
    std::vector<bool> seen(specs.size());
    for (auto&& [key, node] : t) {
        std::string k(key.str());
        auto field = std::find_if(specs.begin(), specs.end(), [&](const FieldSpec& s) { return k == s.key; });
        if (field == specs.end()) {
            std::string known;
            for (const auto& s : specs)
                known += std::string(known.empty() ? "" : ", ") + s.key;
            err += where(file, node.source()) + "unknown key '" + k + "' in " + what + " (it holds " + known + ")\n";
            continue;
        }
        std::size_t i = static_cast<std::size_t>(field - specs.begin());
        // Set before the value is checked, so a field that is present but faulty gets its own
        // message and is not also reported as missing.
        seen[i] = true;
        const auto* s = node.as_string();
        if (!s) {
            err += where(file, node.source()) + k + " must be a quoted text\n";
            continue;
        }
        std::string bytes;
        if (!utf8_to_cp437(s->get(), bytes, false)) {
            err += where(file, node.source()) + k + ": a character has no place in code page 437\n";
            continue;
        }
        // Measured after conversion, when each character is one byte: an accented letter that
        // takes two bytes in UTF-8 counts as one here.
        if (field->cap && bytes.size() > field->cap) {
            err += where(file, node.source()) + k + " is " + std::to_string(bytes.size()) +
                   " characters long; it holds at most " + std::to_string(field->cap) + "\n";
            continue;
        }
        if (!field->cap) {  // the command code
            // Codes are compared and stored in upper case, so the source may write them in either
            // case.
            bytes = UPSTRING(bytes);
            if (!is_command_code(bytes)) {
                err += where(file, node.source()) + "unknown command code '" + cp437_to_utf8(bytes) + "'\n";
                continue;
            }
        }
        values[i] = bytes;
    }
    // Required means the key must appear; an empty text for it is accepted, except for the code,
    // which must still be a known command.
    for (std::size_t i = 0; i < specs.size(); ++i)
        if (specs[i].required && !seen[i])
            err += where(file, t.source()) + "missing " + specs[i].key + " in " + what + "\n";
    return values;
}

void put_field(std::string& out, const char* key, int width, std::string_view cp437)
{
    std::string k = key;
    // Pads the key so the equals signs line up. resize would also cut a longer key, so width must
    // be at least the longest key of the table: 8 for "password", 6 for "access" and "param1".
    k.resize(static_cast<std::size_t>(width), ' ');
    out += k + " = " + toml_quote_cp437(cp437) + "\n";
}

template <class T>
void append_record(std::string& out, const T& rec)
{
    // The file layout is the record's memory layout, so T must be a plain record without pointers,
    // and changing its size or field order changes the file format.
    out.append(reinterpret_cast<const char*>(&rec), sizeof rec);
}

}  // namespace

bool is_menu_name(std::string_view name)
{
    // Capital letters are refused along with dots and slashes, so a name cannot lead into another
    // directory.
    if (name.empty() || name.size() > 25)
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    });
}

// A code no module of the node knows does nothing in a menu, which is never
// what the SysOp meant: the compiler refuses it. The modules' own lists
// decide, so the two can never disagree.
bool is_command_code(std::string_view code)
{
    for (auto names : all_command_names)
        for (std::string_view n : names)
            if (n == code)
                return true;
    return false;
}

bool menu_name_of_source(const std::string& path, std::string& name, std::string& err)
{
    std::string base = std::filesystem::path(path).filename().string();
    const std::string ext = ".toml";
    name.clear();
    // The strict size test leaves the name empty for a file called just ".toml", and is_menu_name
    // then refuses it.
    if (base.size() > ext.size() && base.compare(base.size() - ext.size(), ext.size(), ext) == 0)
        name = base.substr(0, base.size() - ext.size());
    if (!is_menu_name(name)) {
        err += path + ": a menu source is named after its menu, NAME.toml, and a menu name has 1 to 25 "
                      "characters of a-z, 0-9, \"_\" and \"-\"\n";
        return false;
    }
    return true;
}

bool compile_menu(const std::string& filename, std::string_view text, MenuFiles& out, std::string& err)
{
    out = MenuFiles{};
    // Kept apart from err, which may already hold faults from other sources, so that the result
    // speaks for this source alone.
    std::string faults;
    toml::table tbl;
    if (!parse_source(filename, text, tbl, err))
        return false;
    const toml::table* menu = nullptr;
    const toml::array* commands = nullptr;
    for (auto&& [key, node] : tbl) {
        std::string k(key.str());
        if (k == "menu") {
            menu = node.as_table();
            if (!menu)
                faults += where(filename, node.source()) + "menu must be a table, written [menu]\n";
        } else if (k == "command") {
            commands = node.as_array();
            if (!commands || !commands->is_array_of_tables()) {
                faults += where(filename, node.source()) + "each command is a table of its own, written [[command]]\n";
                // Dropped after the fault is noted, because the loop below dereferences as_table()
                // on each element without checking it.
                commands = nullptr;
            }
        } else {
            faults += where(filename, node.source()) + "unknown key '" + k +
                      "' (a menu source holds [menu] and [[command]] tables)\n";
        }
    }
    // A "menu" key of the wrong type was reported in the loop; asking contains keeps it from being
    // called missing as well.
    if (!menu && !tbl.contains("menu"))
        faults += filename + ": missing [menu] table\n";
    if (menu) {
        // The values come back in the order of menu_fields, with faulty or absent ones empty. The
        // record is filled even when there are faults, so out is meant for use only when the
        // function returns true.
        auto v = read_table(filename, *menu, "[menu]", menu_fields, faults);
        out.menu.ANSIF = v[M_SCREEN];
        out.menu.PROMPT = v[M_PROMPT];
        out.menu.ACFLAG = v[M_ACCESS];
        out.menu.PASSWORD = v[M_PASSWORD];
    }
    if (commands) {
        for (const auto& node : *commands) {
            auto v = read_table(filename, *node.as_table(), "[[command]]", command_fields, faults);
            COMMANDREC c{};
            c.KEY = v[C_KEY];
            c.DESC = v[C_DESC];
            c.COMM = v[C_CODE];
            c.FLAGSTR = v[C_ACCESS];
            c.PARAM1 = v[C_PARAM1];
            c.PARAM2 = v[C_PARAM2];
            // Commands keep their order in the source, which is the order in which they run.
            out.commands.push_back(c);
        }
    }
    err += faults;
    return faults.empty();
}

std::string dump_menu(std::string_view name, const MenuFiles& m)
{
    std::string n(name);
    std::string out;
    out += "# Menu " + n + ": compiled into " + n + ".mnu and " + n + ".dat by\n";
    out += "# 'corvcfg menu compile " + n + ".toml'. Texts are code page 437; pipe colour\n";
    out += "# codes may be used. Commands whose key the caller types run in this order.\n\n";
    out += "[menu]\n";
    put_field(out, "screen", 8, m.menu.ANSIF.view());
    put_field(out, "prompt", 8, m.menu.PROMPT.view());
    put_field(out, "access", 8, m.menu.ACFLAG.view());
    put_field(out, "password", 8, m.menu.PASSWORD.view());
    for (const COMMANDREC& c : m.commands) {
        out += "\n[[command]]\n";
        // An unknown code is still written out, under a note, so that dumping an old menu loses
        // nothing; compile_menu will refuse it until it is changed.
        if (!is_command_code(UPSTRING(c.COMM.view())))
            out += "# note: no such command code; compile refuses it until it is changed\n";
        put_field(out, "key", 6, c.KEY.view());
        put_field(out, "desc", 6, c.DESC.view());
        put_field(out, "code", 6, c.COMM.view());
        put_field(out, "access", 6, c.FLAGSTR.view());
        put_field(out, "param1", 6, c.PARAM1.view());
        put_field(out, "param2", 6, c.PARAM2.view());
    }
    return out;
}

std::string menu_record_bytes(const MenuFiles& m)
{
    std::string out;
    append_record(out, m.menu);
    return out;
}

std::string command_file_bytes(const MenuFiles& m)
{
    std::string out;
    // Records follow one another with no header or count; a menu without commands gives an empty
    // file.
    for (const auto& c : m.commands)
        append_record(out, c);
    return out;
}

bool read_menu_files(const std::string& dir, const std::string& name, MenuFiles& out, std::string& err)
{
    out = MenuFiles{};
    std::string base = dir;
    if (!base.empty() && base.back() != '/')
        base += '/';
    std::string mnu = base + name + ".mnu", dat = base + name + ".dat";
    std::string mbytes, dbytes;
    if (!read_whole_file(mnu, mbytes)) {
        // Replaces whatever err held, where compile_menu appends to it.
        err = "no menu " + name + ": " + mnu + " cannot be read";
        return false;
    }
    if (!read_whole_file(dat, dbytes)) {
        err = "no menu " + name + ": " + dat + " cannot be read";
        return false;
    }
    // Guards the memcpy below, which reads a whole record. A longer file is accepted and only its
    // first record is used.
    if (mbytes.size() < sizeof(MENUREC)) {
        err = mnu + " is " + std::to_string(mbytes.size()) + " bytes, shorter than one menu record (" +
              std::to_string(sizeof(MENUREC)) + " bytes): it is damaged";
        return false;
    }
    // The commands are decoded before the menu record is copied, so when they are refused out.menu
    // is still blank.
    if (!records_from_bytes(dbytes, dat, "commands", out.commands, err))
        return false;
    std::memcpy(&out.menu, mbytes.data(), sizeof(MENUREC));
    return true;
}
