/*
 * Finds the log of one day and node and prints it line by line, turning CP437 text and pipe colour
 * codes into what a terminal shows. cmd_log settles the arguments and the date first, then loads
 * the configuration, since the log directory comes from the chosen node's own record. Each line
 * then passes through log_line_for_terminal, which adds escapes only when standard output is a
 * terminal.
 */
#include "tools/corvcfg/log_view.h"

#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>

#include "core/cnfgrec.h"
#include "core/gensubs.h"
#include "core/recfile.h"
#include "core/records.h"
#include "platform/charset.h"
#include "tools/corvcfg/tool.h"

namespace fs = std::filesystem;

namespace {

// PC colour number -> ANSI colour digit.
constexpr int ansi_of_pc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Takes 01 to 15 only. For 00 or 16 and up it returns false, and the caller then prints the bar
// and digits as ordinary text.
bool colour_code(char a, char b, int& n)
{
    if (a < '0' || a > '9' || b < '0' || b > '9')
        return false;
    n = (a - '0') * 10 + (b - '0');
    return n >= 1 && n <= 15;
}

// DATE as YYYY-MM-DD or as the board writes it (M/D/YY); empty for today.
bool day_of(const std::string& text, std::int32_t& when)
{
    if (text.empty()) {
        when = NOW();
        return true;
    }
    unsigned y = 0, m = 0, d = 0;
    char tail = 0;
    // The trailing %c catches leftover text: "2024-02-01" converts three items, "2024-02-01x"
    // four, and so is refused.
    if (std::sscanf(text.c_str(), "%4u-%2u-%2u%c", &y, &m, &d, &tail) == 3) {
        if (y < 1980 || m < 1 || m > 12 || d < 1 || d > 31)
            return false;
        when = PACKTIME(DATETIME{static_cast<std::uint16_t>(y), static_cast<std::uint16_t>(m),
                                 static_cast<std::uint16_t>(d), 0, 0, 0});
        return true;
    }
    if (text.find('/') != std::string::npos) {
        when = DATEVAL(text);
        return when != 0;
    }
    return false;
}

}  // namespace

std::string log_line_for_terminal(std::string_view line, bool colour)
{
    std::string out, cp437;
    // Pending text is converted before an escape is appended, which keeps text and colours in
    // order and the escapes out of the conversion.
    auto flush = [&] {
        out += cp437_to_utf8(cp437);
        cp437.clear();
    };
    for (std::size_t i = 0; i < line.size(); ++i) {
        auto c = static_cast<unsigned char>(line[i]);
        int n;
        if (c == '|' && i + 2 < line.size() && colour_code(line[i + 1], line[i + 2], n)) {
            flush();
            if (colour)
                out += "\x1b[0;" + std::to_string(n >= 8 ? 90 + ansi_of_pc[n & 7] : 30 + ansi_of_pc[n & 7]) + "m";
            i += 2;
        } else if (c < 32 || c == 127) {
            cp437 += '?';
        } else {
            cp437 += static_cast<char>(c);
        }
    }
    flush();
    if (colour)
        out += "\x1b[0m";
    return out;
}

int cmd_log(const std::vector<std::string>& args)
{
    std::string date;
    int node = 1;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--node" && i + 1 < args.size()) {
            // Takes the value and steps past it. A "--node" with nothing after it matches neither
            // this branch nor the date branch and ends in the usage text.
            std::string n = args[++i];
            if (n.size() != 1 || n[0] < '1' || n[0] > '0' + MAXNODES)
                return fail("--node takes a node number, 1 to " + std::to_string(MAXNODES));
            node = n[0] - '0';
        } else if (date.empty() && args[i].rfind("--", 0) != 0) {
            date = args[i];
        } else {
            usage();
            return 2;
        }
    }
    std::int32_t when = 0;
    if (!day_of(date, when))
        return fail("'" + date + "' is no date: write it as YYYY-MM-DD (or M/D/YY)");
    std::string err;
    if (!load_config(err))
        return fail(err);
    // Each node writes its log where its own config.dat says.
    CONFIGREC c = *CNF;
    // Node 1 uses the configuration load_config has just read; higher nodes replace the copy with
    // their own.
    if (node > 1) {
        std::string path = (fs::path(board_dir) / "nodes" / std::to_string(node) / "config.dat").string();
        if (!read_config_file(path, c))
            return fail("node " + std::to_string(node) + " is not set up (no " + path + ")");
    }
    std::string path = host_path(c.SYSLOGDIR.view()) + log_file_name(when);
    std::string text;
    if (!read_whole_file(path, text))
        return fail("no log for " + DATESTR(when) + " (" + path + ")");
    const bool colour = isatty(STDOUT_FILENO);
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t nl = text.find('\n', pos);
        std::string_view line = std::string_view(text).substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        pos = nl == std::string::npos ? text.size() : nl + 1;
        // Left in place, the carriage return would show as "?" at the end of the line.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        std::string shown = log_line_for_terminal(line, colour) + "\n";
        std::fwrite(shown.data(), 1, shown.size(), stdout);
    }
    return 0;
}
