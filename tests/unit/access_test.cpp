#include <gtest/gtest.h>

#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "core/gensubs.h"
#include "core/vars.h"
#include "users/access.h"
#include "tests/unit/local_time.h"

namespace {

// 2 June 2024 was a Sunday; the Monday after is the default day.
const std::time_t SUNDAY_2230 = local_time(2024, 6, 2, 22, 30);
const std::time_t MONDAY_1015 = local_time(2024, 6, 3, 10, 15);

struct Caller {
    std::int16_t lvl = 0;
    std::int16_t xlvl = 0;
    std::uint8_t filepts = 0;
    const char* flags = "";
    char gender = 'M';
    const char* birth = "01/01/90";  // 34 in 2024
    int unum = 1;
    std::uint16_t baud = 2400;
    bool local = false;
    bool sunday = false;  // Sunday 22:30 instead of Monday 10:15
};

USERREC record_of(const Caller& c)
{
    USERREC u{};
    u.LVL = c.lvl;
    u.XLVL = c.xlvl;
    u.FILEPTS = c.filepts;
    u.ACCESSFLAGS = c.flags;
    u.GENDER = c.gender;
    u.AGE = c.birth;
    return u;
}

class Access : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_baud = BAUDRATE;
        saved_local = LOCALLOGIN;
        saved_urec = UREC;
        saved_unum = UNUM;
        pin_clock(MONDAY_1015);
    }
    void TearDown() override
    {
        BAUDRATE = saved_baud;
        LOCALLOGIN = saved_local;
        UREC = saved_urec;
        UNUM = saved_unum;
        pin_clock(0);
    }

    std::uint16_t saved_baud = 0;
    bool saved_local = false;
    USERREC* saved_urec = nullptr;
    std::int16_t saved_unum = -1;
};

TEST_F(Access, ConditionsAgainstCallers)
{
    struct Case {
        std::string cond;
        Caller who;
        bool met;
    };
    const std::vector<Case> cases = {
        {"", {}, true},
        {"S25", {.lvl = 25}, true},
        {"S25", {.lvl = 24}, false},
        {"!S25", {.lvl = 24}, true},
        // Lower case reads as upper case, and the space between atoms is an AND.
        {"s25 fa", {.lvl = 25, .flags = "A"}, true},
        {"s25 fa", {.lvl = 25, .flags = "B"}, false},
        {"s25 fa", {.lvl = 24, .flags = "A"}, false},
        {"S25&FA", {.lvl = 24, .flags = "A"}, false},
        {"S25&FA", {.lvl = 25, .flags = "A"}, true},
        {"!FZ", {.flags = "AB"}, true},
        {"!FZ", {.flags = "AZ"}, false},
        // "|" joins only marks that touch it; with spaces both sides are required.
        {"FA|FB", {.flags = "B"}, true},
        {"FA|FB", {.flags = "C"}, false},
        {"FA | FB", {.flags = "B"}, false},
        {"FA | FB", {.flags = "AB"}, true},
        {"FA|FB|FC", {.flags = "C"}, true},
        // OR binds tighter than AND; brackets turn that round.
        {"S10FA|FB", {.lvl = 10, .flags = "B"}, true},
        {"S10FA|FB", {.lvl = 5, .flags = "B"}, false},
        {"S10FA|FB", {.lvl = 10}, false},
        {"(S10FA)|FB", {.lvl = 5, .flags = "B"}, true},
        {"(S10FA)|FB", {.lvl = 10, .flags = "A"}, true},
        {"(S10FA)|FB", {.lvl = 5, .flags = "A"}, false},
        {"FA|(FB)", {.flags = "B"}, true},
        {"(FA&S10)|FB", {.lvl = 10, .flags = "B"}, true},  // "&" goes before groups reduce
        {"(FA|FB)(FC|FD)", {.flags = "BD"}, true},
        {"(FA|FB)(FC|FD)", {.flags = "AB"}, false},
        // An OR after a group sees only the group's last mark. The AND pairs are
        // reduced in a fixed order, so "%^%" ends as "%%", not "%"; and marks
        // kept apart by a space are not reduced at all. Either way the false
        // part stays out of the OR's reach.
        {"(FAFB)|FC", {.lvl = 10, .flags = "C"}, true},
        {"(FAS10FB)|FC", {.lvl = 10, .flags = "C"}, false},
        {"(FA S10)|FC", {.lvl = 10, .flags = "C"}, false},
        // "!" negates atoms only; before a bracket it is an ignored character.
        {"!(FA)", {}, false},
        // The one-character argument is whatever follows, a space included.
        {"S25F A|FB", {.lvl = 25, .flags = "A"}, false},
        {"S25F A|FB", {.lvl = 25, .flags = " "}, true},
        {"FS10", {.flags = "S"}, true},
        // A lone letter at the end is not evaluated.
        {"S10F", {.lvl = 10}, true},
        {"S10F", {.lvl = 9}, false},
        {"S10!F", {.lvl = 10}, true},
        {"S", {}, true},
        // An atom without digits reads as 0.
        {"SFA", {.lvl = 0, .flags = "A"}, true},
        {"SFA", {.lvl = 0, .flags = "B"}, false},
        {"S123456", {.lvl = 0}, true},  // too long for a number: 0
        {"W0", {.sunday = true}, true},
        {"W0", {}, false},
        {"W1", {}, true},
        {"!W0", {}, true},
        {"H22", {.sunday = true}, true},
        {"H22", {}, false},
        {"H10", {}, true},
        {"N10", {.unum = 11}, true},
        {"N10", {.unum = 10}, false},
        {"U1", {.unum = 1}, true},
        {"U1", {.unum = 2}, false},
        {"B9600", {.baud = 9600}, true},
        {"B9600", {.baud = 2400}, false},
        {"B9600", {.baud = 2400, .local = true}, true},
        {"A34", {.birth = "01/01/90"}, true},
        {"A35", {.birth = "12/31/90"}, false},
        {"A18", {.birth = "05/17/06"}, true},
        {"A19", {.birth = "05/17/06"}, false},
        {"P5", {.filepts = 5}, true},
        {"P5", {.filepts = 4}, false},
        {"X10", {.xlvl = 10}, true},
        {"X10", {.xlvl = 9}, false},
        {"GF", {.gender = 'F'}, true},
        {"gf", {.gender = 'F'}, true},
        {"GF", {.gender = 'M'}, false},
        // Letters without a test are false, with "!" as well; an OR can still pass.
        {"C1", {}, false},
        {"!C1", {}, false},
        {"!R1", {}, false},
        {"D5", {.lvl = 100}, false},
        {"!Z", {}, true},  // last position: not an atom at all
        {"C1|S10", {.lvl = 10}, true},
        // Mark characters typed into the text count as marks.
        {"S10 %", {.lvl = 10}, false},
        {"^", {}, true},
        // Malformed texts.
        {"((FA", {.flags = "A"}, true},
        {"((FA", {}, false},
        {"FA))", {.flags = "A"}, true},
        {")(FA", {}, false},
        {")(FA", {.flags = "A"}, true},
        {"FA))(FB", {.flags = "AB"}, true},  // a ")" with nothing to close is ignored
        {"FA))(FB", {.flags = "A"}, false},
        {"!", {}, true},
        {"|", {}, true},
        {"||", {}, true},
        {"(|)", {}, true},
        {"|FA|", {.flags = "A"}, true},
        {"|FA|", {}, false},
        {"FA|", {}, false},
        {"&&&", {}, true},
        // Only the first 255 characters count.
        {std::string(254, ' ') + "%", {}, false},
        {std::string(255, ' ') + "%", {}, true},
        {std::string(253, ' ') + "FZ", {}, false},
        {std::string(254, ' ') + "FZ", {}, true},  // cut to a lone trailing F
    };

    for (const auto& c : cases) {
        USERREC rec = record_of(c.who);
        BAUDRATE = c.who.baud;
        LOCALLOGIN = c.who.local;
        pin_clock(c.who.sunday ? SUNDAY_2230 : MONDAY_1015);
        const std::string shown = c.cond.size() > 40 ? c.cond.substr(c.cond.size() - 40) : c.cond;

        EXPECT_EQ(EVALCONDITION(c.cond, rec, c.who.unum), c.met)
            << "\"" << shown << "\" (" << c.cond.size() << " chars) lvl " << c.who.lvl << " flags \""
            << c.who.flags << "\" unum " << c.who.unum;

        UREC = &rec;
        UNUM = static_cast<std::int16_t>(c.who.unum);
        EXPECT_EQ(CHECKACCESS(c.cond), c.met) << "CHECKACCESS \"" << shown << "\"";
        UREC = saved_urec;
    }
}

// Random texts of every shape must come back, and must keep what holds for any
// condition: letter case does not matter, nothing past 255 characters counts,
// a false mark at the front cannot be absorbed, and a text with neither
// letters nor marks has nothing that could fail.
TEST_F(Access, OddTextsAlwaysComeBack)
{
    const Caller who{.lvl = 30, .xlvl = 5, .filepts = 3, .flags = "ABQ", .gender = 'F', .unum = 7, .sunday = true};
    const USERREC rec = record_of(who);
    BAUDRATE = who.baud;
    LOCALLOGIN = who.local;
    pin_clock(SUNDAY_2230);

    std::mt19937 rng(20240602);
    const std::string syntax = "()()||&!!^%  0123456789ABCFGHNPSUWXZabfsw";
    const std::string no_marks = "()|&! 0123456789-#*.,:;\x80\xC4\xFF";
    auto random_text = [&](const std::string& alphabet, bool any_byte) {
        std::string s(std::uniform_int_distribution<int>(0, 300)(rng), ' ');
        for (char& ch : s) {
            if (any_byte && rng() % 4 == 0)
                ch = static_cast<char>(std::uniform_int_distribution<int>(0, 255)(rng));
            else
                ch = alphabet[rng() % alphabet.size()];
        }
        return s;
    };

    int met = 0;
    for (int round = 0; round < 5000; ++round) {
        const std::string s = random_text(syntax, true);
        const bool r = EVALCONDITION(s, rec, who.unum);
        met += r;
        ASSERT_EQ(EVALCONDITION(LOWERSTR(s), rec, who.unum), r) << s;
        if (s.size() > 255) {
            ASSERT_EQ(EVALCONDITION(s.substr(0, 255), rec, who.unum), r) << s;
        }
        ASSERT_FALSE(EVALCONDITION("% " + s, rec, who.unum)) << s;

        ASSERT_TRUE(EVALCONDITION(random_text(no_marks, false), rec, who.unum));
    }
    // The texts must not all fall on one side, or the checks above prove little.
    EXPECT_GT(met, 0);
    EXPECT_LT(met, 5000);
}

}  // namespace
