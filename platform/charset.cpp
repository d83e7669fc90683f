/*
 * Converts text between CP437 bytes and UTF-8 and chooses which of the two a terminal gets. Two
 * fixed glyph tables drive both directions: outgoing bytes index them directly, while incoming
 * code points go through a hash map built from them. Whole-string conversions work one character
 * at a time on top of the single-character helpers. Plain ASCII bypasses the tables when read in,
 * so control codes survive.
 */
#include "platform/charset.h"

#include <cstdlib>
#include <cctype>
#include <cstring>
#include <strings.h>
#include <unordered_map>

namespace {

const char32_t low_glyphs[32] = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};

// Position is meaning here: byte b sits at index b - 128, so 0xDB (219) is entry 91, 0x2588.
// Moving an entry changes both directions.
const char32_t high[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

const std::unordered_map<char32_t, std::uint8_t>& reverse_map()
{
    // Built on the first call and kept for the life of the process; later calls only look things
    // up.
    static const auto map = [] {
        std::unordered_map<char32_t, std::uint8_t> m;
        // Starts at 1 because code point 0 is ASCII and never reaches this map.
        for (int b = 1; b < 32; ++b)
            m.emplace(low_glyphs[b], static_cast<std::uint8_t>(b));
        m.emplace(0x2302, 127);
        // emplace keeps the first value stored for a key, so the exact glyphs go in before the
        // look-alikes and cannot be displaced by them.
        for (int b = 0; b < 128; ++b)
            m.emplace(high[b], static_cast<std::uint8_t>(128 + b));
        // Look-alikes a modern keyboard or editor produces for CP437 glyphs.
        m.emplace(0x03B2, 0xE1);  // Greek beta for sharp s
        m.emplace(0x2211, 0xE4);  // n-ary sum for Sigma
        m.emplace(0x00B5, 0xE6);
        m.emplace(0x2126, 0xEA);  // ohm sign for Omega
        m.emplace(0x2208, 0xEE);  // element-of for epsilon
        m.emplace(0x00F8, 0xED);  // o with stroke for phi
        m.emplace(0x2205, 0xED);
        return m;
    }();
    return map;
}

}  // namespace

char32_t cp437_to_unicode(std::uint8_t b)
{
    if (b < 32)
        return low_glyphs[b];
    if (b == 127)
        return 0x2302;
    if (b < 128)
        return b;
    return high[b - 128];
}

bool unicode_to_cp437(char32_t cp, std::uint8_t& out)
{
    // ASCII maps to itself, control codes included. Bytes 1 to 31 and 127 can therefore come from
    // two code points: both 0x01 and 0x263A give byte 1.
    if (cp < 128) {
        out = static_cast<std::uint8_t>(cp);
        return true;
    }
    const auto& m = reverse_map();
    auto it = m.find(cp);
    if (it == m.end())
        return false;
    out = it->second;
    return true;
}

// The lead byte's high bits tell the length and each later byte carries six bits: 0x2588 becomes
// E2 96 88.
void append_utf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string cp437_to_utf8(std::string_view s, bool glyphs)
{
    std::string out;
    // Only a starting guess, as one glyph may need three bytes; the string grows if required.
    out.reserve(s.size() + s.size() / 2);
    for (char ch : s) {
        auto b = static_cast<std::uint8_t>(ch);
        if (b < 128 && (!glyphs || (b >= 32 && b < 127)))
            out += ch;
        else
            append_utf8(out, cp437_to_unicode(b));
    }
    return out;
}

// The caller must pass i < s.size(), since the first byte is read unchecked. cp is meaningful only
// when the result is positive; a failure can leave it partly built.
int decode_utf8(std::string_view s, std::size_t i, char32_t& cp)
{
    auto b0 = static_cast<std::uint8_t>(s[i]);
    int len;
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    } else if ((b0 & 0xE0) == 0xC0) {
        len = 2;
        cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3;
        cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4;
        cp = b0 & 0x07;
    } else {
        // A continuation byte (0x80 to 0xBF) or 0xF8 and above cannot start a sequence.
        return -1;
    }
    for (int k = 1; k < len; ++k) {
        // Tested before the read, so 0 means that every byte present so far was well formed and
        // the text simply ended.
        if (i + static_cast<std::size_t>(k) >= s.size())
            return 0;
        auto b = static_cast<std::uint8_t>(s[i + static_cast<std::size_t>(k)]);
        if ((b & 0xC0) != 0x80)
            return -1;
        // For E2 96 88, cp goes 0x02, 0x96, 0x2588.
        cp = (cp << 6) | (b & 0x3F);
    }
    return len;
}

// out is cleared first, so s must not view it. After a failure out holds the text converted before
// the offending character; bad is written only then.
bool utf8_to_cp437(std::string_view s, std::string& out, bool drop, std::size_t* bad)
{
    out.clear();
    std::size_t i = 0;
    while (i < s.size()) {
        char32_t cp = 0;
        int len = decode_utf8(s, i, cp);
        std::uint8_t b;
        // A sequence cut off at the end (0) counts as an error like an invalid one. The order
        // matters: cp is looked up only after a successful decode.
        if (len <= 0 || !unicode_to_cp437(cp, b)) {
            if (!drop) {
                if (bad)
                    *bad = i;
                return false;
            }
            // Malformed input advances one byte, so C3 41 loses C3 but keeps the A; a valid
            // character without a CP437 byte is skipped whole.
            i += len <= 0 ? 1 : static_cast<std::size_t>(len);
            continue;
        }
        out += static_cast<char>(b);
        i += static_cast<std::size_t>(len);
    }
    return true;
}

bool terminal_wants_utf8()
{
    // An empty or unrecognised value falls through to the locale.
    if (const char* e = std::getenv("CORVANTIS_CHARSET"); e && *e) {
        if (strcasecmp(e, "cp437") == 0)
            return false;
        if (strcasecmp(e, "utf8") == 0 || strcasecmp(e, "utf-8") == 0)
            return true;
    }
    const char* names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
    for (const char* n : names) {
        const char* v = std::getenv(n);
        // The first non-empty variable decides alone: LC_ALL=C gives false even when LANG names
        // UTF-8.
        if (v && *v) {
            std::string s(v);
            for (char& c : s)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            return s.find("utf-8") != std::string::npos || s.find("utf8") != std::string::npos;
        }
    }
    return false;
}
