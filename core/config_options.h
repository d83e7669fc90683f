// Settings of our own that the configuration record has no field for. They
// live as words in RESERVED (offset 84, 80 characters), which the node never
// used and the outside configuration editor leaves alone: every other field
// already means something to the board or to that editor, and the record's
// size is a file format. A setting is on when its word stands in RESERVED
// (case ignored, words separated by blanks); anything else found there is
// kept as it is.
#pragma once

#include <string>
#include <string_view>

#include "core/cnfgrec.h"

// A setting: the name the board tool shows and sets it under, and the word
// that stands for it in RESERVED.
struct ConfigOption {
    const char* field;
    std::string_view word;
};

// CALLINFO.BBS carries the caller's login password only when this is on.
inline constexpr ConfigOption CALLINFO_PASSWORD_OPTION = {"CALLINFOPASSWORD", "callinfo-password"};
inline constexpr ConfigOption CONFIG_OPTIONS[] = {CALLINFO_PASSWORD_OPTION};

namespace config_options_detail {

inline bool same_word(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// Calls fn(word) for every blank-separated word of text; stops early when fn
// returns true, and says whether it did.
template <class F>
bool each_word(std::string_view text, F&& fn)
{
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
            ++i;
        std::size_t start = i;
        while (i < text.size() && text[i] != ' ' && text[i] != '\t')
            ++i;
        if (i > start && fn(text.substr(start, i - start)))
            return true;
    }
    return false;
}

}  // namespace config_options_detail

inline bool config_option(const CONFIGREC& c, const ConfigOption& o)
{
    return config_options_detail::each_word(
        c.RESERVED.view(), [&](std::string_view w) { return config_options_detail::same_word(w, o.word); });
}

// Turns the setting on or off, keeping the other words of RESERVED. False
// (and c unchanged) when the words would not fit its 80 characters.
inline bool set_config_option(CONFIGREC& c, const ConfigOption& o, bool on)
{
    std::string words;
    config_options_detail::each_word(c.RESERVED.view(), [&](std::string_view w) {
        if (!config_options_detail::same_word(w, o.word))
            words += (words.empty() ? "" : " ") + std::string(w);
        return false;
    });
    if (on)
        words += (words.empty() ? "" : " ") + std::string(o.word);
    if (words.size() > c.RESERVED.capacity())
        return false;
    c.RESERVED = words;
    return true;
}

// The CALLINFO.BBS password line may carry the password.
inline bool callinfo_password_allowed(const CONFIGREC& c) { return config_option(c, CALLINFO_PASSWORD_OPTION); }
