// Pipe codes, include files and display files, on the capture console.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/cnfgrec.h"
#include "core/vars.h"
#include "platform/console.h"
#include "platform/keys.h"
#include "term/output.h"
#include "term/pipes.h"
#include "tests/unit/temp_dir.h"
#include "tests/unit/capture_session.h"

namespace {

class Pipes : public ::testing::Test {
protected:
    // The session records (UREC and MYSTR blank; CNF from the set-up below).
    SessionRecords records_;

    void SetUp() override
    {
        start_capture_session();
        setup_config_in(dir_.path());
        CNF->FULLSYSNAME = "Rusty Anchor";
        for (const auto* d : {&CNF->MENUDIR, &CNF->NETDIR, &CNF->DATADIR})
            std::filesystem::create_directories(d->str());
        UREC->HANDLE = "Quill";
        UREC->REALNAME = "Ann Reed";
        UREC->LVL = 55;
        UREC->GENDER = 'F';
        UREC->PROMPTCOLOR = 11;
        UNUM = 3;
        NODE = 2;
        MYSTR->HITAKEY = "|11Press a key";
    }
    void TearDown() override
    {
        console_close();
        UNUM = -1;
    }
    void write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
    std::string menus() const { return CNF->MENUDIR.str(); }
    std::string includes() const { return CNF->NETDIR.str(); }

    // Row r of the screen without trailing spaces.
    static std::string line(int r)
    {
        std::string s = con_row_text(r);
        s.erase(s.find_last_not_of(' ') + 1);
        return s;
    }
    static std::string screen_text(int rows = 6)
    {
        std::string all;
        for (int r = 1; r <= rows; ++r)
            all += line(r) + "\n";
        return all;
    }
    static void home()
    {
        CONATTR = 7;
        CONCLEAR();
        init_output();
    }

    TempDir dir_;
};

}  // namespace

TEST_F(Pipes, CodesOfTheFullSet)
{
    struct Case {
        std::string text;
        std::string shown;
    } cases[] = {
        {"|01Hello|07", "Hello"},
        {"a|00b|16c|ZZd", "abcd"},
        {"Costs `5|ZZ10", "Costs 10"},
        {"|uh is |UH, |RN, level |LV, user |UN on node |N#", "Quill is Quill, Ann Reed, level 55, user 3 on node 2"},
        {"|SY!", "Rusty Anchor!"},
        {"|SX|CN|VR|BD", "F64657/27/99 2:44 pm"},
        {"x|@@0123456789abcdefy", "xy"},
        {"end|", "end"},
        {"end|0", "end"},
        {"`", ""},
        {"`a`Fz", "z"},
    };
    for (const auto& c : cases) {
        home();
        PIPEOUT(c.text);
        EXPECT_EQ(line(1), c.shown) << c.text;
    }
    home();
    PIPEOUT("|01Hello|07");
    EXPECT_EQ(con_attr_at(1, 1), 1);
    EXPECT_EQ(CONATTR, 7);
    home();
    PIPEOUT("Costs `5|ZZ10");
    EXPECT_EQ(con_attr_at(7, 1), 5);
    home();
    PIPEOUT("|PRx");
    EXPECT_EQ(con_attr_at(1, 1), 11);
}

TEST_F(Pipes, SecondSetLacksNodeAndSkipper)
{
    home();
    PIPEOUT2("n|N#|SY|@@abc");
    EXPECT_EQ(line(1), "nRusty Anchorabc");
    home();
    PIPEOUT2LN("a|CRb");
    EXPECT_EQ(line(1), "a");
    EXPECT_EQ(line(2), "b");
    EXPECT_EQ(CONROW(), 3);
}

TEST_F(Pipes, CallerTextKeepsColoursButNotTheReachingCodes)
{
    write(includes() + "news.txt", "SECRET\r\n");
    home();
    console_take_captured();
    PIPEOUT("|12hi|EC[2J|%%news.txt    |~9|@@0123456789abcdef!", TextFrom::Caller);
    std::string bytes = console_take_captured();
    EXPECT_EQ(line(1), "hi[2J!");
    EXPECT_EQ(con_attr_at(1, 1), 12);
    EXPECT_EQ(bytes.find("\x1b[2J"), std::string::npos);
    // Raw ESC and form-feed bytes stored in a caller's text reach no further
    // than |EC does.
    home();
    console_take_captured();
    PIPEOUT("ok\x1b[2J\x0c!", TextFrom::Caller);
    bytes = console_take_captured();
    EXPECT_EQ(line(1), "ok[2J!");
    EXPECT_EQ(bytes.find("\x1b[2J"), std::string::npos);
    // The same text from the board does all of it.
    home();
    console_take_captured();
    PIPEOUT("|EC[2J|%%news.txt    ");
    EXPECT_NE(console_take_captured().find("\x1b[2J"), std::string::npos);
}

TEST_F(Pipes, IncludeFiles)
{
    write(includes() + "news.txt", "line one |SY\r\nline two\r\n\x1a" "after the mark\r\n");
    write(menus() + "bits.ans", "left|CRright\r\n");
    write(includes() + "self.txt", "again|%%self.txt    \r\n");
    write(dir_.path() + "/secret.txt", "SECRET\r\n");

    home();
    PIPEOUT("|%%news.txt    |##bits.ans    end");
    EXPECT_EQ(screen_text(4), "line one Rusty Anchor\nline two\nleft\nrightend\n");

    struct Case {
        std::string code;
    } refused[] = {{"|%%../secret.txt"}, {"|%%..\\secret.tx"}, {"|##/etc/passwd"}, {"|%%news.txtmore"}, {"|%%missing.txt"}};
    for (const auto& c : refused) {
        home();
        PIPEOUT(c.code);
        EXPECT_EQ(line(1), "<include file not found>") << c.code;
        EXPECT_EQ(screen_text().find("SECRET"), std::string::npos) << c.code;
    }

    // A file that includes itself shows once and stops.
    home();
    PIPEOUT("|%%self.txt");
    EXPECT_EQ(line(1), "again");
}

TEST_F(Pipes, ShowfileBreaksAfterColumnSeventyNine)
{
    write(menus() + "long.ans", std::string(85, 'x') + "\r\nnext\r\n");
    home();
    SHOWFILE(menus() + "LONG.ANS");  // the name is taken in lower case
    EXPECT_EQ(line(1), std::string(79, 'x'));
    EXPECT_EQ(line(2), "xxxxxx");
    EXPECT_EQ(line(3), "next");
}

// The break comes after the byte written in column 79 wherever the text
// began: from the column the cursor stood in, after a cursor move, across a
// colour change. A byte written in column 80 wraps by itself.
TEST_F(Pipes, ShowfileBreaksAfterColumnSeventyNineFromAnyColumn)
{
    struct Case {
        int start_col;
        std::string text, row1, row2;
        int attr_2_6;  // the attribute at column 6 of row 2
    };
    const Case cases[] = {
        {70, std::string(15, 'a') + "\x1b[1;31m" + std::string(10, 'b'), std::string(69, ' ') + std::string(10, 'a'),
         "aaaaa" + std::string(10, 'b'), 12},
        {79, "xyz", std::string(78, ' ') + "x", "yz", 7},
        {80, "xyz", std::string(79, ' ') + "x", "yz", 7},
        {1, "\x1b[74C0123456789", std::string(74, ' ') + "01234", "56789", 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start_col);
        home();
        CONGOTO(c.start_col, 1);
        show_display_text(c.text);
        EXPECT_EQ(line(1), c.row1);
        EXPECT_EQ(line(2), c.row2);
        EXPECT_EQ(line(3), "");
        EXPECT_EQ(con_attr_at(6, 2), c.attr_2_6) << "a colour change takes effect where it stands";
    }
}

TEST_F(Pipes, ShowfileDoesNotDoubleSpaceSeventyNineColumnArt)
{
    // Rows of exactly 79 columns, with colour changes before the line end,
    // and all three kinds of line end.
    std::string art;
    art += std::string(79, '\xdb') + "\x1b[0m\r\n";
    art += std::string(79, '\xb1') + "|07\n";
    art += std::string(79, '\xb0') + "\r";
    art += "end\r\n";
    write(menus() + "art.ans", art);
    home();
    SHOWFILE(menus() + "art.ans");
    EXPECT_EQ(line(1), std::string(79, '\xdb'));
    EXPECT_EQ(line(2), std::string(79, '\xb1'));
    EXPECT_EQ(line(3), std::string(79, '\xb0'));
    EXPECT_EQ(line(4), "end");
}

TEST_F(Pipes, ShowfileStopsAtTheEndOfFileMark)
{
    write(menus() + "sauce.ans", "shown\r\n\x1aSAUCE00 hidden");
    home();
    SHOWFILE(menus() + "sauce.ans");
    EXPECT_EQ(screen_text(3), "shown\n\n\n");
    home();
    SHOWFILE(menus() + "nothere.ans");
    EXPECT_EQ(screen_text(1), "\n");
}

TEST_F(Pipes, ShowfileHitAKey)
{
    write(menus() + "hk.ans", "top|HKrest");
    console_push_keys("x");
    home();
    SHOWFILE(menus() + "hk.ans");
    // The prompt was shown, then erased with backspaces, spaces and backspaces.
    EXPECT_EQ(line(1), "toprest");
    EXPECT_EQ(MYSTR->HITAKEY.view(), "|11Press a key");
}

TEST_F(Pipes, HeaderBuiltInAndFromFile)
{
    home();
    HEADER("Title");
    // The frame spans rows 2 to 7 with the title on row 4 from column 27.
    EXPECT_EQ(line(4).substr(26, 5), "Title");
    EXPECT_EQ(con_char_at(23, 2), 0xDC);
    EXPECT_EQ(con_attr_at(27, 4) & 0x77, 7);  // grey family on black
    EXPECT_EQ(con_char_at(19, 7), 0xDF);

    write(menus() + "header.ans", "|HD by |HA\r\n|RP=|UN\r\n");
    home();
    HEADER("|09Mail");
    EXPECT_EQ(line(1), "Mail by Quill");
    EXPECT_EQ(line(2), "====");  // |RP repeats the visible length; |UN is unknown here

    EMULATION = Emulation::None;
    home();
    HEADER("Plain");
    EXPECT_EQ(line(1), "Plain");
    EXPECT_EQ(CONROW(), 2);
}

TEST_F(Pipes, LengthsAndPadding)
{
    EXPECT_EQ(VISIBLELENGTH("|01|02ab"), 2);
    EXPECT_EQ(VISIBLELENGTH("||xab"), 2);
    EXPECT_EQ(VISIBLELENGTH("ab|"), 2);
    EXPECT_EQ(PADTEXT("ab", 5), "ab   ");
    EXPECT_EQ(PADTEXT(std::string(90, 'x'), 100).size(), 80u);
    home();
    PADOUT("ab", 5);
    EXPECT_EQ(CONCOL(), 6);
    PADOUT("toolong", 3);
    EXPECT_EQ(CONCOL(), 13);
}

// Templates: the caller's codes, the general codes it lets through, and what
// an unknown code does, as an area header (unknown dropped) and an area list
// line (unknown shown) use them.
TEST_F(Pipes, TemplatesWithTheCallersCodes)
{
    UREC->TIMELEFT = 42;
    const TemplateRules header{"HA TI DA SY TL ~", UnknownCode::Drop};
    const TemplateRules list{"HA TI DA SY TL ~", UnknownCode::ShowLetters};
    const TemplateRules bare{};
    const std::vector<TemplateCode> area = {
        {'A', 'N', "Tech Talk", 0, SendWith::Text, TextFrom::Caller},
        {'D', 'E', "Circuits", 0, SendWith::Text, TextFrom::Caller},
        {'M', 'S', "3"},
        {'S', 'T', "Local"},
    };
    const std::vector<TemplateCode> row = {
        {'M', 'A', "TECH", 8},
        {'A', 'R', "A name longer than its width", 25},
        {'P', 'O', "3", 5},
    };
    struct Case {
        const char* what;
        std::string text;
        const std::vector<TemplateCode>& codes;
        TemplateRules rules;
        std::string shown;
    } cases[] = {
        {"own and general codes", "|AN - |DE (|MS, |ST) for |HA on |SY, |TL left", area, header,
         "Tech Talk - Circuits (3, Local) for Quill on Rusty Anchor, 42 left"},
        {"codes in any case", "|an|De|hA", area, header, "Tech TalkCircuitsQuill"},
        {"the caller's MS, not the colour of the general table", "|MSx", area, header, "3x"},
        {"unknown dropped: colours and codes the template does not let in", "a|ZZb|08c|UHd|N#e|NX", area, header,
         "abcde"},
        {"unknown shown, in the case written", "a|zzb|08c|UHd|Nx", row, list, "azzb08cUHdNx"},
        {"a bar at the end, dropped", "end|", area, header, "end"},
        {"a bar and one character at the end, dropped", "end|A", area, header, "end"},
        {"a bar at the end, shown", "end|", row, list, "end"},
        {"a bar and one character at the end, shown", "end|A", row, list, "endA"},
        {"the pause consumes its digit", "a|~0b|~xc", area, header, "abc"},
        {"padding to the width, never cutting", "[|MA][|PO]|AR.", row, list,
         "[TECH    ][3    ]A name longer than its width."},
        {"nothing of the general table unless named", "|HA|SY|AN", area, bare, "Tech Talk"},
        {"a template without codes", "plain text", row, bare, "plain text"},
    };
    for (const Case& c : cases) {
        home();
        expand_template(c.text, c.codes, c.rules);
        EXPECT_EQ(line(1), c.shown) << c.what;
    }
    // A code's value leaves the colour as it found it; a dropped colour code
    // changes nothing.
    home();
    SETCOLOR(3);
    expand_template("|MS|08|ST", area, header);
    EXPECT_EQ(CONATTR, 3);
}

// Values sent as lines or with pipe codes, and the caller-text rule on what a
// caller wrote.
TEST_F(Pipes, TemplateValuesSentWithPipeCodes)
{
    write(includes() + "news.txt", "SECRET\r\n");
    const std::vector<TemplateCode> codes = {
        {'T', 'I', "|12Hi|EC[2J|%%news.txt    !", 0, SendWith::Pipe2, TextFrom::Caller},
        {'B', 'O', "|12Hi|EC[2J", 0, SendWith::Pipe},
        {'C', 'R', "", 0, SendWith::Line},
        {'H', 'A', "|03Wren", 0, SendWith::PipeLine, TextFrom::Caller},
    };
    home();
    console_take_captured();
    expand_template("<|TI>|CR<|HA>", codes, {});
    EXPECT_EQ(console_take_captured().find("\x1b[2J"), std::string::npos);
    EXPECT_EQ(line(1), "<Hi[2J!>");
    EXPECT_EQ(con_attr_at(2, 1), 12);
    EXPECT_EQ(line(2), "<Wren");
    EXPECT_EQ(con_attr_at(2, 2), 3);
    EXPECT_EQ(line(3), ">");

    home();
    console_take_captured();
    expand_template("|BO", codes, {});
    EXPECT_NE(console_take_captured().find("\x1b[2J"), std::string::npos) << "the board's own text does it all";
}

TEST_F(Pipes, TemplatesCutAtTheRecordCode)
{
    using Pieces = std::vector<std::string_view>;
    struct Case {
        std::string text;
        Pieces pieces;
    } cases[] = {
        {"|AR|NX|AR", {"|AR", "|AR"}},
        {"|AR|nx|AR|Nx", {"|AR", "|AR", ""}},
        {"|NX", {"", ""}},
        {"plain", {"plain"}},
        {"||NX|AR", {"||NX|AR"}},  // the first bar takes "|N": no NX there
        {"end|N", {"end|N"}},
        {"a|NXb|XNc", {"a", "b|XNc"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(split_template(c.text, 'N', 'X'), c.pieces) << c.text;

    EXPECT_EQ(template_code_count("x|po|HA|Po", 'P', 'O'), 2);
    EXPECT_EQ(template_code_count("||PO", 'P', 'O'), 0);  // the bar takes "|P"
    EXPECT_EQ(template_code_count("|P", 'P', 'O'), 0);

    write(menus() + "t.mid", "a|ARb\x1a" "after the mark");
    EXPECT_EQ(read_template(menus() + "t.mid"), "a|ARb");
    EXPECT_EQ(read_template(menus() + "missing.mid"), "");
}
