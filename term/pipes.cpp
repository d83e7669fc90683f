/*
 * Turns text with embedded bar codes into terminal output. The scanners (expand for messages and
 * prompts, show_display for display files, each_code for templates) find the codes, send the plain
 * text between them in order and mostly hand the two characters to run_code, which looks them up
 * in a fixed table and then among codes other modules have registered. A bit mask says which
 * scanner knows which code. Including a file leads back into expand, so a shared stack of open
 * paths ends the recursion. Registration has to come before a text that uses the code is shown.
 */
#include "term/pipes.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/gensubs.h"
#include "core/recfile.h"
#include "core/vars.h"
#include "platform/console.h"
#include "term/input.h"
#include "term/output.h"

namespace {

using Set = std::uint8_t;
constexpr Set FULL = pipeset::Full;
constexpr Set SECOND = pipeset::Second;
constexpr Set FILE_ = pipeset::File;
constexpr Set HDR = pipeset::Header;
// With every bit set, the mask test in run_code passes for any code that belongs to at least one
// set. Templates use it, since they choose their codes by name instead.
constexpr Set ANY_SET = FULL | SECOND | FILE_ | HDR;

// What run_code and the handlers know about the text being shown: set is tested against a code's
// mask, and from decides whether codes that reach past the text may act.
struct Ctx {
    Set set;
    TextFrom from;
    std::string_view title;  // header.ans only
};

// Files being included right now, to stop a file that includes itself.
std::vector<std::string> include_stack;
// Limits chains of different files, which the search for a repeated path would not catch.
constexpr std::size_t max_include_depth = 16;

const USERREC& user() { return user_record(); }

void num(long n) { OUTSTR(std::to_string(n)); }

// A code supplied by another module. The string that value returns goes out with OUTSTR and is not
// scanned for codes again.
struct RegisteredCode {
    char a, b;
    Set sets;
    std::string (*value)();
};
// Searched only after the fixed table, so a pair that the table already holds is never looked up
// here. Each pair occurs once, because register_pipe_code overwrites an existing entry.
std::vector<RegisteredCode> registered;

// Declared early because the two call each other: expand meets the include code, and include_file
// shows its lines through expand.
void include_file(std::string_view name12, bool from_netdir);

void hit_a_key()
{
    std::string_view prompt = MYSTR ? MYSTR->HITAKEY.view() : std::string_view("Press a key");
    PIPEOUT(prompt);
    read_key();  // a special key is taken whole
    MOVETO(CONCOL(), CONROW());
    // The prompt is wiped by its visible length, as codes in it take no columns: "|15Key" gives 3,
    // so three backspaces, three spaces over the letters, and three backspaces to return to where
    // the prompt began.
    std::size_t n = static_cast<std::size_t>(VISIBLELENGTH(prompt));
    con_write(std::string(n, '\b'));
    con_write(std::string(n, ' '));
    con_write(std::string(n, '\b'));
}

// One row of the fixed table. The handlers capture nothing, so each converts to a plain function
// pointer; whatever a handler needs beyond global state must come through Ctx.
struct Code {
    char a, b;
    std::uint8_t sets;
    void (*run)(const Ctx&);
};

// Codes in the order of the code table. Colours |01..|15 are handled apart.
const Code codes[] = {
    {'B', 'D', FULL | SECOND | FILE_ | HDR, [](const Ctx&) { OUTSTR("7/27/99 2:44 pm"); }},
    {'C', 'N', FULL | SECOND | FILE_ | HDR, [](const Ctx&) { OUTSTR("64"); }},
    {'V', 'R', FULL | SECOND | FILE_ | HDR, [](const Ctx&) { OUTSTR("65"); }},
    {'E', 'C', FULL | SECOND, [](const Ctx& c) { if (c.from == TextFrom::Board) OUTRAW("\x1b"); }},
    {'U', 'N', FULL | SECOND | FILE_, [](const Ctx&) { num(UNUM); }},
    {'U', 'H', FULL | SECOND | FILE_ | HDR, [](const Ctx&) { OUTSTR(user().HANDLE.view()); }},
    {'H', 'A', HDR, [](const Ctx&) { OUTSTR(user().HANDLE.view()); }},
    {'R', 'N', FULL | SECOND | FILE_, [](const Ctx&) { OUTSTR(user().REALNAME.view()); }},
    {'A', 'G', FULL | SECOND | FILE_, [](const Ctx&) { num(UAGE(user().AGE.view())); }},
    {'S', 'X', FULL | SECOND | FILE_, [](const Ctx&) { if (user().GENDER) OUTSTR(std::string(1, user().GENDER)); }},
    {'N', 'C', FULL | SECOND | FILE_, [](const Ctx&) { num(user().NUMCALLS); }},
    {'P', 'S', FULL | SECOND | FILE_, [](const Ctx&) { num(user().POSTS); }},
    {'U', 'P', FULL | SECOND | FILE_, [](const Ctx&) { num(user().UPLOADS); }},
    {'D', 'N', FULL | SECOND | FILE_, [](const Ctx&) { num(user().DOWNLOADS); }},
    {'L', 'V', FULL | SECOND | FILE_, [](const Ctx&) { num(user().LVL); }},
    {'A', 'F', FULL | SECOND | FILE_, [](const Ctx&) { OUTSTR(user().ACCESSFLAGS.view()); }},
    {'F', 'P', FULL | SECOND | FILE_, [](const Ctx&) { num(user().FILEPTS); }},
    {'N', 'O', FULL | SECOND | FILE_, [](const Ctx&) { OUTSTR(user().USERNOTE.view()); }},
    {'U', 'K', FULL | SECOND | FILE_, [](const Ctx&) { num(user().UPK); }},
    {'D', 'K', FULL | SECOND | FILE_, [](const Ctx&) { num(user().DOWNK); }},
    {'T', 'B', FULL | SECOND | FILE_, [](const Ctx&) { num(user().TIMEBANK); }},
    {'U', 'R', FULL | SECOND | FILE_, [](const Ctx&) { num(user().UP_DOWN_RATIO); }},
    {'D', 'R', FULL | SECOND | FILE_, [](const Ctx&) { num(user().UP_DOWN_K_RATIO); }},
    {'P', 'C', FULL | SECOND | FILE_, [](const Ctx&) { num(user().PCR); }},
    {'T', 'L', FULL | SECOND | FILE_ | HDR, [](const Ctx&) { num(user().TIMELEFT); }},
    {'S', 'Y', FULL | SECOND | FILE_ | HDR, [](const Ctx&) { if (CNF) OUTSTR(CNF->FULLSYSNAME.view()); }},
    {'N', '#', FULL, [](const Ctx&) { num(NODE); }},
    {'B', 'E', FULL | SECOND | FILE_ | HDR, [](const Ctx&) { OUTSTR("\x07"); }},
    {'C', 'L', FULL | SECOND | FILE_ | HDR, [](const Ctx&) { CLS(); }},
    {'B', 'A', FULL | SECOND | FILE_, [](const Ctx&) { num(BAUDRATE); }},
    {'D', 'A', FULL | SECOND | FILE_ | HDR, [](const Ctx&) { OUTSTR(DATESTR(NOW())); }},
    {'T', 'I', FULL | SECOND | FILE_ | HDR, [](const Ctx&) { OUTSTR(TIMESTR(NOW())); }},
    {'R', 'E', FULL | SECOND | FILE_ | HDR, [](const Ctx&) { SETCOLOR(user().REGULARCOLOR); }},
    {'P', 'R', FULL | SECOND | FILE_ | HDR, [](const Ctx&) { SETCOLOR(user().PROMPTCOLOR); }},
    {'I', 'N', FULL | SECOND | FILE_ | HDR, [](const Ctx&) { SETCOLOR(user().INPUTCOLOR); }},
    {'B', 'X', FULL | SECOND | FILE_ | HDR, [](const Ctx&) { SETCOLOR(user().BOXCOLOR); }},
    {'S', 'T', FULL | SECOND | FILE_ | HDR, [](const Ctx&) { SETCOLOR(user().STATCOLOR); }},
    {'C', 'M', FULL | SECOND | FILE_ | HDR, [](const Ctx&) { SETCOLOR(user().CMDCOLOR); }},
    {'M', 'S', FULL | SECOND | FILE_ | HDR, [](const Ctx&) { SETCOLOR(user().MISCCOLOR); }},
    {'I', 'S', FULL | SECOND | FILE_ | HDR, [](const Ctx&) { SETCOLOR(user().INSIDECOLOR); }},
    {'C', 'C', FULL | SECOND | FILE_, [](const Ctx&) { num(CURCONF); }},
    {'C', 'R', FULL | SECOND | FILE_ | HDR, [](const Ctx&) { OUTLN(""); }},
    {'H', 'K', FILE_, [](const Ctx&) { hit_a_key(); }},
    {'H', 'D', HDR, [](const Ctx& c) { PIPEOUT(c.title); }},
};

// Raises ASCII letters only; other bytes, those above 127 included, pass unchanged whatever the
// locale.
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// Accepts exactly 01 to 15. For "12" the result is 1 * 10 + 2 = 12; "00" and "16" also write
// colour but return false, so callers may use colour only after a true result.
bool colour_pair(char a, char b, int& colour)
{
    if (a < '0' || a > '9' || b < '0' || b > '9')
        return false;
    colour = (a - '0') * 10 + (b - '0');
    return colour >= 1 && colour <= 15;
}

// Carries out the code a,b (already upper case) in the given set. Codes that
// need more of the text (includes, |@@, |~) are handled by the callers.
void run_code(char a, char b, const Ctx& ctx)
{
    int colour;
    // Colours are tried before the tables and without a look at the set, so they work in every
    // kind of text.
    if (colour_pair(a, b, colour)) {
        SETCOLOR(colour);
        return;
    }
    // The pause takes its second character as a digit: |~3 passes 3000 to CONDELAY, and a
    // character that is no digit passes 0. In a caller's text the code is consumed without
    // waiting.
    if (a == '~') {
        if (ctx.from == TextFrom::Board)
            CONDELAY((b >= '0' && b <= '9' ? b - '0' : 0) * 1000);
        return;
    }
    for (const Code& c : codes) {
        if (c.a == a && c.b == b) {
            // A pair found here ends the search even when its mask excludes the current set, so it
            // shows nothing and a registered code of the same name is not tried.
            if (c.sets & ctx.set)
                c.run(ctx);
            return;
        }
    }
    for (const RegisteredCode& c : registered) {
        if (c.a == a && c.b == b) {
            if (c.sets & ctx.set)
                OUTSTR(c.value());
            return;
        }
    }
}

// Is the pipe code at text[i] one that only changes the colour?
bool is_colour_code(char a, char b)
{
    int colour;
    if (colour_pair(a, b, colour))
        return true;
    // These must match the table rows that call SETCOLOR. show_display relies on the list to tell
    // which codes leave the cursor where it is after an inserted line end.
    static constexpr const char* names[] = {"RE", "PR", "IN", "BX", "ST", "CM", "MS", "IS"};
    for (const char* n : names)
        if (n[0] == a && n[1] == b)
            return true;
    return false;
}

// Scans with two positions: i is where reading has got to, and run is where the text not yet sent
// begins. Before a code acts, flush sends the text from run up to it, so colours and values land
// in the right place; afterwards run moves past the code.
void expand(std::string_view t, Set set, TextFrom from)
{
    Ctx ctx{set, from, {}};
    std::size_t i = 0, run = 0;
    auto flush = [&](std::size_t end) {
        if (end <= run)
            return;
        std::string_view part = t.substr(run, end - run);
        if (from == TextFrom::Board) {
            OUTSTR(part);
            return;
        }
        // A raw ESC in a caller's text would start a sequence of his own on
        // the reader's terminal, as |EC would, and a form feed clears the
        // reader's screen: both show as nothing, like the codes that reach
        // past the text.
        for (std::size_t at; !part.empty(); part.remove_prefix(std::min(at + 1, part.size()))) {
            // Sends the text up to the next ESC or form feed and drops only that byte: "ab", ESC,
            // "[2J" goes out as "ab" and then "[2J" as harmless letters. With neither byte left,
            // substr takes the whole rest and the loop ends.
            at = part.find_first_of("\x1b\x0c");
            OUTSTR(part.substr(0, at));
            if (at == std::string_view::npos)
                break;
        }
    };
    while (i < t.size()) {
        char c = t[i];
        if (c == '`') {
            flush(i);
            char k = i + 1 < t.size() ? t[i + 1] : '\0';
            i += 2;
            // Digits give colours 0 to 9 and capital A to F give 10 to 15, so C is 10 + 2 = 12.
            // After any other character the pair is still consumed, but the colour stays.
            if (k >= '0' && k <= '9')
                SETCOLOR(k - '0');
            else if (k >= 'A' && k <= 'F')
                SETCOLOR(10 + (k - 'A'));
            // A backtick as the last character leaves i one past the end; the limit keeps run
            // within the text.
            run = std::min(i, t.size());
            continue;
        }
        if (c != '|') {
            ++i;
            continue;
        }
        flush(i);
        // A code needs two characters after its bar. In "ab|x" the bar is at 2 and 2 + 2 reaches
        // the size of 4, so "|x" is dropped.
        if (i + 2 >= t.size()) {  // a bar at the end consumes what is left
            i = t.size();
            run = i;
            break;
        }
        char a = upper(t[i + 1]), b = upper(t[i + 2]);
        i += 3;
        if ((a == '%' && b == '%') || (a == '#' && b == '#')) {
            // The file name is a fixed field of 12 characters, or what is left of the text. It is
            // consumed for a caller's text too, so that the name does not show up when the include
            // is refused.
            std::string_view name = t.substr(i, 12);
            i += name.size();
            if (from == TextFrom::Board)
                include_file(name, a == '%');
        } else if (a == '@' && b == '@' && set == FULL) {
            i = std::min(i + 16, t.size());
        } else {
            run_code(a, b, ctx);
        }
        run = i;
    }
    flush(t.size());
}

// Shows a file from one of two configured directories in the middle of the current text. Only
// board text gets here, and the lines are shown as board text again, so an included file may
// include others.
void include_file(std::string_view name12, bool from_netdir)
{
    std::string_view name = name12;
    // The name comes from a fixed field, so shorter names are padded with spaces that are not part
    // of the file's name.
    while (!name.empty() && name.back() == ' ')
        name.remove_suffix(1);
    std::string path;
    // The path stays empty without a configuration or when is_bare_name refuses the name; both
    // then end in the same message as a file that cannot be read.
    if (CNF && is_bare_name(name))
        path = host_path(from_netdir ? CNF->NETDIR.view() : CNF->MENUDIR.view()) + LOWERSTR(name);
    std::string data;
    if (path.empty() || !read_whole_file(path, data)) {
        OUTLN("<include file not found>");
        return;
    }
    // A file that includes itself (or a chain too deep) stops here quietly.
    if (include_stack.size() >= max_include_depth ||
        std::find(include_stack.begin(), include_stack.end(), path) != include_stack.end())
        return;
    // Pushed before the first line is shown, since any line may lead back here. The views below
    // point into data, which lives until this call returns.
    include_stack.push_back(path);
    std::string_view text = until_eof_mark(data);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t nl = text.find('\n', start);
        std::size_t end = nl == std::string_view::npos ? text.size() : nl;
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // The two kinds differ in more than directory: a NETDIR file uses the second code set and
        // keeps its line ends, while the lines of a MENUDIR file use the full set and run on with
        // no line end between them.
        if (from_netdir)
            PIPEOUT2LN(line);
        else
            PIPEOUT(line);
        // For a last line without a newline this gives size + 1, which ends the loop.
        start = end + 1;
    }
    // Taken off again so that the same file can be included a second time later; only nested
    // repeats are stopped.
    include_stack.pop_back();
}

// A colour sequence ESC [ digits/semicolons m at data[i]: its length, or 0.
std::size_t sgr_length(std::string_view d, std::size_t i)
{
    // Example: ESC[1;34m has four parameter characters, so j stops at i + 6 on the "m" and the
    // length is 7. Sequences with another final letter, such as cursor moves, give 0.
    if (i + 2 >= d.size() || d[i] != 27 || d[i + 1] != '[')
        return 0;
    std::size_t j = i + 2;
    while (j < d.size() && ((d[j] >= '0' && d[j] <= '9') || d[j] == ';'))
        ++j;
    return (j < d.size() && d[j] == 'm') ? j - i + 1 : 0;
}

// Shows display-file text byte by byte. With the column-80 rule a line end is
// written whenever the cursor reaches column 80; the file's own line end
// right after such a break (colour changes may come between) then takes the
// inserted one's place, so screens drawn 79 or 80 columns wide are not
// double-spaced.
void show_display(std::string_view d, Set set, bool column_rule, std::string_view title)
{
    Ctx ctx{set, TextFrom::Board, title};
    bool just_broke = false;
    std::size_t i = 0;
    while (i < d.size()) {
        char c = d[i];
        // While this flag is set, the loop looks for the file's own line end. Colour changes are
        // carried out and leave the flag set, a line end is swallowed and clears it, and anything
        // else clears it and is then handled as usual below.
        if (just_broke) {
            if (c == '\r') {
                // CR and LF count as one line end and are swallowed together; a CR alone is
                // swallowed by itself.
                i += (i + 1 < d.size() && d[i + 1] == '\n') ? 2 : 1;
                just_broke = false;
                continue;
            }
            if (c == '\n') {
                ++i;
                just_broke = false;
                continue;
            }
            if (std::size_t n = sgr_length(d, i)) {
                for (std::size_t k = 0; k < n; ++k)
                    out_byte(static_cast<std::uint8_t>(d[i + k]));
                i += n;
                continue;
            }
            if (c == '|' && i + 2 < d.size() && is_colour_code(upper(d[i + 1]), upper(d[i + 2]))) {
                run_code(upper(d[i + 1]), upper(d[i + 2]), ctx);
                i += 3;
                continue;
            }
            just_broke = false;
        }
        if (c == '|') {
            // Characters missing at the end of the data read as zero, and the code then does
            // nothing. Stepping i past the end is harmless, as the loop tests it first.
            char a = i + 1 < d.size() ? upper(d[i + 1]) : '\0';
            char b = i + 2 < d.size() ? upper(d[i + 2]) : '\0';
            i += 3;
            // Handled here because it needs the byte after the code, which run_code never sees.
            // With the title "|15News", |RP- sends "----": one dash for each visible character.
            if (set == HDR && a == 'R' && b == 'P') {
                if (i < d.size()) {
                    std::string rep(static_cast<std::size_t>(VISIBLELENGTH(title)), d[i]);
                    OUTSTR(rep);
                    ++i;
                }
            } else if (a && b) {
                run_code(a, b, ctx);
            }
        } else if (static_cast<std::uint8_t>(c) >= 32 && !ansi_sequence_pending()) {
            // Text: every byte of it moves the cursor one column, so it goes
            // out in one piece up to where the column rule looks next (the
            // byte written in column 79; one byte from column 80, which
            // wraps).
            std::size_t limit = d.size() - i;
            // With the cursor in column 70 the limit is 80 - 70 = 10 bytes, which brings it
            // exactly to column 80, where the check at the end of the loop writes the line end.
            if (column_rule)
                limit = std::min<std::size_t>(limit, CONCOL() < 80 ? static_cast<std::size_t>(80 - CONCOL()) : 1);
            std::size_t n = 1;
            while (n < limit && static_cast<std::uint8_t>(d[i + n]) >= 32 && d[i + n] != '|')
                ++n;
            OUTSTR(d.substr(i, n));
            i += n;
        } else {
            // Control bytes, and bytes inside an unfinished ANSI sequence, go singly, because they
            // do not move the cursor one column each as text does.
            out_byte(static_cast<std::uint8_t>(c));
            ++i;
        }
        if (column_rule && CONCOL() == 80) {
            con_newline();
            just_broke = true;
        }
    }
}

// ---- templates ----

// The characters of the code whose bar is at t[i]: two, fewer at the end.
std::string_view code_at(std::string_view t, std::size_t i) { return t.substr(i + 1, 2); }

// Only the template's characters are raised, so a and b must be given in upper case. A code cut
// short by the end of the text matches nothing.
bool code_is(std::string_view pair, char a, char b)
{
    return pair.size() == 2 && upper(pair[0]) == a && upper(pair[1]) == b;
}

// Calls fn(bar position, code characters) for each code of the template, in
// order; everything between codes is text.
template <class F>
void each_code(std::string_view t, F&& fn)
{
    // The search resumes after the code's characters, so a bar inside a code does not start
    // another: "|A|B" holds the one code "A|" followed by the text "B".
    for (std::size_t i = t.find('|'); i != std::string_view::npos; i = t.find('|', i)) {
        std::string_view pair = code_at(t, i);
        fn(i, pair);
        i += 1 + pair.size();
    }
}

// Looks for the code in a list of names separated by spaces. "~" is compared by its first
// character alone, since the second is the length of the pause; other names must match in both.
bool general_code_applies(std::string_view general, std::string_view pair)
{
    if (pair.empty())
        return false;
    for (std::size_t at = 0; at < general.size();) {
        std::size_t end = general.find(' ', at);
        if (end == std::string_view::npos)
            end = general.size();
        std::string_view name = general.substr(at, end - at);
        if (name == "~" ? pair[0] == '~' : name.size() == 2 && code_is(pair, name[0], name[1]))
            return true;
        at = end + 1;
    }
    return false;
}

// Text and Line send the value as it stands, so bars in it are shown and not expanded. Only Text
// looks at width, and only the Pipe kinds look at from.
void send_value(const TemplateCode& c)
{
    switch (c.how) {
    case SendWith::Text: PADOUT(c.value, c.width); break;
    case SendWith::Line: OUTLN(c.value); break;
    case SendWith::Pipe: PIPEOUT(c.value, c.from); break;
    case SendWith::PipeLine: PIPEOUTLN(c.value, c.from); break;
    case SendWith::Pipe2: PIPEOUT2(c.value, c.from); break;
    case SendWith::Pipe2Line: PIPEOUT2LN(c.value, c.from); break;
    }
}

}  // namespace

// For each code the caller's own list is tried first, then the permitted general codes, then the
// rule for unknown ones. Text between codes goes out unscanned.
void expand_template(std::string_view t, std::span<const TemplateCode> codes, const TemplateRules& rules)
{
    const Ctx ctx{ANY_SET, TextFrom::Board, {}};
    std::size_t text_from = 0;
    each_code(t, [&](std::size_t bar, std::string_view pair) {
        if (bar > text_from)
            OUTSTR(t.substr(text_from, bar - text_from));
        // Moved past the code before it is handled, because the return below leaves only the
        // lambda, and the next code must find this position already right.
        text_from = bar + 1 + pair.size();
        for (const TemplateCode& c : codes) {
            if (code_is(pair, c.a, c.b)) {
                send_value(c);
                return;
            }
        }
        if (general_code_applies(rules.general, pair))
            run_code(upper(pair[0]), pair.size() > 1 ? upper(pair[1]) : '\0', ctx);
        else if (rules.unknown == UnknownCode::ShowLetters)
            OUTSTR(pair);
    });
    if (text_from < t.size())
        OUTSTR(t.substr(text_from));
}

// The pieces are views into t, so the template's text must outlive them. "a|NXb|NXc" cut at NX
// gives "a", "b" and "c"; other codes stay in the pieces for expand_template.
std::vector<std::string_view> split_template(std::string_view t, char a, char b)
{
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    each_code(t, [&](std::size_t bar, std::string_view pair) {
        if (code_is(pair, a, b)) {
            pieces.push_back(t.substr(start, bar - start));
            // A match means that both characters are present, so the code is always three long. A
            // template that ends in the code gets an empty last piece.
            start = bar + 3;
        }
    });
    pieces.push_back(t.substr(start));
    return pieces;
}

// Scans exactly as split_template does, so a count of n goes with n + 1 pieces.
int template_code_count(std::string_view t, char a, char b)
{
    int n = 0;
    each_code(t, [&](std::size_t, std::string_view pair) { n += code_is(pair, a, b) ? 1 : 0; });
    return n;
}

std::string read_template(const std::string& path)
{
    std::string data;
    if (!read_whole_file(path, data))
        return {};
    // Copied into a string of its own, because the view points into data, which ends with this
    // function.
    return std::string(until_eof_mark(data));
}

// A second registration of a pair replaces the first, mask included. The function is kept rather
// than its result, so the value is worked out each time the code is shown.
void register_pipe_code(char a, char b, std::uint8_t sets, std::string (*value)())
{
    for (RegisteredCode& c : registered) {
        if (c.a == a && c.b == b) {
            c = {a, b, sets, value};
            return;
        }
    }
    registered.push_back({a, b, sets, value});
}

// Returns a view into the data given, which must stay alive while the result is used. Without the
// mark the whole data is returned.
std::string_view until_eof_mark(std::string_view data)
{
    std::size_t z = data.find('\x1a');
    return z == std::string_view::npos ? data : data.substr(0, z);
}

void PIPEOUT(std::string_view text, TextFrom from) { expand(text, FULL, from); }

void PIPEOUTLN(std::string_view text, TextFrom from)
{
    PIPEOUT(text, from);
    OUTLN("");
}

// Among the codes of the fixed table, this set lacks only |N#, and it does not have the |@@ skip
// either.
void PIPEOUT2(std::string_view text, TextFrom from) { expand(text, SECOND, from); }

void PIPEOUT2LN(std::string_view text, TextFrom from)
{
    PIPEOUT2(text, from);
    OUTLN("");
}

void show_colours_only(std::string_view text)
{
    std::string plain;
    // The collected text has to go out before a colour is set, or it would appear in the new
    // colour.
    auto flush = [&] {
        OUTSTR(plain);
        plain.clear();
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Unsigned, so that bytes of 128 and above do not turn negative and count as control bytes
        // below 32.
        auto c = static_cast<unsigned char>(text[i]);
        int colour;
        // When the pair is no colour, only the bar is added as text; the characters after it go
        // through the loop themselves, so a control byte there still becomes "?".
        if (c == '|' && i + 2 < text.size() && colour_pair(text[i + 1], text[i + 2], colour)) {
            flush();
            SETCOLOR(colour);
            i += 2;
        } else if (c < 32 || c == 127) {
            plain += '?';  // never a control of the terminal
        } else {
            plain += static_cast<char>(c);
        }
    }
    flush();
}

void SHOWFILE(std::string_view path)
{
    std::string p = host_path(path);
    std::size_t slash = p.rfind('/');
    // Only the part after the last slash is lowered, as directories keep their case; without a
    // slash the whole path is the name.
    std::size_t from = slash == std::string::npos ? 0 : slash + 1;
    p = p.substr(0, from) + LOWERSTR(p.substr(from));
    std::string data;
    if (!read_whole_file(p, data))
        return;
    show_display_text(data);
}

void show_display_text(std::string_view data) { show_display(until_eof_mark(data), FILE_, true, {}); }

void HEADER(std::string_view title)
{
    // Without emulation the title is sent as it stands on one line: no clearing, no frame and no
    // expansion of codes.
    if (EMULATION == Emulation::None) {
        OUTLN(title);
        return;
    }
    if (CNF) {
        std::string path = host_path(CNF->MENUDIR.view()) + "header.ans";
        std::string data;
        // Once header.ans exists the built-in frame is not used, even if reading the file fails.
        // The column rule is off here, so no line ends are added to the file's drawing.
        if (EXIST(path)) {
            if (read_whole_file(path, data))
                show_display(until_eof_mark(data), HDR, false, title);
            return;
        }
    }
    CLS();
    // Distances for the cursor-forward moves that widen the frame with the title: a title of 4
    // characters gives 6, 8, 10 and 16.
    const std::string L2 = std::to_string(title.size() + 2), L4 = std::to_string(title.size() + 4),
                      L6 = std::to_string(title.size() + 6), L12 = std::to_string(title.size() + 12);
    OUTSTR("\x1b[40m\x1b[2J\x1b[2;1H\x1b[22C\x1b[0;34m\xdc\x1b[" + L6 + "C\xdc\x1b[3;1H\x1b[17C\xdc  \xdc\x1b[s");
    OUTSTR("\x1b[u\x1b[1;44m\xdc\x1b[46m\xdf\x1b[44m\xdc\x1b[37;40m\xdd\x1b[" + L2 +
           "C\xde\x1b[34;44m\xdc\x1b[46m\xdf\x1b[44m\xdc\x1b[0;34m\xdc  \xdc");
    OUTSTR("\x1b[4;1H\x1b[15C\xdc\x1b[1;44m\xdc\x1b[46m\xdf\x1b[44m\xdc\xdc\x1b[46m\xdf\x1b[36m\xdc\xdf\xdc"
           "\x1b[37;40m\xdd ");
    PIPEOUT(title);
    // The cursor is saved before the move of 28 columns, and the next string starts by restoring
    // it, so the drawing goes on right after the title.
    OUTSTR(" \xde\x1b[s\x1b[28C");
    OUTSTR("\x1b[u\x1b[36;46m\xdc\xdf\xdc\x1b[34m\xdf\x1b[44m\xdc\xdc\x1b[46m\xdf\x1b[44m\xdc\x1b[0;34m\xdc"
           "\x1b[5;1H\x1b[14C\xdf\x1b[1;44m\xdf\x1b[40m\x1b[s");
    OUTSTR("\x1b[u\x1b[46m\xdc\x1b[36m\xdf\xdc\xdc\xdf\x1b[34m\xdc\x1b[44m\xdf\x1b[46m\xdc\x1b[37;40m\xdd\x1b[" + L2 +
           "C\xde\x1b[34;46m\xdc\x1b[44m\xdf\x1b[40m\x1b[s");
    OUTSTR("\x1b[u\x1b[46m\xdc\x1b[36m\xdf\xdc\xdc\xdf\x1b[34m\xdc\x1b[44m\xdf\x1b[0;34m\xdf\x1b[6;1H\x1b[16C\xdf"
           "\x1b[1;44m\xdf\x1b[46m\xdc\xdc\x1b[40m\x1b[s");
    OUTSTR("\x1b[u\x1b[44m\xdf\x1b[0;34m\xdf \xdf\x1b[" + L4 + "C\xdf \xdf\x1b[1;44m\xdf\x1b[46m\xdc\xdc\x1b[44m\xdf"
           "\x1b[0;34m\xdf\x1b[7;1H\x1b[18C\xdf\xdf");
    OUTSTR("\x1b[" + L12 + "C\xdf\xdf\r\r");
    // Resets the attributes, so that the frame's colours do not carry over into what is printed
    // next.
    OUTSTR("\x1b[0;0m");
}

// Counts the columns a text takes by giving each bar code zero, even one that prints a value:
// "|15Hi|07" gives 2. Backtick pairs are counted as two characters.
int VISIBLELENGTH(std::string_view text)
{
    int n = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == '|') {
            i += 3;
        } else {
            ++n;
            ++i;
        }
    }
    return n;
}

// Pads by the text's length in bytes. A text longer than width is sent whole, not cut.
void PADOUT(std::string_view text, int width)
{
    OUTSTR(text);
    int len = static_cast<int>(text.size());
    if (len < width)
        OUTSTR(std::string(static_cast<std::size_t>(width - len), ' '));
}

// Cuts at 80 characters, not at width: a text of 30 with a width of 20 comes back with all 30. A
// width above 80 counts as 80, so the result is never longer than that.
std::string PADTEXT(std::string_view text, int width)
{
    std::string r(text.substr(0, 80));
    if (width > 80)
        width = 80;
    while (static_cast<int>(r.size()) < width)
        r += ' ';
    return r;
}
