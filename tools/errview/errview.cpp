// errview: what an exit code or run-time error number means.
//
// Stands alone (links nothing of the board). Its output is CP437; on a UTF-8
// terminal the one line-drawing byte it uses is sent as its UTF-8 form.

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <strings.h>

namespace {

// One row of a table. lookup scans from the top, so the order of rows is free, but of two with the
// same number the first would answer.
struct Entry {
    int number;
    const char* text;
};

constexpr Entry runtime_errors[] = {
    {1, "Invalid function number"},
    {2, "File not found"},
    {3, "Path not found"},
    {4, "Too many open files"},
    {5, "File access denied"},
    {6, "Invalid file handle"},
    {12, "Invalid file access code"},
    {15, "Invalid drive number"},
    {16, "Cannot remove current directory"},
    {17, "Cannot rename across drives"},
    {18, "No more files"},
    {100, "Disk read error"},
    {101, "Disk write error"},
    {102, "File not assigned"},
    {103, "File not open"},
    {104, "File not open for input"},
    {105, "File not open for output"},
    {106, "Invalid numeric format"},
    {150, "Disk is write-protected"},
    {151, "Bad drive request struct length"},
    {152, "Drive not ready"},
    {154, "CRC error in data"},
    {156, "Disk seek error"},
    {157, "Unknown media type"},
    {158, "Sector Not Found"},
    {159, "Printer out of paper"},
    {160, "Device write fault"},
    {161, "Device read fault"},
    {162, "Hardware failure"},
    {200, "Division by zero"},
    {201, "Range check error"},
    {202, "Stack overflow error"},
    {203, "Heap overflow error"},
    {204, "Invalid pointer operation"},
    {205, "Floating point overflow"},
    {206, "Floating point underflow"},
    {207, "Invalid floating point operation"},
    {208, "Overlay manager not installed"},
    {209, "Overlay file read error"},
    {210, "Object not initialized"},
    {211, "Call to abstract method"},
    {212, "Stream registration error"},
    {213, "Collection index out of range"},
    {214, "Collection overflow error"},
    {215, "Arithmetic overflow error"},
    {216, "General Protection fault"},
};

// A number can stand in both tables: 200 is "Division by zero" above and "ALT+F1" here. main looks
// in both and prints both answers.
constexpr Entry exit_codes[] = {
    {31, "Door.Bat"},  {32, "Term.Bat"},  {200, "ALT+F1"}, {201, "ALT+F2"}, {202, "ALT+F3"},
    {203, "ALT+F4"},   {204, "ALT+F5"},   {205, "ALT+F6"}, {206, "ALT+F7"}, {207, "ALT+F8"},
    {208, "ALT+F9"},   {209, "ALT+F10"},  {255, "Exit To Dos"},
};

// Taking the array by reference lets N come from the table itself, so rows can be added without a
// count to keep in step.
template <std::size_t N>
const char* lookup(const Entry (&table)[N], int n)
{
    for (const Entry& e : table)
        if (e.number == n)
            return e.text;
    return "--";
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The number as the viewer reads it: a leading minus or digit, at most five
// characters, a decimal real within +-32766.99999999999, rounded. Anything
// else is 0.
int convert(std::string_view q)
{
    // Neither table has a 0, so refused input shows "--" on both lines, as an unknown number does.
    // The empty test must come before q[0] is read.
    if (q.empty() || (q[0] != '-' && !is_digit(q[0])) || q.size() > 5)
        return 0;
    std::size_t i = q[0] == '-' ? 1 : 0;
    std::size_t start = i;
    while (i < q.size() && is_digit(q[i]))
        ++i;
    if (i == start)
        return 0;
    if (i < q.size() && q[i] == '.') {
        std::size_t frac = ++i;
        while (i < q.size() && is_digit(q[i]))
            ++i;
        // A point needs a digit after it: "5." is refused, "1.5" passes.
        if (i == frac)
            return 0;
    }
    // An exponent is accepted, so "2e2" is read as 200.
    if (i < q.size() && (q[i] == 'e' || q[i] == 'E')) {
        ++i;
        if (i < q.size() && (q[i] == '+' || q[i] == '-'))
            ++i;
        std::size_t exp = i;
        while (i < q.size() && is_digit(q[i]))
            ++i;
        if (i == exp)
            return 0;
    }
    if (i != q.size())
        return 0;
    // strtod needs a terminated string, which a string_view does not promise, hence the copy.
    double r = std::strtod(std::string(q).c_str(), nullptr);
    // Five characters can still hold a huge value through the exponent: 9e9 and 1e999 both become
    // 0.
    if (r < -32766.99999999999 || r > 32766.99999999999)
        return 0;
    // lround takes halves away from zero, so 1.5 becomes 2 and is looked up as "File not found".
    return static_cast<int>(std::lround(r));
}

bool wants_utf8()
{
    // A non-empty CORVANTIS_CHARSET decides alone, even for redirected output; a value other than
    // these two spellings means CP437.
    if (const char* e = std::getenv("CORVANTIS_CHARSET"); e && *e)
        return strcasecmp(e, "utf8") == 0 || strcasecmp(e, "utf-8") == 0;
    if (!isatty(STDOUT_FILENO))
        return false;
    // The usual precedence of the locale variables: the first non-empty one settles it, so
    // LC_ALL=C beats a UTF-8 LANG.
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* v = std::getenv(name);
        if (v && *v)
            return strcasestr(v, "utf-8") || strcasestr(v, "utf8");
    }
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string_view arg = argc > 1 ? argv[1] : "";
    int n = convert(arg);

    std::string out;
    // Sent to a terminal alone, so redirected output holds no control sequence.
    if (isatty(STDOUT_FILENO))
        out += "\x1b[H\x1b[2J";
    out += "\n";
    out += "Corvantis:PRO v1.00 On-Line Error Results (c) 2026\n";
    // One column either way but three bytes or one, so the rule is 159 or 53 bytes long.
    const char* rule = wants_utf8() ? "\xe2\x94\x80" : "\xc4";
    for (int i = 0; i < 53; ++i)
        out += rule;
    out += "\n";
    out += "         Code: ";
    // Shown as typed, not as the number convert made of it.
    out += arg;
    out += "\n";
    out += "Runtime Error: ";
    out += lookup(runtime_errors, n);
    out += "\n";
    out += "    Exit Code: ";
    out += lookup(exit_codes, n);
    out += "\n";
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}
