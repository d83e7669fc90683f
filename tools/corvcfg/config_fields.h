// The fields of config.dat by name, for showing and setting them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/cnfgrec.h"

// Option: a setting of our own kept as a word in RESERVED (core/config_options.h),
// shown and set as true or false.
enum class FieldKind { Byte, Bool, Int16, UInt16, Str, Option };

struct ConfigField {
    const char* name;
    std::size_t offset;  // of element 0
    FieldKind kind;
    std::size_t size;    // bytes of one element
    std::size_t cap;     // capacity of a counted string
    int count;           // 1, or the elements of an array (shown 1-based)
    bool directory;      // must end with "/"
    bool secret;         // a password: shown masked unless asked for
};

const std::vector<ConfigField>& config_fields();

// Finds "NAME" or "NAME[i]" (case-insensitive); index is 1-based, 0 when the
// name carries none. Null (with a reason in err) when there is no such field
// or the index is out of range.
const ConfigField* find_config_field(std::string_view wanted, int& index, std::string& err);

// The value as readable text (UTF-8).
std::string config_value_text(const CONFIGREC& c, const ConfigField& f, int index);
// A counted-string field's stored bytes (CP437).
std::string config_string_bytes(const CONFIGREC& c, const ConfigField& f, int index);
// Sets one element from readable text. False, with a reason in err, when the
// value does not fit the field; the record is then unchanged.
bool set_config_value(CONFIGREC& c, const ConfigField& f, int index, std::string_view value, std::string& err);
