// Reading a readable source: TOML, with the board tool's own file:line
// messages.
#pragma once

#include <string>
#include <string_view>

#include <toml++/toml.h>

// "file:line: " for a fault at src.
std::string where(const std::string& file, const toml::source_region& src);

// Parses text (the contents of filename) into out. False with a
// "file:line: reason" line in err when it is not a TOML document.
bool parse_source(const std::string& filename, std::string_view text, toml::table& out, std::string& err);
