// The readable source of a language: one TOML file per STRINGREC.
#pragma once

#include <string>
#include <string_view>

#include "core/records.h"

// Name of named field n (0-based, below NAMED_STRINGS).
const char* string_field_name(std::size_t n);

// Parses a language source into rec. False with "file:line: reason" lines in
// err on any fault (unknown name, missing name, text too long or not in code
// page 437); rec is then not to be used.
bool compile_strings(const std::string& filename, std::string_view text, STRINGREC& rec, std::string& err);

// The source text of rec; compile_strings of it gives rec back.
std::string dump_strings(const STRINGREC& rec, std::string_view language);

// A TOML basic string of CP437 text (quotes included).
std::string toml_quote_cp437(std::string_view cp437);
