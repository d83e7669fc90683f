/*
 * Runs errview through run_program and checks what it prints for the arguments it is given. One
 * test builds the whole expected screen for each row of a table and compares it byte for byte. The
 * other asks for UTF-8 through the environment and looks only at the rule.
 */
#include <gtest/gtest.h>

#include "tests/unit/run_process.h"

namespace {

std::string screen(const std::string& code_text, const char* runtime, const char* exitcode)
{
    return "\nCorvantis:PRO v1.00 On-Line Error Results (c) 2026\n" + std::string(53, '\xc4') + "\n" +
           "         Code: " + code_text + "\n" + "Runtime Error: " + runtime + "\n" + "    Exit Code: " + exitcode + "\n";
}

}  // namespace

TEST(Errview, ExplainsNumbers)
{
    // "--" stands where a table has no entry, and the argument is echoed as typed. "0031" and
    // "30.6" both find the entry of 31, so zeros in front are dropped and a fraction goes to the
    // nearer number.
    struct Case {
        std::vector<std::string> args;
        std::string shown;
        const char* runtime;
        const char* exitcode;
    } cases[] = {
        {{}, "", "--", "--"},
        {{"abc"}, "abc", "--", "--"},
        {{"12a"}, "12a", "--", "--"},
        {{"+5"}, "+5", "--", "--"},
        {{"123456"}, "123456", "--", "--"},
        {{"-1"}, "-1", "--", "--"},
        {{"0031"}, "0031", "--", "Door.Bat"},
        {{"255"}, "255", "--", "Exit To Dos"},
        {{"204"}, "204", "Invalid pointer operation", "ALT+F5"},
        {{"32767"}, "32767", "--", "--"},
        {{"2"}, "2", "File not found", "--"},
        {{"103", "ignored"}, "103", "File not open", "--"},
        {{"216"}, "216", "General Protection fault", "--"},
        {{"30.6"}, "30.6", "--", "Door.Bat"},
        {{"209"}, "209", "Overlay file read error", "ALT+F10"},
    };
    for (const auto& c : cases) {
        ProcessResult r = run_program("errview", c.args, ".", {"CORVANTIS_CHARSET="});
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.out, screen(c.shown, c.runtime, c.exitcode)) << (c.args.empty() ? "(none)" : c.args[0]);
    }
}

TEST(Errview, Utf8RuleWhenAsked)
{
    ProcessResult r = run_program("errview", {"31"}, ".", {"CORVANTIS_CHARSET=utf8"});
    // The rule character U+2500 is e2 94 80 in UTF-8, so no \xc4 byte may remain.
    EXPECT_NE(r.out.find("\xe2\x94\x80\xe2\x94\x80"), std::string::npos);
    EXPECT_EQ(r.out.find('\xc4'), std::string::npos);
}
