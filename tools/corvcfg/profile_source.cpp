/*
 * Turns profiles between TOML text and PROFILEREC records, both ways, and carries out the profiles
 * verb. On the way in, a source is read whole, parsed, and each [[profile]] table becomes one
 * record, in order; the resulting bytes go into an InstallPlan, and only the verb writes that plan
 * here, while plan_profiles leaves it to its caller. On the way out, the records of profiles.dat
 * are printed as text that the compiler reads back. Both directions share the checks on names and
 * flags: compiling refuses such a record, dumping prints it with a note. Faults collect in err, so
 * one run reports several.
 */
#include "tools/corvcfg/profile_source.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <toml++/toml.h>

#include "core/cnfgrec.h"
#include "core/gensubs.h"
#include "core/recfile.h"
#include "platform/charset.h"
#include "tools/corvcfg/install_plan.h"
#include "tools/corvcfg/strings_source.h"
#include "tools/corvcfg/tool.h"
#include "tools/corvcfg/toml_source.h"

namespace fs = std::filesystem;

namespace {

// Selects how read_profile checks a value. A Date takes a TOML date or a packed integer.
enum class Kind { Text, Number, Date };

// One key of a [[profile]] table. The capacity is read for Text alone, so the other kinds leave it
// 0.
struct FieldDef {
    const char* key;
    Kind kind;
    int capacity;  // Text: in CP437 characters
};

// The position of an entry is its F_ number below, so the two lists must keep the same order.
constexpr FieldDef fields[] = {
    {"name", Kind::Text, 25},     {"level", Kind::Number, 0},        {"file_level", Kind::Number, 0},
    {"file_points", Kind::Number, 0}, {"flags", Kind::Text, 25},     {"note", Kind::Text, 25},
    {"expires", Kind::Date, 0},   {"updown_ratio", Kind::Number, 0}, {"kb_ratio", Kind::Number, 0},
    {"pcr", Kind::Number, 0},     {"time_limit", Kind::Number, 0},
};
// The assertion compares the lengths only; two entries swapped in one list would still compile and
// store values in the wrong fields.
enum { F_NAME, F_LEVEL, F_FILELEVEL, F_POINTS, F_FLAGS, F_NOTE, F_EXPIRES, F_UDR, F_UDKR, F_PCR, F_TIME, F_COUNT };
static_assert(std::size(fields) == F_COUNT);

// Stores a number field by name. The record is packed, so its numbers are
// assigned in place rather than reached through a pointer, which would
// assume an alignment they do not have.
void set_number_field(PROFILEREC& p, int i, std::int16_t v)
{
    // A new Number key needs a case here too, or its value is accepted and then dropped by the
    // default.
    switch (i) {
    case F_LEVEL: p.ACLVL = v; break;
    case F_FILELEVEL: p.XFERLVL = v; break;
    case F_POINTS: p.FPOINTS = v; break;
    case F_UDR: p.UDR = v; break;
    case F_UDKR: p.UDKR = v; break;
    case F_PCR: p.PCR = v; break;
    case F_TIME: p.TIMELIMIT = v; break;
    default: break;
    }
}

// What is wrong with a profile whatever source it came from.
std::vector<std::string> profile_faults(const PROFILEREC& p)
{
    std::vector<std::string> out;
    if (p.NAME.empty())
        out.push_back("name is empty; the editor lists profiles by their names");
    std::string_view flags = p.ACFLAGS.view();
    // Stops at the first fault in the flags, so they add at most one message to the one for the
    // name.
    for (std::size_t i = 0; i < flags.size(); ++i) {
        char c = flags[i];
        if (c < 'A' || c > 'Y') {
            out.push_back("flags '" + cp437_to_utf8(flags) + "' hold '" + cp437_to_utf8(std::string(1, c)) +
                          "'; access flags are the letters A to Y");
            break;
        }
        // The search starts one past i so that a letter does not match itself: in "ABA" the A at 0
        // is found again at 2.
        if (flags.find(c, i + 1) != std::string_view::npos) {
            out.push_back("flags '" + std::string(flags) + "' hold " + c + " twice");
            break;
        }
    }
    return out;
}

// The date part of the packed date-time of a calendar day; 0 when the day
// does not exist or the packed form has no room for its year.
std::int32_t packed_day(int year, int month, int day)
{
    // February has 29 here; the leap year test below takes the day away again where it does not
    // exist.
    static constexpr int days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month is checked before it indexes the table. The last year is 1980 + 127, the most a
    // seven-bit year count holds.
    if (year < 1980 || year > 2107 || month < 1 || month > 12 || day < 1 || day > days[month - 1])
        return 0;
    // 2000 is a leap year by the 400 rule and 2100 is not, so 2100-02-29 gives 0.
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (month == 2 && day == 29 && !leap)
        return 0;
    DATETIME dt{static_cast<std::uint16_t>(year), static_cast<std::uint16_t>(month), static_cast<std::uint16_t>(day),
                0, 0, 0};
    return DATEPART(PACKTIME(dt));
}

// "YYYY-MM-DD" for a packed value that is exactly one day; empty otherwise.
std::string day_text(std::int32_t packed)
{
    // Unpacks the value and packs the day again. A value with a time of day, or with an impossible
    // month or day, does not come back the same and gives an empty text. Zero needs its own test,
    // because packed_day also answers 0 for a day it refuses and the two would compare equal.
    DATETIME dt = UNPACKTIME(packed);
    if (packed == 0 || packed_day(dt.year, dt.month, dt.day) != packed)
        return {};
    char buf[24];
    std::snprintf(buf, sizeof buf, "%04u-%02u-%02u", dt.year, dt.month, dt.day);
    return buf;
}

// Fills p from one table. A bad key or value is reported and skipped, and the loop goes on to the
// next key, so p may be half filled when this returns false.
bool read_profile(const std::string& file, const toml::table& t, PROFILEREC& p, std::string& err)
{
    // The caller's record is uninitialised. Clearing it gives keys left out the value 0 or an
    // empty text, and keeps stray memory out of the bytes that go to disk.
    std::memset(&p, 0, sizeof p);
    bool clean = true;
    // Marks keys that were present, whether or not their value was accepted, so a name that is too
    // long is not reported as missing as well.
    bool given[F_COUNT] = {};
    auto fault = [&](const toml::node& node, const std::string& reason) {
        err += where(file, node.source()) + reason + "\n";
        clean = false;
    };
    for (auto&& [key, node] : t) {
        std::string k(key.str());
        auto def = std::find_if(std::begin(fields), std::end(fields), [&](const FieldDef& f) { return k == f.key; });
        if (def == std::end(fields)) {
            std::string known;
            for (const auto& f : fields)
                known += std::string(known.empty() ? "" : ", ") + f.key;
            fault(node, "unknown key '" + k + "' in [[profile]] (it holds " + known + ")");
            continue;
        }
        // The position in the table is the F_ number that the branches below test.
        int i = static_cast<int>(def - std::begin(fields));
        given[i] = true;
        if (def->kind == Kind::Text) {
            const auto* s = node.as_string();
            std::string text;
            if (!s) {
                fault(node, k + " must be a quoted text");
                continue;
            }
            if (!utf8_to_cp437(s->get(), text, false)) {
                fault(node, k + ": a character has no place in code page 437");
                continue;
            }
            // Measured after the conversion, when each character is one byte: "é" counts as 1 here
            // although it takes two bytes in the UTF-8 source.
            if (text.size() > static_cast<std::size_t>(def->capacity)) {
                fault(node, k + " is " + std::to_string(text.size()) + " characters long; it holds at most " +
                                std::to_string(def->capacity));
                continue;
            }
            // Any Text key other than name and note ends up in the flags, so a new one needs its
            // own branch.
            if (i == F_NAME)
                p.NAME = text;
            else if (i == F_NOTE)
                p.USERNOTE = text;
            else
                p.ACFLAGS = UPSTRING(text);  // flags may be written in either case
        } else if (def->kind == Kind::Number) {
            const auto* v = node.as_integer();
            if (!v) {
                fault(node, k + " must be a whole number, written without quotes");
                continue;
            }
            long long n = v->get();
            // Checked before the cast to 16 bits, which would turn 40000 into -25536.
            if (n < -32768 || n > 32767) {
                fault(node, k + " is " + std::to_string(n) + "; it is -32768 to 32767");
                continue;
            }
            set_number_field(p, i, static_cast<std::int16_t>(n));
        } else if (const auto* d = node.as_date()) {
            toml::date day = d->get();
            // The parser refuses days that do not exist, so a 0 here comes from a year the packed
            // form cannot hold.
            p.EXPDATE = packed_day(day.year, day.month, day.day);
            if (!p.EXPDATE)
                fault(node, "expires: the board keeps days from 1980-01-01 to 2107-12-31");
        } else if (const auto* v = node.as_integer()) {
            // A packed value as the record holds it, for dates no calendar
            // day gives (a dump writes them so).
            if (v->get() < INT32_MIN || v->get() > INT32_MAX) {
                fault(node, "expires: a packed date is a 32-bit number");
                continue;
            }
            // A 0 written here stores the same as leaving the key out.
            p.EXPDATE = static_cast<std::int32_t>(v->get());
        } else {
            fault(node, "expires must be a day written as YYYY-MM-DD, without quotes (leave it out for never)");
        }
    }
    // The name is the one required key; there is no node to point at, so the message gives the
    // line of the table.
    if (!given[F_NAME]) {
        err += where(file, t.source()) + "missing name in [[profile]]\n";
        clean = false;
    }
    // Run only on a record without faults: a refused name leaves NAME empty and would be reported
    // a second time as empty.
    if (clean)
        for (const std::string& f : profile_faults(p)) {
            err += where(file, t.source()) + f + "\n";
            clean = false;
        }
    return clean;
}

// Pads the key to 12 characters, the length of updown_ratio, the longest key, so the equal signs
// line up. The value must already be valid TOML.
void put(std::string& out, const char* key, const std::string& value)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%-12s = ", key);
    out += buf + value + "\n";
}

}  // namespace

bool compile_profiles(const std::string& filename, std::string_view text, std::vector<PROFILEREC>& out,
                      std::string& err)
{
    out.clear();
    toml::table tbl;
    if (!parse_source(filename, text, tbl, err))
        return false;
    // Kept apart from err, which may already hold messages from the caller, so that the result
    // depends on this source alone.
    std::string faults;
    for (auto&& [key, node] : tbl) {
        std::string k(key.str());
        if (k != "profile") {
            faults += where(filename, node.source()) + "unknown key '" + k +
                      "' (a profiles source holds only [[profile]] tables)\n";
            continue;
        }
        const toml::array* list = node.as_array();
        // An empty array, profile = [], passes and gives no records. A single [profile] table is
        // not an array and is refused.
        if (!list || (!list->empty() && !list->is_array_of_tables())) {
            faults += where(filename, node.source()) + "each profile is a table of its own, written [[profile]]\n";
            continue;
        }
        for (const auto& p : *list) {
            // The record is added even when read_profile found faults; its result is not needed,
            // since any fault leaves text in faults and makes the whole call return false.
            PROFILEREC rec;
            read_profile(filename, *p.as_table(), rec, faults);
            out.push_back(rec);
        }
    }
    err += faults;
    return faults.empty();
}

// Numbers are written even when they are 0; only expires is left out, as a missing key compiles
// back to 0.
std::string dump_profiles(const std::vector<PROFILEREC>& profiles)
{
    std::string out;
    out += "# Profiles: named sets of access settings that the user editor applies to a\n";
    out += "# user (= on the edit screen; = among the global commands, to every user but\n";
    out += "# user 1). The editor numbers them from 1, in this order. Compiled into\n";
    out += "# DATADIR/profiles.dat by 'corvcfg profiles compile FILE', which replaces the\n";
    out += "# whole file. A profile sets the user's level, file_level, flags, note,\n";
    out += "# expires, updown_ratio, kb_ratio, pcr and time_limit, and file_points (of\n";
    out += "# which the user keeps 0 to 255). expires is a day (YYYY-MM-DD); without it the\n";
    out += "# profile sets no expiry date.\n";
    for (const PROFILEREC& p : profiles) {
        out += "\n[[profile]]\n";
        for (const std::string& f : profile_faults(p))
            out += "# note: " + f + "; compile refuses it until it is changed\n";
        put(out, "name", toml_quote_cp437(p.NAME.view()));
        put(out, "level", std::to_string(p.ACLVL));
        put(out, "file_level", std::to_string(p.XFERLVL));
        put(out, "file_points", std::to_string(p.FPOINTS));
        put(out, "flags", toml_quote_cp437(p.ACFLAGS.view()));
        put(out, "note", toml_quote_cp437(p.USERNOTE.view()));
        if (p.EXPDATE) {
            std::string day = day_text(p.EXPDATE);
            if (day.empty())
                out += "# note: the expiry date is no calendar day; it stays the number the file holds\n";
            // Written without quotes either way: a day parses as a TOML date and a bare number as
            // an integer, and read_profile takes both.
            put(out, "expires", day.empty() ? std::to_string(p.EXPDATE) : day);
        }
        put(out, "updown_ratio", std::to_string(p.UDR));
        put(out, "kb_ratio", std::to_string(p.UDKR));
        put(out, "pcr", std::to_string(p.PCR));
        put(out, "time_limit", std::to_string(p.TIMELIMIT));
    }
    return out;
}

bool read_profile_file(const std::string& path, std::vector<PROFILEREC>& out, std::string& err)
{
    return read_record_file(path, "profiles", out, err);
}

namespace {

std::string profile_bytes(const std::vector<PROFILEREC>& profiles) { return records_bytes(profiles); }

// Compiles one source into the plan; false when it does not compile.
bool plan_profile_source(const std::string& src, const std::string& datadir, InstallPlan& plan, std::string& err,
                         std::size_t& count)
{
    std::string text;
    if (!read_whole_file(src, text)) {
        err += src + ": cannot be read\n";
        return false;
    }
    std::vector<PROFILEREC> profiles;
    if (!compile_profiles(src, text, profiles, err))
        return false;
    // Set only once the source has compiled. More than 9 profiles is a warning and does not stop
    // the install.
    count = profiles.size();
    // The edit screen asks for one key, the global command for two digits.
    if (count > 9)
        plan.warnings.push_back(src + ": " + std::to_string(count) +
                                " profiles; the edit screen's = reaches profiles 1 to 9, the global command = "
                                "profiles 1 to 99");
    return plan.add(with_slash(datadir) + "profiles.dat", profile_bytes(profiles), src, err);
}

}  // namespace

// The source is optional: without a profiles.toml nothing is added and err stays as it was.
// Nothing is returned, so the caller learns of faults from err.
void plan_profiles(const std::string& datadir, InstallPlan& plan, std::string& err)
{
    std::string src = (fs::path(board_source) / "profiles.toml").string();
    std::error_code ec;
    if (!fs::is_regular_file(src, ec))
        return;
    std::size_t count = 0;
    plan_profile_source(src, datadir, plan, err, count);
}

int cmd_profiles(const std::vector<std::string>& args)
{
    // Checks the argument count of the two known verbs; an unknown verb passes and reaches the
    // usage text at the end.
    if (args.empty() || (args[0] == "compile" && args.size() != 2) || (args[0] == "dump" && args.size() != 1)) {
        usage();
        return 2;
    }
    std::string err;
    if (args[0] == "compile") {
        if (!load_config(err))
            return fail(err);
        // The source is compiled into the plan first and write_plan comes after, so a faulty
        // source leaves the existing profiles.dat alone.
        InstallPlan plan;
        std::size_t count = 0;
        if (!plan_profile_source(args[1], host_path(CNF->DATADIR.view()), plan, err, count))
            return fail("nothing was written:\n" + err);
        if (!write_plan(plan, err, Replace::Always, manifest_path(*CNF)))
            return fail(err);
        print_warnings(plan);
        std::printf("Wrote %s (%zu profile%s)\n", plan.files[0].path.c_str(), count, count == 1 ? "" : "s");
        return 0;
    }
    if (args[0] == "dump") {
        if (!load_config(err))
            return fail(err);
        std::string path = with_slash(host_path(CNF->DATADIR.view())) + "profiles.dat";
        std::vector<PROFILEREC> profiles;
        // Tested before reading so that a board without profiles gets a hint on how to make them,
        // not a read error.
        if (!EXIST(path))
            return fail("the board has no profiles: " + path + " is missing ('corvcfg profiles compile FILE' makes it)");
        if (!read_profile_file(path, profiles, err))
            return fail(err + "; nothing printed");
        // The text is built whole before any of it is printed, and written by length.
        std::string out = dump_profiles(profiles);
        std::fwrite(out.data(), 1, out.size(), stdout);
        return 0;
    }
    usage();
    return 2;
}
