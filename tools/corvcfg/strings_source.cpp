/*
 * Turns one STRINGREC into TOML text and back. Both directions find a field by its index: the
 * named ones come first, with names taken from the CORV_STRING_FIELDS list, and the rest go by a
 * RESERVED number. Compiling demands every named string and collects all key and value faults
 * before it answers; dumping writes what compiling needs to rebuild the record. The quoting used
 * for the dump also serves the profiles source.
 */
#include "tools/corvcfg/strings_source.h"

#include <cstdio>
#include <set>

#include <toml++/toml.h>

#include "platform/charset.h"
#include "tools/corvcfg/toml_source.h"

namespace {

// The macro turns each entry of the field list into its name as text, so the order of that list
// decides which field a name stands for.
const char* const names[NAMED_STRINGS] = {
#define CORV_STRING_NAME(n) #n,
    CORV_STRING_FIELDS(CORV_STRING_NAME)
#undef CORV_STRING_NAME
};

// Takes the 0-based index among all strings, not among the reserved ones: index 200 is
// RESERVED201.
std::string reserved_name(std::size_t n) { return "RESERVED" + std::to_string(n + 1); }

}  // namespace

const char* string_field_name(std::size_t n) { return n < NAMED_STRINGS ? names[n] : ""; }

std::string toml_quote_cp437(std::string_view cp437)
{
    std::string utf8 = cp437_to_utf8(cp437, false);
    std::string out = "\"";
    for (unsigned char c : utf8) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 32 || c == 127) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04X", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    out += '"';
    return out;
}

bool compile_strings(const std::string& filename, std::string_view text, STRINGREC& rec, std::string& err)
{
    rec = STRINGREC{};
    // Must start empty, because the result at the end is whether err is still empty.
    err.clear();
    toml::table tbl;
    if (!parse_source(filename, text, tbl, err))
        return false;
    std::set<std::size_t> seen;
    for (auto&& [key, node] : tbl) {
        std::string k(key.str());
        // The dump writes this key for the reader; the record has no place for it.
        if (k == "language")
            continue;
        // ALL_STRINGS is one past the last index and means not found; the reserved names are tried
        // only while it stands.
        std::size_t idx = ALL_STRINGS;
        for (std::size_t i = 0; i < NAMED_STRINGS; ++i)
            if (k == names[i])
                idx = i;
        for (std::size_t i = NAMED_STRINGS; i < ALL_STRINGS && idx == ALL_STRINGS; ++i)
            if (k == reserved_name(i))
                idx = i;
        if (idx == ALL_STRINGS) {
            err += where(filename, node.source()) + "unknown string name '" + k + "'\n";
            continue;
        }
        const auto* s = node.as_string();
        if (!s) {
            err += where(filename, node.source()) + k + " must be a quoted text\n";
            continue;
        }
        std::string bytes;
        std::size_t bad = 0;
        if (!utf8_to_cp437(s->get(), bytes, false, &bad)) {
            err += where(filename, node.source()) + k + ": a character has no place in code page 437\n";
            continue;
        }
        // Counts CP437 bytes, one for each character, not the longer UTF-8 form.
        if (bytes.size() > 80) {
            err += where(filename, node.source()) + k + " is " + std::to_string(bytes.size()) +
                   " characters long; a string holds at most 80\n";
            continue;
        }
        rec.field(idx) = bytes;
        seen.insert(idx);
    }
    // Only named strings are required. One given as "" counts as present; a reserved field left
    // out stays empty.
    for (std::size_t i = 0; i < NAMED_STRINGS; ++i)
        if (!seen.count(i))
            err += filename + ": missing string " + names[i] + "\n";
    return err.empty();
}

std::string dump_strings(const STRINGREC& rec, std::string_view language)
{
    std::string out;
    out += "# Language strings of the board: one record of strings.dat.\n";
    out += "# Each text holds at most 80 characters of code page 437; pipe colour\n";
    out += "# codes (|00..|23) and MCI codes may be used.\n\n";
    out += "language = " + toml_quote_cp437(language) + "\n\n";
    for (std::size_t i = 0; i < NAMED_STRINGS; ++i)
        out += std::string(names[i]) + " = " + toml_quote_cp437(rec.field(i).view()) + "\n";
    bool header = false;
    for (std::size_t i = NAMED_STRINGS; i < ALL_STRINGS; ++i) {
        // Empty reserved fields are skipped, since compiling starts from an empty record.
        if (rec.field(i).empty())
            continue;
        if (!header) {
            out += "\n# Reserved fields that hold text.\n";
            header = true;
        }
        out += reserved_name(i) + " = " + toml_quote_cp437(rec.field(i).view()) + "\n";
    }
    return out;
}
