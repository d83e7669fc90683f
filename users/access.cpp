// Access conditions. The text is rewritten in place: every atom becomes a mark
// ("^" true, "%" false), then bracket groups are reduced innermost first. The
// order of those rewrites is what gives the language its precedence ("|" binds
// tighter than AND) and its treatment of spaces, so it is kept step for step
// rather than replaced by a parser that would read some conditions differently.
#include "users/access.h"

#include <ctime>
#include <string>

#include "core/gensubs.h"
#include "core/vars.h"

namespace {

constexpr char TRUE_MARK = '^';
constexpr char FALSE_MARK = '%';
// Conditions live in counted strings of at most 255 characters.
constexpr std::size_t MAX_CONDITION = 255;

bool is_letter(char c) { return c >= 'A' && c <= 'Z'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_mark(char c) { return c == TRUE_MARK || c == FALSE_MARK; }

// These letters take exactly the one character after them; all others take
// a run of digits.
bool takes_one_char(char letter)
{
    switch (letter) {
    case 'C': case 'F': case 'G': case 'R': case 'V': case 'W':
        return true;
    default:
        return false;
    }
}

std::tm local_clock()
{
    std::time_t t = clock_now();
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

// The mark an atom turns into. A letter without a test of its own (C, R, V and
// the letters missing from the table) is false whether or not it carries "!":
// a board that writes such a letter has made a mistake, and a mistake must not
// open a menu or an area to everybody, which "!" on an always-false test
// would do. It still takes its argument, so the rest of the text reads the same.
char atom_mark(char letter, std::string_view arg, bool negated, const USERREC& user, int unum)
{
    const int n = VALU(arg);
    bool met;
    switch (letter) {
    case 'A': met = UAGE(user.AGE.view()) >= n; break;
    case 'B': met = BAUDRATE >= n || LOCALLOGIN; break;
    case 'F': met = !arg.empty() && user.ACCESSFLAGS.view().find(arg[0]) != std::string_view::npos; break;
    case 'G': met = !arg.empty() && arg[0] == user.GENDER; break;
    case 'H': met = local_clock().tm_hour == n; break;
    case 'N': met = n < unum; break;
    case 'P': met = user.FILEPTS >= n; break;
    case 'S': met = user.LVL >= n; break;
    case 'U': met = unum == n; break;
    case 'W': met = local_clock().tm_wday == n; break;
    case 'X': met = user.XLVL >= n; break;
    default: return FALSE_MARK;
    }
    return met != negated ? TRUE_MARK : FALSE_MARK;
}

// Every atom is replaced by its mark. A letter in the last position has no
// argument to read and stays behind as an ignored character.
void replace_atoms(std::string& s, const USERREC& user, int unum)
{
    std::size_t i = 0;
    while (i < s.size()) {
        if (!is_letter(s[i]) || i + 1 >= s.size()) {
            ++i;
            continue;
        }
        const char letter = s[i];
        const bool negated = i > 0 && s[i - 1] == '!';
        const std::size_t start = negated ? i - 1 : i;
        std::size_t end = i + 1;
        if (takes_one_char(letter)) {
            end = i + 2;  // the letter is not last, so its character exists
        } else {
            while (end < s.size() && is_digit(s[end]))
                ++end;
        }
        const std::string_view arg = std::string_view(s).substr(i + 1, end - (i + 1));
        const char mark = atom_mark(letter, arg, negated, user, unum);
        s.replace(start, end - start, 1, mark);
        i = start + 1;
    }
}

// While `pair` occurs, delete the character at `which` (0 or 1) of it.
void reduce_pairs(std::string& s, std::string_view pair, std::size_t which)
{
    for (std::size_t p = s.find(pair); p != std::string::npos; p = s.find(pair, p > 0 ? p - 1 : 0))
        s.erase(p + which, 1);
}

// One group's text without its brackets: ORs first, then AND.
void reduce_group(std::string& g)
{
    for (std::size_t p = g.find('|'); p != std::string::npos; p = g.find('|')) {
        const bool joins = p > 0 && p + 1 < g.size() && is_mark(g[p - 1]) && is_mark(g[p + 1]);
        if (joins) {
            const char m = g[p - 1] == TRUE_MARK || g[p + 1] == TRUE_MARK ? TRUE_MARK : FALSE_MARK;
            g.replace(p - 1, 3, 1, m);
        } else {
            g.erase(p, 1);
        }
    }
    reduce_pairs(g, "%%", 0);
    reduce_pairs(g, "^^", 0);
    reduce_pairs(g, "%^", 1);
    reduce_pairs(g, "^%", 0);
}

// Groups are reduced innermost first until no "(" is left. The innermost group
// is closed by the first ")" that follows some "("; a ")" with no "(" before
// it can close nothing and stays as an ignored character. A "(" never closed
// opens a group that runs to the end. Each turn removes at least one "(", so
// any text comes to an end.
void reduce_groups(std::string& s)
{
    for (std::size_t first_open = s.find('('); first_open != std::string::npos; first_open = s.find('(')) {
        const std::size_t close = s.find(')', first_open);
        const std::size_t open = close == std::string::npos ? s.rfind('(') : s.rfind('(', close);
        const std::size_t inner_end = close == std::string::npos ? s.size() : close;
        std::string g = s.substr(open + 1, inner_end - open - 1);
        reduce_group(g);
        const std::size_t outer_end = close == std::string::npos ? s.size() : close + 1;
        s.replace(open, outer_end - open, g);
    }
}

}  // namespace

bool EVALCONDITION(std::string_view condition, const USERREC& user, int unum)
{
    std::string s = UPSTRING(condition.substr(0, MAX_CONDITION));
    replace_atoms(s, user, unum);
    s = "(" + s + ")";
    std::erase(s, '&');
    reduce_pairs(s, "^^", 0);
    reduce_groups(s);
    return s.find(FALSE_MARK) == std::string::npos;
}

bool CHECKACCESS(std::string_view condition) { return EVALCONDITION(condition, user_record(), UNUM); }
