/*
 * Converts numbers, dates and names to and from text and appends lines to the day's log. Times
 * travel as one 32-bit word: NOW packs the reading of clock_now with PACKTIME, and the date and
 * time texts are made from UNPACKTIME. Parsing goes the other way through PARSE3 and VALU, where
 * bad text becomes 0 and no error is reported. A pinned clock therefore also steers ages,
 * temporary names and log file names.
 */
#include "core/gensubs.h"

#include <charconv>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <glob.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/cnfgrec.h"

namespace {

std::time_t pinned_clock = 0;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A decimal real as the text-to-number conversion accepts it: an optional
// minus, digits, an optional fraction and an optional exponent, nothing else.
bool parse_real(std::string_view q, double& out)
{
    std::size_t i = 0, n = q.size();
    if (i < n && q[i] == '-')
        ++i;
    std::size_t digits_start = i;
    while (i < n && is_digit(q[i]))
        ++i;
    if (i == digits_start)
        return false;
    // A point needs digits on both sides: "5." and ".5" are refused, "0.5" passes.
    if (i < n && q[i] == '.') {
        ++i;
        std::size_t frac = i;
        while (i < n && is_digit(q[i]))
            ++i;
        if (i == frac)
            return false;
    }
    if (i < n && (q[i] == 'e' || q[i] == 'E')) {
        ++i;
        if (i < n && (q[i] == '+' || q[i] == '-'))
            ++i;
        std::size_t exp = i;
        while (i < n && is_digit(q[i]))
            ++i;
        if (i == exp)
            return false;
    }
    if (i != n)
        return false;
    out = std::strtod(std::string(q).c_str(), nullptr);
    return true;
}

// The generator RANDOMFILE draws from: a 32-bit linear congruential sequence,
// so the same seed always gives the same digits.
struct Lcg {
    std::uint32_t seed;
    int next(int range)
    {
        seed = seed * 134775813u + 1u;
        // The high 32 bits of seed times range always lie in 0 to range - 1: with range 9, a seed
        // of 0x80000000 gives 4.
        return static_cast<int>((static_cast<std::uint64_t>(seed) * static_cast<std::uint32_t>(range)) >> 32);
    }
};

}  // namespace

std::time_t clock_now() { return pinned_clock != 0 ? pinned_clock : std::time(nullptr); }
void pin_clock(std::time_t t) { pinned_clock = t; }

std::string STRR(std::int16_t n) { return std::to_string(n); }
std::string STRLONG(std::int32_t n) { return std::to_string(n); }
std::string STREAL(double r) { return std::to_string(std::llround(r)); }

// Text that is empty, malformed, out of range or longer than five characters gives 0, so a caller
// cannot tell it from a real "0". Fractions and exponents are rounded: "2.5" gives 3, "1e3" gives
// 1000.
std::int16_t VALU(std::string_view q)
{
    if (q.empty())
        return 0;
    if (q[0] != '-' && !is_digit(q[0]))
        return 0;
    if (q.size() > 5)
        return 0;
    double r;
    if (!parse_real(q, r))
        return 0;
    if (r < -32767.0 || r > 32767.0)
        return 0;
    return static_cast<std::int16_t>(std::lround(r));
}

// A negative number wraps, so "-1" gives 65535; text above 32767 gives 0, as in VALU.
std::uint16_t VALUE(std::string_view q) { return static_cast<std::uint16_t>(VALU(q)); }

std::string HEXSTR(std::int16_t n)
{
    char buf[8];
    // The step through uint16_t stops sign extension: -1 prints as FFFF, not as eight digits.
    std::snprintf(buf, sizeof buf, "%04X", static_cast<unsigned>(static_cast<std::uint16_t>(n)));
    return buf;
}

std::int16_t RATIO(std::int32_t x1, std::int32_t x2)
{
    // Raising both values to at least 1 rules out a division by zero, and makes RATIO(0, 50) give
    // 2. The product needs 64 bits; the quotient is cut, so 1 of 3 gives 33.
    std::int64_t a = x1 < 1 ? 1 : x1;
    std::int64_t b = x2 < 1 ? 1 : x2;
    return static_cast<std::int16_t>(100 * a / b);
}

// Reads three runs of digits with one character of any kind between them: "12/25/99" gives 12, 25
// and 99, "12:05" gives 12, 5 and 0. Two separators in a row enclose an empty run, which counts as
// 0.
void PARSE3(std::string_view s, std::uint16_t& a, std::uint16_t& b, std::uint16_t& c)
{
    std::size_t pos = 0;
    std::uint16_t* out[3] = {&a, &b, &c};
    for (auto* v : out) {
        std::size_t start = pos;
        while (pos < s.size() && is_digit(s[pos]))
            ++pos;
        std::string_view run = s.substr(start, pos - start);
        *v = run.empty() ? 0 : static_cast<std::uint16_t>(VALU(run));
        if (s.size() > 0 && pos < s.size() - 1)
            ++pos;
    }
}

// From the lowest bit up: seconds / 2 (5 bits), minute (6), hour (5), day (5), month (4), years
// since 1980 (7). Nothing is masked, so a field out of range spills into the next. From 2044 on
// the top bit is set and the result is negative.
std::int32_t PACKTIME(const DATETIME& dt)
{
    std::uint32_t v = 0;
    v += static_cast<std::uint32_t>(dt.second / 2);
    v += static_cast<std::uint32_t>(dt.minute) << 5;
    v += static_cast<std::uint32_t>(dt.hour) << 11;
    v += static_cast<std::uint32_t>(dt.day) << 16;
    v += static_cast<std::uint32_t>(dt.month) << 21;
    v += static_cast<std::uint32_t>(dt.year - 1980) << 25;
    return static_cast<std::int32_t>(v);
}

DATETIME UNPACKTIME(std::int32_t t)
{
    // Unsigned, so that the shifts bring in zeros for negative words. Packing halved the seconds,
    // so 59 comes back as 58; a word of 0 gives month 0 and day 0.
    auto u = static_cast<std::uint32_t>(t);
    DATETIME dt;
    dt.second = static_cast<std::uint16_t>((u & 31u) * 2);
    dt.minute = static_cast<std::uint16_t>((u >> 5) & 63u);
    dt.hour = static_cast<std::uint16_t>((u >> 11) & 31u);
    dt.day = static_cast<std::uint16_t>((u >> 16) & 31u);
    dt.month = static_cast<std::uint16_t>((u >> 21) & 15u);
    dt.year = static_cast<std::uint16_t>(((u >> 25) & 127u) + 1980);
    return dt;
}

std::int32_t NOW()
{
    std::time_t t = clock_now();
    std::tm tm{};
    localtime_r(&t, &tm);
    DATETIME dt;
    dt.year = static_cast<std::uint16_t>(tm.tm_year + 1900);
    dt.month = static_cast<std::uint16_t>(tm.tm_mon + 1);
    dt.day = static_cast<std::uint16_t>(tm.tm_mday);
    dt.hour = static_cast<std::uint16_t>(tm.tm_hour);
    dt.minute = static_cast<std::uint16_t>(tm.tm_min);
    dt.second = static_cast<std::uint16_t>(tm.tm_sec > 59 ? 59 : tm.tm_sec);
    return PACKTIME(dt);
}

std::string TIMESTR(std::int32_t t)
{
    DATETIME dt = UNPACKTIME(t);
    int h = dt.hour;
    int shown = h == 0 ? 12 : (h > 12 ? h - 12 : h);
    std::string s = std::to_string(shown) + ":";
    if (dt.minute < 10)
        s += "0";
    s += std::to_string(dt.minute);
    s += h < 12 ? " am" : " pm";
    return s;
}

std::string DATESTR(std::int32_t t)
{
    DATETIME dt = UNPACKTIME(t);
    // 1999 gives 99 and 2005 gives 5; nothing is padded, so 7 March 2005 reads "3/7/5".
    int y = dt.year < 2000 ? dt.year - 1900 : dt.year - 2000;
    // Put together in place: listings show a date on every line.
    char buf[32];
    char* p = std::to_chars(buf, buf + 8, dt.month).ptr;
    *p++ = '/';
    p = std::to_chars(p, p + 8, dt.day).ptr;
    *p++ = '/';
    p = std::to_chars(p, p + 8, y).ptr;
    return std::string(buf, static_cast<std::size_t>(p - buf));
}

std::int32_t TIMEPART(std::int32_t t) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(t) & 0x0000FFFFu); }
std::int32_t DATEPART(std::int32_t t) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(t) & 0xFFFF0000u); }

std::int32_t TIMEVAL(std::string_view q)
{
    std::uint16_t h, m, unused;
    PARSE3(q, h, m, unused);
    bool pm = q.size() >= 2 && (q[q.size() - 2] == 'P' || q[q.size() - 2] == 'p');
    int hour;
    // The result is in minutes since midnight: "1:30 pm" gives 13 * 60 + 30 = 810. Hours outside 1
    // to 11 count as twelve, so "12:15 am" gives 15 and "12:15 pm" gives 735.
    if (h >= 1 && h <= 11)
        hour = h + (pm ? 12 : 0);
    else
        hour = pm ? 12 : 0;
    return hour * 60 + m;
}

// Two-digit years: the packed date cannot hold a year before 1980, so 80..99
// read as 19xx and 0..79 as 20xx (DATESTR writes 2000 on as year - 2000).
std::int32_t DATEVAL(std::string_view q)
{
    std::uint16_t mo, d, y;
    PARSE3(q, mo, d, y);
    int year = y;
    if (year < 100)
        year += year < 80 ? 2000 : 1900;
    DATETIME dt{static_cast<std::uint16_t>(year), mo, d, 0, 0, 0};
    return DATEPART(PACKTIME(dt));
}

// A birth year of two digits is read as the latest year not in the future.
std::uint8_t UAGE(std::string_view s)
{
    std::string_view yy = s.size() >= 2 ? s.substr(s.size() - 2) : s;
    int two = VALU(yy);
    std::time_t t = clock_now();
    std::tm tm{};
    localtime_r(&t, &tm);
    int now_year = tm.tm_year + 1900;
    // In 2024, 24 gives 2024 and age 0, while 25 would lie ahead and becomes 1925, age 99. Only
    // years are subtracted; the birthday plays no part.
    int born = 2000 + two;
    if (born > now_year)
        born = 1900 + two;
    return static_cast<std::uint8_t>(now_year - born);
}

std::string UPSTRING(std::string_view s)
{
    std::string r(s);
    for (char& c : r)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
    return r;
}

std::string LOWERSTR(std::string_view s)
{
    std::string r(s);
    for (char& c : r)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    return r;
}

bool MATCH(std::string_view s1, std::string_view s2)
{
    if (s1.size() != s2.size())
        return false;
    for (std::size_t i = 0; i < s1.size(); ++i) {
        char a = s1[i], b = s2[i];
        if (a >= 'a' && a <= 'z')
            a = static_cast<char>(a - 32);
        if (b >= 'a' && b <= 'z')
            b = static_cast<char>(b - 32);
        if (a != b)
            return false;
    }
    return true;
}

bool EXIST(std::string_view filename)
{
    std::string name = host_path(filename);
    if (name.empty())
        return false;
    if (name.find_first_of("*?") == std::string::npos) {
        struct stat st;
        return stat(name.c_str(), &st) == 0;
    }
    // Only * and ? are wildcards here; a literal "[" must not open a class.
    std::string pattern;
    for (char c : name) {
        if (c == '[')
            pattern += "[[]";
        else
            pattern += c;
    }
    glob_t g{};
    int rc = glob(pattern.c_str(), GLOB_NOESCAPE | GLOB_NOSORT, nullptr, &g);
    bool found = rc == 0 && g.gl_pathc > 0;
    globfree(&g);
    return found;
}

std::string PADRIGHT(std::string_view str, std::uint8_t size, char pad)
{
    // Text that is too long loses its end; shorter text is moved to the right edge, so "7" padded
    // to 3 with '0' gives "007".
    if (str.size() > size)
        return std::string(str.substr(0, size));
    std::string r(size, pad);
    r.replace(size - str.size(), str.size(), str);
    return r;
}

std::string RANDOMFILE()
{
    Lcg g{static_cast<std::uint32_t>(NOW())};
    std::string name;
    for (int i = 0; i < 8; ++i)
        name += static_cast<char>('1' + g.next(9));
    // Seeding again starts the sequence over: while NOW() has not moved on, the extension repeats
    // the first three digits.
    g.seed = static_cast<std::uint32_t>(NOW());
    name += '.';
    for (int i = 0; i < 3; ++i)
        name += static_cast<char>('1' + g.next(9));
    return name;
}

std::string log_line(std::string_view s, std::int32_t when)
{
    std::string line = "|08[|09" + DATESTR(when) + "|11-|09" + TIMESTR(when) + "|08] |03";
    line += s;
    line += "|07";
    return line;
}

std::string log_file_name(std::int32_t when)
{
    DATETIME dt = UNPACKTIME(when);
    char buf[32];
    // The day is not padded: 7 March 1999 gives "1999037.LOG". Year and month have fixed widths,
    // so names within a month stay distinct.
    std::snprintf(buf, sizeof buf, "%04u%02u%u.LOG", dt.year, dt.month, dt.day);
    return buf;
}

void WRITELOG(std::string_view s)
{
    // Before the configuration is read there is no log directory: the line is lost.
    if (CNF == nullptr)
        return;
    // Read once, so that the file name and the stamp in the line agree even around midnight.
    std::int32_t when = NOW();
    std::string path = host_path(CNF->SYSLOGDIR.view()) + log_file_name(when);
    std::string line = log_line(s, when) + "\n";
    // One write on an O_APPEND descriptor: lines from several nodes never interleave.
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    ssize_t r;
    do {
        r = ::write(fd, line.data(), line.size());
    } while (r < 0 && errno == EINTR);
    ::close(fd);
}

std::string STRIPSPACE(std::string_view s)
{
    std::string r;
    for (char c : s)
        if (c != ' ')
            r += c;
    return r;
}

// The point goes too: "my file.txt" becomes "myfiletxt". A name made only of removed characters
// comes back empty.
std::string VALIDFILENAME(std::string_view s)
{
    static constexpr std::string_view removed = "\"'()*+,./:;<=>\\|";
    std::string r;
    for (char c : STRIPSPACE(s))
        if (removed.find(c) == std::string_view::npos)
            r += c;
    return r;
}

std::string host_path(std::string_view p)
{
    std::string r(p);
    for (char& c : r)
        if (c == '\\')
            c = '/';
    return r;
}

bool is_bare_name(std::string_view name)
{
    // The length 3 is spelled out because the set contains a NUL, where a plain literal would be
    // cut.
    return !name.empty() && name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos &&
           name.find("..") == std::string_view::npos;
}
