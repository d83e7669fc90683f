// Message areas: choosing, stepping, the editor and deleting, on the capture
// console with keys typed into it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/cnfgrec.h"
#include "core/gensubs.h"
#include "core/recfile.h"
#include "core/vars.h"
#include "menus/dispatch.h"
#include "msgbase/areas.h"
#include "msgbase/commands.h"
#include "msgbase/storage.h"
#include "platform/console.h"
#include "platform/keys.h"
#include "term/input.h"
#include "term/output.h"
#include "users/users.h"
#include "tests/unit/temp_dir.h"
#include "tests/unit/capture_session.h"

using namespace std::string_literals;

namespace {

class Areas : public ::testing::Test {
protected:
    // The session records (UREC and MYSTR blank; CNF from the set-up below).
    SessionRecords records_;

    void SetUp() override
    {
        start_capture_session();
        setup_config_in(dir_.path());
        for (const auto* d : {&CNF->MSGDIR, &CNF->DATADIR, &CNF->MENUDIR})
            std::filesystem::create_directories(d->str());
        MYSTR->INVALIDMSGAREA = "No such area.";
        MYSTR->NOAREAS = "Make one with the area editor.";
        MYSTR->MSGAREAPROMPT = "Area: ";
        INITUSERLIST("users");
        CURUFILE = "users";
        UREC->HANDLE = "SysOp";
        UREC->LVL = 501;
        UNUM = 1;
        CURCONF = 1;
        CURMSGAREA = 0;
    }
    void TearDown() override
    {
        console_close();
        UNUM = -1;
    }

    static BOARDREC area(const char* cmd, const char* name, const char* flags = "")
    {
        BOARDREC a{};
        a.AREACMD = cmd;
        a.AREANAME = name;
        a.DESCRIPTION = std::string(name) + " talk";
        a.FLAGS = flags;
        a.MAXMSGS = 100;
        a.NUMTODEL = 25;
        return a;
    }
    void write_areas(std::initializer_list<BOARDREC> list)
    {
        RecordFile<BOARDREC> f(area_list_path(), OpenMode::Create);
        for (const auto& a : list)
            ASSERT_TRUE(f.append(a));
    }
    std::vector<std::string> names_on_disk()
    {
        std::vector<std::string> names;
        RecordFile<BOARDREC> f(area_list_path(), OpenMode::Read);
        BOARDREC a;
        while (f.read(a))
            names.push_back(a.AREANAME.str());
        return names;
    }
    static std::string screen()
    {
        std::string all;
        for (int r = 1; r <= 24; ++r) {
            std::string s = con_row_text(r);
            s.erase(s.find_last_not_of(' ') + 1);
            all += s + "\n";
        }
        return all;
    }

    TempDir dir_;
};

}  // namespace

TEST_F(Areas, FirstChoiceMakesTheListAndOpensTheEditor)
{
    // The editor comes up on "New Area"; Q and Enter save it as area 1.
    console_push_keys("q\r");
    console_push_keys("\r");  // the area prompt, answered with nothing
    SELECTAREA();
    EXPECT_EQ(names_on_disk(), std::vector<std::string>{"New Area"});
    EXPECT_TRUE(EXIST(MsgBase::area("New Area", 1).files().ndx));
    BOARDREC a{};
    ASSERT_TRUE(read_area(1, a));
    EXPECT_EQ(a.AREACMD.view(), "New");
    EXPECT_EQ(a.SUBOP.view(), "SysOp");
    EXPECT_EQ(a.FLAGS.view(), "(s1)");
    EXPECT_EQ(a.MAXMSGS, 100);
    EXPECT_EQ(a.NUMTODEL, 25);
    EXPECT_EQ(a.NETTYPE, 1);
}

// A caller below the SysOp's level who meets a conference without areas
// finds it empty: the list is made, the editor stays closed, and nothing is
// appended whatever keys he types next.
TEST_F(Areas, EmptyConferenceOpensNoEditorForACaller)
{
    UREC->LVL = 20;
    console_push_keys("q\r");
    SELECTAREA();
    EXPECT_TRUE(EXIST(area_list_path()));
    EXPECT_TRUE(names_on_disk().empty());
    EXPECT_EQ(screen().find("Message Area Configuration"), std::string::npos) << screen();
    EXPECT_NE(screen().find("No such area."), std::string::npos) << screen();
    EXPECT_EQ(screen().find("Make one with the area editor."), std::string::npos) << screen();
    // The keys were never read: nothing took them as editor commands.
    EXPECT_TRUE(KEYWAITING());
}

TEST_F(Areas, ChangingSteppingAndRefusing)
{
    write_areas({area("GEN", "General"), area("TECH", "Tech Talk"), area("OPS", "SysOp Room", "S600"),
                 area("LAST", "Last One")});
    CHANGEAREA(2, false);
    EXPECT_EQ(CURMSGAREA, 2);
    EXPECT_EQ(CURMSGAREANAME.view(), "Tech Talk");

    // Level 501 does not meet S600: the current area stays, its header again.
    CONCLEAR();
    CHANGEAREA(3, false);
    EXPECT_EQ(CURMSGAREA, 2);
    EXPECT_EQ(CURMSGAREANAME.view(), "Tech Talk");
    EXPECT_NE(screen().find("Area Name: Tech Talk"), std::string::npos);

    // Stepping past the refused area: MNEXT keeps the refused number, so the
    // next MNEXT moves on.
    next_area();
    EXPECT_EQ(CURMSGAREA, 3);
    EXPECT_EQ(CURMSGAREANAME.view(), "Tech Talk");
    next_area();
    EXPECT_EQ(CURMSGAREA, 4);
    next_area();  // the last area: stays, no message
    EXPECT_EQ(CURMSGAREA, 4);
    CHANGEAREA(1, false);
    previous_area();
    EXPECT_EQ(CURMSGAREA, 1);

    CONCLEAR();
    CHANGEAREA(9, false);
    EXPECT_NE(screen().find("No such area."), std::string::npos);
    EXPECT_NE(screen().find("Make one with the area editor."), std::string::npos);
}

TEST_F(Areas, SelectByCommandAndListOnlyWhatTheCallerMaySee)
{
    write_areas({area("GEN", "General"), area("OPS", "SysOp Room", "S600"), area("TECH", "Tech Talk")});
    CHANGEAREA(1, false);
    console_push_keys("?\r\r");
    CONCLEAR();
    SELECTAREA();
    std::string s = screen();
    EXPECT_NE(s.find("Tech Talk"), std::string::npos);
    EXPECT_EQ(s.find("SysOp Room"), std::string::npos);
    EXPECT_EQ(CURMSGAREA, 1);

    console_push_keys("tech\r");
    SELECTAREA();
    EXPECT_EQ(CURMSGAREA, 3);
    console_push_keys("ops\r");  // not visible: ignored silently
    SELECTAREA();
    EXPECT_EQ(CURMSGAREA, 3);
}

TEST_F(Areas, ListTemplateShowsTwoAreasPerPass)
{
    write_areas({area("A1", "Alpha"), area("B2", "Beta"), area("C3", "Gamma")});
    std::ofstream(CNF->MENUDIR.str() + "msgarea.mid") << "|AR|NX|AR\r\n";
    CONCLEAR();
    show_area_list();
    std::string s = screen();
    EXPECT_NE(s.find("Alpha                    Beta"), std::string::npos) << s;
    EXPECT_NE(s.find("Gamma"), std::string::npos) << s;
}

// A pass of the list template that runs out of areas after an NX shows the
// rest of its fields blank at their widths, and the list ends there. Unknown
// codes show their two characters; the general codes named for lists work.
TEST_F(Areas, ListTemplateRunningOutOfAreas)
{
    write_areas({area("A1", "Alpha"), area("B2", "Beta"), area("OPS", "SysOp Room", "S600"), area("C3", "Gamma")});
    MSGHDR h{};
    MSGTXT t{};
    ASSERT_GE(APPENDMSG(MsgBase::area("Beta", 1), h, t), 0);
    std::ofstream(CNF->MENUDIR.str() + "msgarea.mid") << "[|MA|po]|NX[|ma|PO]|zz|HA\r\n";
    CONCLEAR();
    show_area_list();
    const std::string s = screen();
    EXPECT_NE(s.find("[A1      0    ][B2      1    ]zzSysOp\n"), std::string::npos) << s;
    EXPECT_NE(s.find("[C3      0    ][             ]zzSysOp\n"), std::string::npos) << s;
    EXPECT_EQ(s.find("zzSysOp", s.find("[C3") + 40), std::string::npos) << "no pass after the one that ran out\n" << s;
}

// The area header from a template: the area's own header (its command in
// lower case, ".hdr") before areahdr.ans; unknown codes show nothing. Display
// files are opened by lower-case names: a file named in capitals is not it.
TEST_F(Areas, HeaderTemplates)
{
    write_areas({area("GEN", "General"), area("TECH", "Tech Talk")});
    std::ofstream(CNF->MENUDIR.str() + "areahdr.ans") << "|an: |de, |MS msgs (|ST) |ZZ|08for |HA\r\n";
    std::ofstream(CNF->MENUDIR.str() + "GEN.hdr") << "Capitals\r\n";
    // The last bar takes the line end with it.
    std::ofstream(CNF->MENUDIR.str() + "tech.hdr") << "Own header of |AN|\r\n";
    CONCLEAR();
    CHANGEAREA(1, false);
    EXPECT_NE(screen().find("General: General talk, 0 msgs (Local) for SysOp\n"), std::string::npos) << screen();
    CONCLEAR();
    CHANGEAREA(2, false);
    EXPECT_NE(screen().find("Own header of Tech Talk\n"), std::string::npos) << screen();
}

TEST_F(Areas, EditorLimitsAndCommands)
{
    write_areas({area("GEN", "General")});
    CHANGEAREA(1, false);
    // M: 5 becomes 10. K: 500 with 100 allowed becomes 10. C: GEN-1 is
    // refused aloud but kept. Then save.
    console_push_keys("m\x19" "5\r"s);
    console_push_keys("m\x19" "100\r"s);
    console_push_keys("k\x19" "500\r"s);
    console_push_keys("c\x19" "GEN-1\r"s);
    console_push_keys("e");
    console_push_keys("q\r");
    edit_current_area();
    BOARDREC a{};
    ASSERT_TRUE(read_area(1, a));
    EXPECT_EQ(a.MAXMSGS, 100);
    EXPECT_EQ(a.NUMTODEL, 10);
    EXPECT_EQ(a.AREACMD.view(), "GEN-1");
    EXPECT_TRUE(a.PRIV);

    console_push_keys("m\x19" "5\rq\r"s);
    edit_current_area();
    ASSERT_TRUE(read_area(1, a));
    EXPECT_EQ(a.MAXMSGS, 10);

    // Answering No keeps the file as it was.
    console_push_keys("m\x19" "77\rqn"s);
    edit_current_area();
    ASSERT_TRUE(read_area(1, a));
    EXPECT_EQ(a.MAXMSGS, 10);
}

// A special key in the editor is one key and means nothing: its scan code
// is no command letter (Left is K, Down P, Right M, Up H).
TEST_F(Areas, EditorIgnoresSpecialKeys)
{
    const struct {
        const char* name;
        std::string key;
    } cases[] = {
        {"left", "\0K"s},
        {"down", "\0P"s},
        {"right", "\0M"s},
        {"up", "\0H"s},
        {"f10", "\0D"s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_areas({area("GEN", "General")});
        CHANGEAREA(1, false);
        // Had the scan code opened a field, "q" and Enter would have gone
        // into it and the second pair would quit and save.
        console_push_keys(c.key + "q\rq\r");
        edit_current_area();
        BOARDREC a{};
        ASSERT_TRUE(read_area(1, a));
        EXPECT_EQ(+a.NUMTODEL, 25);
        EXPECT_EQ(+a.MAXMSGS, 100);
        EXPECT_EQ(a.PASSWORD.view(), "");
        EXPECT_EQ(a.DESCRIPTION.view(), "General talk");
        // The second pair is left for whatever reads next.
        EXPECT_EQ(read_key().ch, 'q');
        EXPECT_EQ(read_key().ch, '\r');
        EXPECT_FALSE(KEYWAITING());
    }
}

// An edit answered No leaves its values in the current area; the next edit
// answered Yes is saved all the same: the list is compared with the area as
// it was read, and nothing changed there.
TEST_F(Areas, EditorSavesAfterAnEditLeftUnsaved)
{
    write_areas({area("GEN", "General"), area("TECH", "Tech Talk")});
    CHANGEAREA(2, false);
    console_push_keys("m\x19" "77\rqn"s);
    edit_current_area();
    BOARDREC a{};
    ASSERT_TRUE(read_area(2, a));
    EXPECT_EQ(+a.MAXMSGS, 100);
    CONCLEAR();
    console_push_keys("k\x19" "5\rq\r"s);
    edit_current_area();
    EXPECT_EQ(screen().find("changed on another node"), std::string::npos) << screen();
    ASSERT_TRUE(read_area(2, a));
    EXPECT_EQ(+a.MAXMSGS, 77);
    EXPECT_EQ(+a.NUMTODEL, 5);
    // Saved once, saved again.
    console_push_keys("k\x19" "6\rq\r"s);
    edit_current_area();
    ASSERT_TRUE(read_area(2, a));
    EXPECT_EQ(+a.NUMTODEL, 6);
    EXPECT_EQ(names_on_disk(), (std::vector<std::string>{"General", "Tech Talk"}));
}

// A two-second message at a field goes whole before the field is drawn
// again; while a text field is edited the line under the box tells its size.
TEST_F(Areas, EditorMessagesLeaveNothingBehind)
{
    write_areas({area("GEN", "General")});
    CHANGEAREA(1, false);
    console_push_keys("m\x19" "5\r"s);
    console_push_keys("d");
    console_push_keys("\r"s);  // the description kept as it is
    console_push_keys("qn");
    CONCLEAR();
    edit_current_area();
    const std::string row11 = con_row_text(11);
    EXPECT_EQ(row11.substr(23, 10), "10        ") << row11;
    EXPECT_EQ(row11.find("than"), std::string::npos) << row11;
    EXPECT_NE(console_take_captured().find("Up to 40 characters"), std::string::npos);
    EXPECT_EQ(con_row_text(19).find_first_not_of(' '), std::string::npos) << "the hint is gone: " << con_row_text(19);
}

// The built-in list: its headings stand over their columns on a row of
// their own, readable (not light cyan on cyan), and a description of the
// full 40 characters keeps a blank before the count.
TEST_F(Areas, BuiltInListKeepsItsColumns)
{
    const std::string forty = "Forty characters of description, exact.";
    ASSERT_EQ(forty.size() + 1, 40u);
    BOARDREC wide = area("WIDE", "A Name Of Twenty-Five Chr");
    wide.DESCRIPTION = forty + "!";
    write_areas({area("GEN", "General"), wide});
    ASSERT_GE(APPENDMSG(MsgBase::area("General", 1), MSGHDR{}, MSGTXT{}), 0);
    CONCLEAR();
    show_area_list();
    int head = 0;
    for (int r = 1; r <= 24 && head == 0; ++r)
        if (con_row_text(r).find("Area Cmd") != std::string::npos)
            head = r;
    ASSERT_GT(head, 1) << screen();
    auto trimmed = [](std::string r) { return r.erase(r.find_last_not_of(' ') + 1); };
    const std::string heading = trimmed(con_row_text(head));
    EXPECT_EQ(heading.find("Area Cmd"), 1u) << heading;
    EXPECT_EQ(trimmed(con_row_text(head - 1)).find_first_not_of('\xdc'), std::string::npos)
        << "a row of half blocks above";
    EXPECT_NE(con_attr_at(2, head), 0x3b) << "not light cyan on cyan";
    EXPECT_EQ(con_attr_at(2, head) >> 4, 3);
    const std::string gen = trimmed(con_row_text(head + 2)), w = trimmed(con_row_text(head + 3));
    for (const std::string* row : {&gen, &w}) {
        EXPECT_EQ(row->find(row == &gen ? "GEN" : "WIDE"), heading.find("Area Cmd")) << *row;
        EXPECT_EQ(row->find(row == &gen ? "General" : "A Name Of Twenty-Five"), heading.find("Name")) << *row;
        EXPECT_EQ(row->find(row == &gen ? "General talk" : "Forty"), heading.find("Description")) << *row;
    }
    EXPECT_EQ(gen.substr(heading.find("Msgs")), "   1") << gen;
    const std::size_t count_at = w.rfind(' ') + 1;
    EXPECT_EQ(w.substr(count_at), "0");
    EXPECT_EQ(w.substr(heading.find("Description"), 41), forty + "! ") << w;
    EXPECT_LT(w.size(), 80u) << "column 80 is never written (it would wrap)";
}

TEST_F(Areas, EditorSaveRefusedWhenAnotherNodeChangedTheList)
{
    write_areas({area("GEN", "General"), area("TECH", "Tech Talk")});
    CHANGEAREA(2, false);
    // Meanwhile another node deletes area 1: Tech Talk is now record 0.
    write_areas({area("TECH", "Tech Talk")});
    console_push_keys("m\x19" "50\rq\r"s);
    edit_current_area();
    std::vector<std::string> names = names_on_disk();
    EXPECT_EQ(names, std::vector<std::string>{"Tech Talk"});
}

TEST_F(Areas, DeletingAnAreaCompactsTheList)
{
    write_areas({area("A1", "Alpha"), area("B2", "Beta"), area("C3", "Gamma"), area("D4", "Delta")});
    MSGHDR h{};
    MSGTXT t{};
    ASSERT_GE(APPENDMSG(MsgBase::area("Beta", 1), h, t), 0);
    MsgBaseFiles files = MsgBase::area("Beta", 1).files();
    ASSERT_TRUE(EXIST(files.hdr));
    console_push_keys("2\r");
    kill_area();
    EXPECT_EQ(names_on_disk(), (std::vector<std::string>{"Alpha", "Gamma", "Delta"}));
    EXPECT_FALSE(EXIST(files.hdr));
    EXPECT_FALSE(EXIST(files.txt));
    BOARDREC a{};
    ASSERT_TRUE(read_area(2, a));
    EXPECT_EQ(a.AREANAME.view(), "Gamma");

    console_push_keys("0\r");  // not above 0: nothing happens
    kill_area();
    EXPECT_EQ(names_on_disk().size(), 3u);
    console_push_keys("9\r");  // no such area
    kill_area();
    EXPECT_EQ(names_on_disk().size(), 3u);
}

TEST_F(Areas, PackCommandDropsTheTenOldestAndTheDeleted)
{
    write_areas({area("GEN", "General"), area("TECH", "Tech Talk")});
    const CommandTable tables[] = {msgbase_commands()};
    set_command_tables(tables);
    COMMANDREC pack{};
    pack.COMM = "!adel";
    DISPATCH(pack);  // no current area yet: nothing to pack
    CHANGEAREA(1, false);
    MSGTXT t{};
    for (int i = 0; i < 14; ++i) {
        MSGHDR h{};
        h.DELETED = i == 12;
        ASSERT_GE(APPENDMSG(MsgBase::area("General", 1), h, t), 0);
    }
    DISPATCH(pack);
    EXPECT_EQ(COUNTMSGS(MsgBase::area("General", 1), true), 3);  // messages 10, 11 and 13

    for (int i = 0; i < 5; ++i)  // eight messages: one pack empties the area
        ASSERT_GE(APPENDMSG(MsgBase::area("General", 1), MSGHDR{}, t), 0);
    DISPATCH(pack);
    EXPECT_EQ(COUNTMSGS(MsgBase::area("General", 1), true), 0);
}
