#include "tools/corvcfg/toml_source.h"

namespace {

// The first line (1-based) that begins, after blanks, with a byte past plain
// ASCII outside a multi-line string; 0 when there is none. Such a line is
// never valid (a key is plain ASCII unless quoted), and the TOML library
// reaches undefined behaviour on it, so the tool refuses it before parsing.
unsigned first_line_starting_past_ascii(std::string_view text)
{
    bool in_basic = false, in_literal = false;  // inside """ or '''
    unsigned line = 1;
    bool at_start = true;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\n') {
            ++line;
            at_start = true;
            continue;
        }
        if (at_start && (c == ' ' || c == '\t' || c == '\r'))
            continue;
        if (at_start && static_cast<unsigned char>(c) >= 0x80 && !in_basic && !in_literal)
            return line;
        at_start = false;
        if (text.compare(i, 3, "\"\"\"") == 0 && !in_literal) {
            in_basic = !in_basic;
            i += 2;
        } else if (text.compare(i, 3, "'''") == 0 && !in_basic) {
            in_literal = !in_literal;
            i += 2;
        } else if (c == '\\' && in_basic) {
            ++i;  // an escaped quote does not end the string
        }
    }
    return 0;
}

}  // namespace

std::string where(const std::string& file, const toml::source_region& src)
{
    return file + ":" + std::to_string(src.begin.line) + ": ";
}

bool parse_source(const std::string& filename, std::string_view text, toml::table& out, std::string& err)
{
    if (unsigned line = first_line_starting_past_ascii(text)) {
        err += filename + ":" + std::to_string(line) +
               ": a line begins with a character that is not plain ASCII; names are plain ASCII, and texts "
               "go in quotes\n";
        return false;
    }
    try {
        out = toml::parse(text, std::string_view(filename));
    } catch (const toml::parse_error& e) {
        err += where(filename, e.source()) + std::string(e.description()) + "\n";
        return false;
    }
    return true;
}
