/*
 * Checks the text, number, date, file-name and log helpers against fixed expected values, so a
 * change in rounding, padding or wording fails a test. Most tests walk a table of inputs and
 * outputs. Date checks build a packed 32-bit time first and pass it through the formatting and
 * parsing calls, some of them in both directions. Tests that depend on the current time pin the
 * clock for their own scope, and those that touch files work in a temporary directory.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "core/cnfgrec.h"
#include "core/gensubs.h"
#include "core/vars.h"
#include "core/recfile.h"
#include "tests/unit/temp_dir.h"
#include "tests/unit/local_time.h"

namespace {

std::int32_t packed(int y, int mo, int d, int h, int mi, int s = 0)
{
    return PACKTIME(DATETIME{static_cast<std::uint16_t>(y), static_cast<std::uint16_t>(mo),
                             static_cast<std::uint16_t>(d), static_cast<std::uint16_t>(h),
                             static_cast<std::uint16_t>(mi), static_cast<std::uint16_t>(s)});
}

// Holds the clock at a given time for one scope. The destructor passes 0 even when an ASSERT
// leaves the test early, so the pinned time does not carry into later tests. It must be a named
// local: an unnamed temporary would end at its own semicolon.
struct ClockPin {
    explicit ClockPin(std::time_t t) { pin_clock(t); }
    ~ClockPin() { pin_clock(0); }
};

}  // namespace

TEST(Gensubs, Valu)
{
    // Halves round away from zero (12.5 gives 13, -2.5 gives -3). Text that is not wholly a
    // number, down to one stray space, gives 0, and so does 40000, which is beyond the 16-bit
    // signed range.
    struct Case {
        const char* text;
        int want;
    } cases[] = {
        {"", 0},        {"-5", -5},       {"32767", 32767}, {"40000", 0}, {"123456", 0}, {"+5", 0},
        {" 5", 0},      {"7x", 0},        {"12a", 0},       {"12.6", 13}, {"12.5", 13},  {"-2.5", -3},
        {"0031", 31},   {"-", 0},         {"1e3", 1000},    {"5 ", 0},    {"-32767", 0}, {"1.", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VALU(c.text), c.want) << "VALU(\"" << c.text << "\")";
}

TEST(Gensubs, Parse3)
{
    struct Case {
        const char* text;
        int a, b, c;
    } cases[] = {
        {"7/27/99", 7, 27, 99}, {"10:30 pm", 10, 30, 0}, {"1/2", 1, 2, 0}, {"", 0, 0, 0},
        {"12/25/1980", 12, 25, 1980}, {"a1", 0, 1, 0}, {"999999/1/1", 0, 1, 1},
    };
    for (const auto& c : cases) {
        // Left uninitialised on purpose of the check: PARSE3 has to write all three, even for
        // empty text, where each must come back 0.
        std::uint16_t a, b, x;
        PARSE3(c.text, a, b, x);
        EXPECT_EQ(a, c.a) << c.text;
        EXPECT_EQ(b, c.b) << c.text;
        EXPECT_EQ(x, c.c) << c.text;
    }
}

TEST(Gensubs, PackedTimeLayout)
{
    // 27 July 1999 14:44:31 -> seconds/2 = 15
    std::int32_t t = packed(1999, 7, 27, 14, 44, 31);
    // Unsigned, so that shifting down to the year bits cannot drag a sign bit along. The year is
    // stored as an offset from 1980, so 1999 reads as 19.
    auto u = static_cast<std::uint32_t>(t);
    EXPECT_EQ(u & 31u, 15u);
    EXPECT_EQ((u >> 5) & 63u, 44u);
    EXPECT_EQ((u >> 11) & 31u, 14u);
    EXPECT_EQ((u >> 16) & 31u, 27u);
    EXPECT_EQ((u >> 21) & 15u, 7u);
    EXPECT_EQ(u >> 25, 19u);
    EXPECT_EQ(TIMEPART(t), static_cast<std::int32_t>(u & 0xFFFF));
    EXPECT_EQ(DATEPART(t), static_cast<std::int32_t>(u & 0xFFFF0000u));
    // Packed times compare as plain integers because the larger units sit in the higher bits. The
    // values are signed, so this order holds only up to 2043: from 2044 they are negative.
    EXPECT_LT(packed(1999, 7, 27, 14, 44), packed(1999, 7, 27, 14, 45));
    EXPECT_LT(packed(1999, 12, 31, 23, 59), packed(2000, 1, 1, 0, 0));
    // Years from 2044 set the top bit; the text forms still read them right.
    EXPECT_EQ(DATESTR(packed(2050, 3, 4, 0, 0)), "3/4/50");
}

TEST(Gensubs, TimeAndDateTexts)
{
    struct Case {
        int h, m;
        const char* text;
        int minutes;
    } times[] = {
        {0, 0, "12:00 am", 0}, {12, 0, "12:00 pm", 720}, {23, 59, "11:59 pm", 1439},
        {14, 44, "2:44 pm", 884}, {0, 5, "12:05 am", 5}, {18, 0, "6:00 pm", 1080},
    };
    for (const auto& c : times) {
        std::string s = TIMESTR(packed(2000, 1, 1, c.h, c.m));
        EXPECT_EQ(s, c.text);
        EXPECT_EQ(TIMEVAL(s), c.minutes) << s;
    }
    EXPECT_EQ(TIMEVAL("12:15 am"), 15);
    EXPECT_EQ(TIMEVAL("12:15 pm"), 735);
    EXPECT_EQ(TIMEVAL(""), 0);

    EXPECT_EQ(DATESTR(packed(2000, 1, 1, 0, 0)), "1/1/0");
    EXPECT_EQ(DATESTR(packed(1999, 7, 27, 0, 0)), "7/27/99");
    EXPECT_EQ(DATESTR(packed(2010, 12, 1, 0, 0)), "12/1/10");
    EXPECT_EQ(DATESTR(packed(2000, 1, 5, 0, 0)), "1/5/0");
}

TEST(Gensubs, Dateval)
{
    // Two-digit years split at 80: 80 reads as 1980, while 79 in the loop below reads as 2079.
    EXPECT_EQ(DATEVAL("12/25/80"), DATEPART(packed(1980, 12, 25, 0, 0)));
    EXPECT_EQ(DATEVAL("7/27/99"), DATEPART(packed(1999, 7, 27, 0, 0)));
    EXPECT_EQ(DATEVAL("12/25/1990"), DATEPART(packed(1990, 12, 25, 0, 0)));
    // What DATESTR writes from 2000 on reads back as the same date.
    for (int y : {2000, 2010, 2026, 2079}) {
        std::int32_t d = DATEPART(packed(y, 3, 9, 0, 0));
        EXPECT_EQ(DATEVAL(DATESTR(d)), d) << y;
    }
    // Text without numbers reads as month 0, day 0 and year 0, and year 0 means 2000.
    EXPECT_EQ(DATEVAL("garbage"), DATEPART(packed(2000, 0, 0, 0, 0)));
}

TEST(Gensubs, Uage)
{
    // Ages depend on today's date, so it is fixed at 16 December 2026. The birthday of 07/27/70
    // has then passed, giving 2026 - 1970 = 56.
    ClockPin pin(local_time(2026, 12, 16, 12, 0));
    EXPECT_EQ(UAGE("07/27/70"), 56);
    EXPECT_EQ(UAGE("01/01/99"), 27);
    EXPECT_EQ(UAGE("05/05/05"), 21);  // 2005, not 1905
    EXPECT_EQ(UAGE("05/05/27"), 99);  // 2027 lies ahead: 1927
}

TEST(Gensubs, StringHelpers)
{
    // The fill goes on the left, and text longer than the width keeps its first characters.
    EXPECT_EQ(PADRIGHT("5", 2, '0'), "05");
    EXPECT_EQ(PADRIGHT("abc", 2, ' '), "ab");
    EXPECT_EQ(PADRIGHT("", 3, '*'), "***");
    EXPECT_TRUE(MATCH("Sysop", "SYSOP"));
    EXPECT_FALSE(MATCH("Sysop", "Sysop "));
    // These two characters differ by the same single bit as a letter's two cases, so folding by
    // masking that bit would wrongly match them.
    EXPECT_FALSE(MATCH("a{", "A["));  // only letters fold
    EXPECT_EQ(UPSTRING("abZ\x82"), "ABZ\x82");
    EXPECT_EQ(LOWERSTR("ABz\x90"), "abz\x90");
    EXPECT_EQ(VALIDFILENAME("My Area.1"), "MyArea1");
    EXPECT_EQ(VALIDFILENAME("a..b"), "ab");
    EXPECT_EQ(VALIDFILENAME("\"'()*+,./:;<=>\\|x-_?[]"), "x-_?[]");
    EXPECT_EQ(STRIPSPACE(" a b "), "ab");
    EXPECT_EQ(HEXSTR(255), "00FF");
    EXPECT_EQ(HEXSTR(-1), "FFFF");
    // A zero total gives 100 instead of dividing by zero.
    EXPECT_EQ(RATIO(0, 0), 100);
    EXPECT_EQ(RATIO(1, 3), 33);
    EXPECT_EQ(STREAL(2.5), "3");
    EXPECT_EQ(STRR(-12), "-12");
}

TEST(Gensubs, BareNames)
{
    struct Case {
        std::string name;
        bool bare;
    };
    // The last entry passes its length explicitly, since a plain literal would stop at the NUL and
    // test just "a".
    const Case cases[] = {
        {"main", true},          {"news.txt", true},        {"a.b.c", true},      {"-x", true},
        {"", false},             {"..", false},             {"../users.lst", false}, {"a..b", false},
        {"/etc/passwd", false},  {"menus/main", false},    {"..\\x", false},     {"sub\\main", false},
        {std::string("a\0b", 3), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(is_bare_name(c.name), c.bare) << c.name;
}

TEST(Gensubs, RandomFileRepeatsWithinATick)
{
    ClockPin pin(local_time(2026, 12, 16, 12, 0));
    std::string a = RANDOMFILE(), b = RANDOMFILE();
    // Fatal on failure, because the lines below index into the string.
    ASSERT_EQ(a.size(), 12u);
    EXPECT_EQ(a[8], '.');
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (i != 8) {
            EXPECT_TRUE(a[i] >= '1' && a[i] <= '9') << a;
        }
    }
    // The three characters after the dot repeat the first three of the name.
    EXPECT_EQ(a.substr(9), a.substr(0, 3));
    EXPECT_EQ(a, b);
}

TEST(Gensubs, Exist)
{
    TempDir dir;
    std::ofstream(dir.path() + "/ABC.TXT") << "x";
    std::ofstream(dir.path() + "/br[a].txt") << "x";
    EXPECT_TRUE(EXIST(dir.path() + "/ABC.TXT"));
    EXPECT_FALSE(EXIST(dir.path() + "/abc.txt"));
    EXPECT_TRUE(EXIST(dir.path() + "/A*.TXT"));
    EXPECT_TRUE(EXIST(dir.path() + "/AB?.TXT"));
    EXPECT_FALSE(EXIST(dir.path() + "/Z*"));
    // Brackets are ordinary characters here. Read as a set, the pattern would want "bra" and miss
    // this file.
    EXPECT_TRUE(EXIST(dir.path() + "/br[a]*"));
    EXPECT_TRUE(EXIST(dir.path()));
    EXPECT_FALSE(EXIST(""));
}

TEST(Gensubs, LogLineByteForByte)
{
    EXPECT_EQ(log_line("Logged on", packed(1999, 7, 27, 14, 44)),
              "|08[|097/27/99|11-|092:44 pm|08] |03Logged on|07");
    EXPECT_EQ(log_file_name(packed(1999, 7, 27, 0, 0)), "19990727.LOG");
    // The month is padded to two digits but the day is not, so 5 July gives seven digits.
    EXPECT_EQ(log_file_name(packed(1999, 7, 5, 0, 0)), "1999075.LOG");
}

TEST(Gensubs, WritelogAppendsToTheDaysFile)
{
    SessionRecords records;  // releases the configuration the test sets up
    TempDir dir;
    ClockPin pin(local_time(1999, 7, 27, 14, 44));
    setup_config_in(dir.path());
    // WRITELOG does not create the directory itself, so it has to exist before the first line is
    // written.
    std::filesystem::create_directories(CNF->SYSLOGDIR.str());
    WRITELOG("Logged on");
    WRITELOG("Logged off");
    std::string text;
    ASSERT_TRUE(read_whole_file(CNF->SYSLOGDIR.str() + "19990727.LOG", text));
    EXPECT_EQ(text,
              "|08[|097/27/99|11-|092:44 pm|08] |03Logged on|07\n"
              "|08[|097/27/99|11-|092:44 pm|08] |03Logged off|07\n");
}

TEST(Gensubs, WritelogWithoutLogDirectoryLosesTheLine)
{
    SessionRecords records;  // releases the configuration the test sets up
    TempDir dir;
    setup_config_in(dir.path() + "/nothere");
    WRITELOG("lost");  // must not crash or create the directory
    EXPECT_FALSE(EXIST(CNF->SYSLOGDIR.str()));
    WRITELOG("no configuration at all");
}
