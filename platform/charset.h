// Code page 437, the board's character set, and its UTF-8 form for modern
// terminals and readable source files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The Unicode code point a CP437 byte shows as. Bytes 1..31 and 127 map to
// their PC glyphs; 0 maps to 0.
char32_t cp437_to_unicode(std::uint8_t b);
// The CP437 byte of a code point; false when the code point has none.
bool unicode_to_cp437(char32_t cp, std::uint8_t& out);

// Appends the UTF-8 form of one code point.
void append_utf8(std::string& out, char32_t cp);

// CP437 text to UTF-8. Control bytes (below 32, and 127) pass through
// unchanged unless glyphs is set.
std::string cp437_to_utf8(std::string_view s, bool glyphs = false);
// UTF-8 text to CP437. Characters without a CP437 byte fail the conversion
// (bad holds the first offending character's offset) unless drop is set, in
// which case they are left out.
bool utf8_to_cp437(std::string_view s, std::string& out, bool drop = false, std::size_t* bad = nullptr);

// Decodes one UTF-8 sequence starting at s[i]; returns its length, or 0 when
// the bytes there are incomplete (need more), or -1 when they are invalid.
int decode_utf8(std::string_view s, std::size_t i, char32_t& cp);

// Whether the caller's terminal takes UTF-8: CORVANTIS_CHARSET=utf8 or cp437
// decides; otherwise the locale (LC_ALL, LC_CTYPE, LANG) names UTF-8.
bool terminal_wants_utf8();
