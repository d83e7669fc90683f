// General routines shared by every program of the board: numbers and text,
// the packed date-time and its texts, small string helpers, temporary names
// and the day's node log.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

struct DATETIME {
    std::uint16_t year;  // full year, e.g. 1999
    std::uint16_t month;
    std::uint16_t day;
    std::uint16_t hour;
    std::uint16_t minute;
    std::uint16_t second;
};

std::string STRR(std::int16_t n);
std::string STRLONG(std::int32_t n);
std::string STREAL(double r);
std::int16_t VALU(std::string_view q);
std::uint16_t VALUE(std::string_view q);
std::string HEXSTR(std::int16_t n);
std::int16_t RATIO(std::int32_t x1, std::int32_t x2);
void PARSE3(std::string_view s, std::uint16_t& a, std::uint16_t& b, std::uint16_t& c);

std::int32_t PACKTIME(const DATETIME& dt);
DATETIME UNPACKTIME(std::int32_t t);
std::int32_t NOW();
std::string TIMESTR(std::int32_t t);
std::string DATESTR(std::int32_t t);
std::int32_t TIMEPART(std::int32_t t);
std::int32_t DATEPART(std::int32_t t);
std::int32_t TIMEVAL(std::string_view q);
std::int32_t DATEVAL(std::string_view q);
std::uint8_t UAGE(std::string_view s);

std::string UPSTRING(std::string_view s);
std::string LOWERSTR(std::string_view s);
bool MATCH(std::string_view s1, std::string_view s2);
bool EXIST(std::string_view filename);
std::string PADRIGHT(std::string_view str, std::uint8_t size, char pad);
std::string RANDOMFILE();
void WRITELOG(std::string_view s);
std::string STRIPSPACE(std::string_view s);
std::string VALIDFILENAME(std::string_view s);

// The log line as WRITELOG stores it (without the line feed), for a given time.
std::string log_line(std::string_view s, std::int32_t when);
// The day's log file name for a given time, without the directory.
std::string log_file_name(std::int32_t when);

// A name that a caller, a menu or a record gave and that becomes part of a
// path (a menu, a screen, an include, a users list, an upload): it must name
// something inside the directory it is put in. Not empty, no "/" or "\"
// (stored paths use both), no "..", no NUL.
bool is_bare_name(std::string_view name);

// Stored paths may have been written with "\" by older tools; the host wants "/".
std::string host_path(std::string_view p);

// The wall clock every routine reads. Tests may pin it; 0 returns to the real clock.
std::time_t clock_now();
void pin_clock(std::time_t t);
