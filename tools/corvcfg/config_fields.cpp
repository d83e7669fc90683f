/*
 * Turns the fixed-layout configuration record into a list of named fields and reads or writes each
 * of them as text. A table built once from the record's own declaration gives a field its offset,
 * type, element size and count. Lookup hands back a pointer into that table together with an
 * index, and the reading and setting functions use the pair to find the bytes. They do no range
 * check on the index themselves, so the pair has to come from a successful lookup. Fields of kind
 * Option have no bytes of their own and go through the config_options functions instead.
 */
#include "tools/corvcfg/config_fields.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "core/config_options.h"
#include "core/gensubs.h"
#include "core/records.h"
#include "tools/corvcfg/menu_source.h"
#include "platform/charset.h"

namespace {

// Splits a member's declared type into element type and element count. A plain member matches here
// and counts as one; a T[K] member matches the specialization below and counts as K.
template <class T>
struct Shape {
    static constexpr int count = 1;
    using elem = T;
};
template <class T, std::size_t K>
struct Shape<T[K]> {
    static constexpr int count = static_cast<int>(K);
    using elem = T;
};

// The general template has no definition on purpose of the lookup: a record member of a type
// without a specialization stops the build instead of getting a wrong kind.
template <class T>
struct KindOf;
template <>
struct KindOf<std::uint8_t> {
    static constexpr FieldKind kind = FieldKind::Byte;
    static constexpr std::size_t cap = 0;
};
// BoolByte has to stay a type distinct from std::uint8_t, since the type alone decides whether a
// byte is shown as true or false or as a number.
template <>
struct KindOf<BoolByte> {
    static constexpr FieldKind kind = FieldKind::Bool;
    static constexpr std::size_t cap = 0;
};
template <>
struct KindOf<std::int16_t> {
    static constexpr FieldKind kind = FieldKind::Int16;
    static constexpr std::size_t cap = 0;
};
template <>
struct KindOf<std::uint16_t> {
    static constexpr FieldKind kind = FieldKind::UInt16;
    static constexpr std::size_t cap = 0;
};
// The N of the string type becomes cap, the longest text the field takes. The code below relies on
// a length byte at the start and the N text bytes after it.
template <std::size_t N>
struct KindOf<CStr<N>> {
    static constexpr FieldKind kind = FieldKind::Str;
    static constexpr std::size_t cap = N;
};

// M is the member's full declared type, so everything but the two flags follows from the record.
// An std::int16_t[5] member, for instance, gets kind Int16, size 2, cap 0 and count 5.
template <class M>
ConfigField make_field(const char* name, std::size_t offset)
{
    using E = typename Shape<M>::elem;
    // Being a directory is not visible in the type, so it is decided by exact name. A string field
    // listed here must end with a slash when set; a new directory field needs its name added.
    static constexpr const char* dirs[] = {"SYSDIR",  "MSGDIR", "UPLOADDIR", "SYSLOGDIR",   "SWAPDIR",    "MENUDIR",
                                           "DOORDIR", "WORKDIR", "NETDIR",   "DATADIR",     "FILEMAILDIR", "MENUDATADIR"};
    // These names are masked when shown. The type gives no hint of that either, so a field is
    // secret only when it is listed here.
    static constexpr const char* secrets[] = {"SYSOPPW",   "SYSTEM1PW",       "SYSTEM2PW", "SYSTEM3PW",
                                              "NEWUSERPW", "LOCKOUTBAUDPASS", "CHATPW"};
    bool dir = false, secret = false;
    for (const char* d : dirs)
        dir = dir || std::strcmp(d, name) == 0;
    for (const char* s : secrets)
        secret = secret || std::strcmp(s, name) == 0;
    return ConfigField{name, offset, KindOf<E>::kind, sizeof(E), KindOf<E>::cap, Shape<M>::count, dir, secret};
}

// Name, type and offset all come from the one identifier, so they cannot disagree. Renaming a
// member also renames the field users type, and the name lists in make_field must follow.
#define CORV_FIELD(n) make_field<decltype(CONFIGREC::n)>(#n, offsetof(CONFIGREC, n))

}  // namespace

// Both tables are static and not changed after the first call, so the pointers find_config_field
// returns into them stay good for the life of the program.
const std::vector<ConfigField>& config_fields()
{
    // The order here is the order in which "config show" prints. A member left out can be neither
    // shown nor set by name.
    static const std::vector<ConfigField> fields = {
        CORV_FIELD(CONFIGVERSIONCODE), CORV_FIELD(FULLSYSNAME),    CORV_FIELD(RESERVED),
        CORV_FIELD(SYSOPNAME),         CORV_FIELD(USEAUTOLOGIN),   CORV_FIELD(WFC50),
        CORV_FIELD(PRIVATEBBS),        CORV_FIELD(USEDIRECTVIDEO), CORV_FIELD(USESNOWCHECK),
        CORV_FIELD(USEEXTMNU),         CORV_FIELD(USELOGINBELL),   CORV_FIELD(USEBULLETINS),
        CORV_FIELD(USETHEWALL),        CORV_FIELD(USEFAMOUSDAY),   CORV_FIELD(USEEMS),
        CORV_FIELD(MAXIMUMDOSSHELL),   CORV_FIELD(USEPRINTERLOG),  CORV_FIELD(USESTATLINE),
        CORV_FIELD(SCREENSAVEMIN),     CORV_FIELD(SYSDIR),         CORV_FIELD(MSGDIR),
        CORV_FIELD(UPLOADDIR),         CORV_FIELD(SYSLOGDIR),      CORV_FIELD(SWAPDIR),
        CORV_FIELD(MENUDIR),           CORV_FIELD(DOORDIR),        CORV_FIELD(WORKDIR),
        CORV_FIELD(NETDIR),            CORV_FIELD(DSZLOG),         CORV_FIELD(DATADIR),
        CORV_FIELD(FILEMAILDIR),       CORV_FIELD(MENUDATADIR),    CORV_FIELD(PWSTRING),
        CORV_FIELD(SYSOPPW),           CORV_FIELD(SYSTEM1PW),      CORV_FIELD(SYSTEM2PW),
        CORV_FIELD(SYSTEM3PW),         CORV_FIELD(NEWUSERPW),      CORV_FIELD(LOCKOUTBAUDPASS),
        CORV_FIELD(CHATPW),            CORV_FIELD(MODEMPORT),      CORV_FIELD(MODEMINITSTR),
        CORV_FIELD(MODEMHANGUPSTR),    CORV_FIELD(MODEMDIALSTR),   CORV_FIELD(MODEMDIALSUFF),
        CORV_FIELD(DEFBAUDRATE),       CORV_FIELD(MINBAUDRATE),    CORV_FIELD(MODEMMETHOD),
        CORV_FIELD(USELEECHWEEK),      CORV_FIELD(LEECHLISTUD),    CORV_FIELD(LEECHLISTK),
        CORV_FIELD(USETIMEBANK),       CORV_FIELD(MAXTIMEBANK),    CORV_FIELD(TIMEBANKLVL),
        CORV_FIELD(PRIVLVL),           CORV_FIELD(PRIVBEGIN),      CORV_FIELD(PRIVEND),
        CORV_FIELD(REMOTEDOORS),       CORV_FIELD(EVENTTIME),      CORV_FIELD(EVENTBATCHFILE),
        CORV_FIELD(SYSOPIN),           CORV_FIELD(SYSOPOUT),       CORV_FIELD(TIMEOUTTIME),
        CORV_FIELD(MULTINODE),         CORV_FIELD(NODENUMBER),     CORV_FIELD(MATRIXTYPE),
        CORV_FIELD(MATRIXCMD),         CORV_FIELD(MATRIXDESC),     CORV_FIELD(SYSNORMALCOLOR),
        CORV_FIELD(SYSTOPCOLOR),       CORV_FIELD(SYSOUTLOCKCOLOR), CORV_FIELD(SYSLINECOLOR),
        CORV_FIELD(SYSSTATBARCOLOR),   CORV_FIELD(DEFSTAT),        CORV_FIELD(DEFINPUT),
        CORV_FIELD(DEFPROMPT),         CORV_FIELD(DEFREG),         CORV_FIELD(DEFBOX),
        CORV_FIELD(DEFINSIDE),         CORV_FIELD(DEFCMD),         CORV_FIELD(DEFMISC),
        CORV_FIELD(HANGUPONNEW),       CORV_FIELD(USERIPDETECT),   CORV_FIELD(USEANSIDETECT),
        CORV_FIELD(NUMGOODBYES),       CORV_FIELD(NUMPRELOGINS),   CORV_FIELD(NUMWELCOMES),
        CORV_FIELD(ALLOWCHAT),         CORV_FIELD(ALLOWFEEDBACK),  CORV_FIELD(STARTUPMENU),
        CORV_FIELD(USENUV),            CORV_FIELD(AUTOKILLNUV),    CORV_FIELD(NUVLVL),
        CORV_FIELD(NUVYES),            CORV_FIELD(NUVNO),          CORV_FIELD(DEFNUVLVL),
        CORV_FIELD(DEFNUVXLVL),        CORV_FIELD(DEFNUVFPTS),     CORV_FIELD(DEFNUVACSFLAGS),
        CORV_FIELD(DEFNOTE),           CORV_FIELD(DEFLVL),         CORV_FIELD(DEFXLVL),
        CORV_FIELD(DEFFPTS),           CORV_FIELD(EXEMPTPCR),      CORV_FIELD(MINPCR),
        CORV_FIELD(MINUDK),            CORV_FIELD(MINUDR),         CORV_FIELD(DEFACSFLAGS),
        CORV_FIELD(NUMINFOFORMS),      CORV_FIELD(INFO),           CORV_FIELD(FORCEINFO),
        CORV_FIELD(SYSOPLVL),          CORV_FIELD(SECCALLLVL),     CORV_FIELD(SECCALLFILELVL),
        CORV_FIELD(SECCALLPTS),        CORV_FIELD(LISTUSERSLVL),   CORV_FIELD(LISTLASTUSRSLVL),
        CORV_FIELD(USERTIME),          CORV_FIELD(FILESOPEN),      CORV_FIELD(FILESCLOSED),
        CORV_FIELD(USECOMMENT),        CORV_FIELD(ADDCMTTOZIP),    CORV_FIELD(INCFILE),
        CORV_FIELD(MINKBFREE),         CORV_FIELD(LOGSIZE),        CORV_FIELD(UPLOADMULTIPLE),
        CORV_FIELD(PERCENTBACK),       CORV_FIELD(AUTOPTS),        CORV_FIELD(USEPTSCOMP),
        CORV_FIELD(POSTLVL),           CORV_FIELD(ANONYMOUSLVL),   CORV_FIELD(USENEWSCANPROMPT),
        CORV_FIELD(MSGPTS),
    };
    // The options are appended to a copy of the member fields. As lookup takes the first match, a
    // record member would win over an option of the same name.
    static const std::vector<ConfigField> with_options = [] {
        std::vector<ConfigField> all = fields;
        // Size 0 and the offset of RESERVED are placeholders: the value is reached through
        // option_of, not through the element's address. Count 1 makes lookup refuse an index.
        for (const ConfigOption& o : CONFIG_OPTIONS)
            all.push_back({o.field, offsetof(CONFIGREC, RESERVED), FieldKind::Option, 0, 0, 1, false, false});
        return all;
    }();
    return with_options;
}

const ConfigField* find_config_field(std::string_view wanted, int& index, std::string& err)
{
    // Zero stands for "no index given". An explicit [0] is refused below, so the two cannot be
    // confused later.
    index = 0;
    std::string_view name = wanted;
    if (auto lb = wanted.find('['); lb != std::string_view::npos) {
        if (wanted.back() != ']') {
            err = "bad field name '" + std::string(wanted) + "'";
            return nullptr;
        }
        name = wanted.substr(0, lb);
        // For "INFO[12]" the bracket is at 4 and the size is 8, so two characters from position 5
        // are taken: "12". The last character is known to be "]", so the length cannot fall below
        // zero.
        std::string_view idx = wanted.substr(lb + 1, wanted.size() - lb - 2);
        index = VALU(idx);
        // Turning the number back into text and comparing lets through only its plain spelling, so
        // "01" and "1x" are refused. The 16-bit cast makes 65537 come back as "1", which does not
        // match either.
        if (idx.empty() || index <= 0 || STRR(static_cast<std::int16_t>(index)) != idx) {
            err = "bad index in '" + std::string(wanted) + "'";
            return nullptr;
        }
    }
    for (const ConfigField& f : config_fields()) {
        if (!MATCH(f.name, name))
            continue;
        // A field that is no list refuses even [1], so it has a single spelling.
        if (f.count == 1 && index != 0) {
            err = std::string(f.name) + " is not a list";
            return nullptr;
        }
        // A list named without an index arrives here with 0 and gets the same message, which tells
        // the user the range.
        if (f.count > 1 && (index < 1 || index > f.count)) {
            err = std::string(f.name) + " is a list of " + std::to_string(f.count) + ": name one element, " + f.name +
                  "[1] to " + f.name + "[" + std::to_string(f.count) + "]";
            return nullptr;
        }
        return &f;
    }
    err = "no configuration field named '" + std::string(name) + "'";
    return nullptr;
}

// Indexes 0 and 1 both give the first element. Index 3 of a list of 16-bit numbers lies 2 * 2 = 4
// bytes after the field's offset. The upper bound was checked by find_config_field.
static const std::uint8_t* element(const CONFIGREC& c, const ConfigField& f, int index)
{
    std::size_t i = index > 0 ? static_cast<std::size_t>(index - 1) : 0;
    return reinterpret_cast<const std::uint8_t*>(&c) + f.offset + i * f.size;
}

// The field's name was copied from CONFIG_OPTIONS, so an Option field always finds its entry. The
// last return only gives the function a result for other fields.
static const ConfigOption& option_of(const ConfigField& f)
{
    for (const ConfigOption& o : CONFIG_OPTIONS)
        if (std::strcmp(o.field, f.name) == 0)
            return o;
    return CONFIG_OPTIONS[0];
}

std::string config_value_text(const CONFIGREC& c, const ConfigField& f, int index)
{
    const std::uint8_t* p = element(c, f, index);
    switch (f.kind) {
    case FieldKind::Option: return config_option(c, option_of(f)) ? "true" : "false";
    case FieldKind::Byte: return std::to_string(*p);
    case FieldKind::Bool: return *p ? "true" : "false";
    case FieldKind::Int16: {
        std::int16_t v;
        // Copying the bytes out avoids reading through a cast pointer, which would depend on the
        // field's alignment in the record.
        std::memcpy(&v, p, 2);
        return std::to_string(v);
    }
    case FieldKind::UInt16: {
        std::uint16_t v;
        std::memcpy(&v, p, 2);
        return std::to_string(v);
    }
    case FieldKind::Str: {
        // The stored length is cut to the capacity. A damaged length byte of 200 in a 40-character
        // field then reads 40 bytes and does not run into the next field.
        std::size_t len = std::min<std::size_t>(p[0], f.cap);
        return cp437_to_utf8(std::string_view(reinterpret_cast<const char*>(p + 1), len), true);
    }
    }
    return {};
}

// Takes the first byte as a length whatever the kind is, so callers check for FieldKind::Str
// first.
std::string config_string_bytes(const CONFIGREC& c, const ConfigField& f, int index)
{
    const std::uint8_t* p = element(c, f, index);
    return std::string(reinterpret_cast<const char*>(p + 1), std::min<std::size_t>(p[0], f.cap));
}

static bool parse_integer(std::string_view v, long lo, long hi, long& out)
{
    if (v.empty())
        return false;
    // strtol needs a terminating zero, which a string_view does not promise.
    std::string s(v);
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an older error would
    // otherwise be taken for this one.
    errno = 0;
    long n = std::strtol(s.c_str(), &end, 10);
    // strtol skips leading blanks and stops quietly at the first character it cannot use. These
    // tests refuse " 12", "12x" and "x" alike, where strtol alone would give 12, 12 and 0.
    if (errno != 0 || end == s.c_str() || *end != '\0' || std::isspace(static_cast<unsigned char>(s[0])))
        return false;
    if (n < lo || n > hi)
        return false;
    out = n;
    return true;
}

// Values the field's type takes but the node cannot run with: refused with
// the range it can.
static bool node_can_run_with(const ConfigField& f, std::string_view value, std::string& err)
{
    std::string_view name = f.name;
    if (name == "NODENUMBER") {
        long n = 0;
        if (!parse_integer(value, 1, MAXNODES, n)) {
            err = "NODENUMBER is the node's number, 1 to " + std::to_string(MAXNODES);
            return false;
        }
    } else if (name == "STARTUPMENU") {
        // The name is tested in lower case, so capitals are accepted; the value itself is stored
        // as it was typed.
        if (!is_menu_name(LOWERSTR(value))) {
            err = "STARTUPMENU names the menu every call starts in: 1 to 8 characters of a-z, 0-9, \"_\" and \"-\"";
            return false;
        }
    }
    return true;
}

bool set_config_value(CONFIGREC& c, const ConfigField& f, int index, std::string_view value, std::string& err)
{
    // This comes before the checks by type, so these two fields answer with their own narrower
    // rule.
    if (!node_can_run_with(f, value, err))
        return false;
    // The cast is sound because c is not const here; element takes a const record only so that the
    // readers can share it.
    auto* p = const_cast<std::uint8_t*>(element(c, f, index));
    long n = 0;
    switch (f.kind) {
    case FieldKind::Byte:
        if (!parse_integer(value, 0, 255, n)) {
            err = std::string(f.name) + " takes a whole number from 0 to 255";
            return false;
        }
        *p = static_cast<std::uint8_t>(n);
        return true;
    case FieldKind::Bool:
    case FieldKind::Option: {
        std::string v = LOWERSTR(value);
        bool on;
        if (v == "true" || v == "yes" || v == "1" || v == "on")
            on = true;
        else if (v == "false" || v == "no" || v == "0" || v == "off")
            on = false;
        else {
            err = std::string(f.name) + " takes true or false";
            return false;
        }
        // For an Option, p points at the start of RESERVED, and a write through it would overwrite
        // the words kept there.
        if (f.kind == FieldKind::Bool) {
            *p = on ? 1 : 0;
        } else if (!set_config_option(c, option_of(f), on)) {
            err = std::string(f.name) + " is kept as a word in RESERVED, which has no room left for it";
            return false;
        }
        return true;
    }
    case FieldKind::Int16: {
        if (!parse_integer(value, -32768, 32767, n)) {
            err = std::string(f.name) + " takes a whole number from -32768 to 32767";
            return false;
        }
        // The range check has already passed, so the narrowing keeps the value.
        auto v = static_cast<std::int16_t>(n);
        std::memcpy(p, &v, 2);
        return true;
    }
    case FieldKind::UInt16: {
        if (!parse_integer(value, 0, 65535, n)) {
            err = std::string(f.name) + " takes a whole number from 0 to 65535";
            return false;
        }
        auto v = static_cast<std::uint16_t>(n);
        std::memcpy(p, &v, 2);
        return true;
    }
    case FieldKind::Str: {
        std::string bytes;
        std::size_t bad = 0;
        // bad is counted from 0 in the UTF-8 text, and the message counts from 1.
        if (!utf8_to_cp437(value, bytes, false, &bad)) {
            err = std::string(f.name) + ": the character at byte " + std::to_string(bad + 1) +
                  " has no place in the board's character set (code page 437)";
            return false;
        }
        // The length is taken after conversion: an "é" is two bytes in UTF-8 but one in CP437, so
        // it uses one place.
        if (bytes.size() > f.cap) {
            err = std::string(f.name) + " holds at most " + std::to_string(f.cap) + " characters; the value has " +
                  std::to_string(bytes.size());
            return false;
        }
        // The empty test also keeps back() off an empty string. A backslash is accepted as well as
        // "/".
        if (f.directory && (bytes.empty() || (bytes.back() != '/' && bytes.back() != '\\'))) {
            err = std::string(f.name) + " is a directory and must end with \"/\"";
            return false;
        }
        p[0] = static_cast<std::uint8_t>(bytes.size());
        // The whole text area is cleared first, so that no tail of a longer old value, perhaps a
        // password, stays in the record behind the new length.
        std::memset(p + 1, 0, f.cap);
        std::memcpy(p + 1, bytes.data(), bytes.size());
        return true;
    }
    }
    return false;
}
