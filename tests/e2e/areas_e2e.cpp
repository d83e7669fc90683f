// Message areas on the sample board, through the pty: the area the main menu
// enters by itself, choosing an area by its command, the list and what a
// caller may see of it, stepping with ] and [, the conferences, and the
// SysOp's area editor, adding and deleting areas, checked in the area list
// file the node writes (messages/marea001.dat).
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/records.h"
#include "tests/e2e/caller.h"
#include "tests/e2e/harness.h"

using namespace e2e;
namespace fs = std::filesystem;

namespace {

static_assert(sizeof(BOARDREC) == 305, "an area list record is 305 bytes");
static_assert(offsetof(BOARDREC, DESCRIPTION) == 37, "DESCRIPTION is a counted string at offset 37");

constexpr std::string_view sysop_prompt = "SysOp >";
constexpr std::string_view area_prompt = "Message area (? lists them):";
constexpr std::string_view header_title = "Now in";  // the frame of areahdr.ans
constexpr std::string_view editor_title = "Message Area Configuration";
constexpr std::string_view save_question = "Save Changes:";

std::vector<BOARDREC> areas_on_disk(const Board& b, int conf = 1)
{
    std::string bytes = read_file(b.file("messages/marea00" + std::to_string(conf) + ".dat"));
    EXPECT_EQ(bytes.size() % sizeof(BOARDREC), 0u) << "a torn area list";
    std::vector<BOARDREC> recs(bytes.size() / sizeof(BOARDREC));
    if (!recs.empty())
        std::memcpy(recs.data(), bytes.data(), recs.size() * sizeof(BOARDREC));
    return recs;
}

std::vector<std::string> commands_of(const std::vector<BOARDREC>& areas)
{
    std::vector<std::string> v;
    for (const BOARDREC& a : areas)
        v.push_back(a.AREACMD.str());
    return v;
}

// The row whose text contains `text` (0 when none does).
int row_with(Terminal& t, std::string_view text)
{
    for (int row = 1; row <= t.rows(); ++row)
        if (t.row_text(row).find(text) != std::string::npos)
            return row;
    return 0;
}

// The value shown after a label of the main screen's top rows ("area",
// "conference"): what stands from column 52 on.
std::string main_screen_value(Terminal& t, int row) { return t.row_text(row).size() > 51 ? t.row_text(row).substr(51) : ""; }

class AreasTest : public BoardTest {
protected:
    // A node at the start menu; -ANSI where the area editor is used (it
    // places its fields with cursor moves).
    Caller start(bool ansi = false)
    {
        return at_start_menu(start_node(ansi ? std::vector<std::string>{"-ANSI"} : std::vector<std::string>{}));
    }

    static bool log_in_sysop(Caller& c)
    {
        return c.answer("L\r", "Handle or user number:") && c.answer("SysOp\r", "Password:") &&
               c.answer("Quill\r", scan_question) && c.answer("N\r", main_prompt);
    }

    static bool apply(Caller& c, const std::string& handle, const std::string& password)
    {
        return apply_as_new_caller(c, handle, password);
    }

    // The area list shown by M and "?": the commands of its rows, in order.
    static std::vector<std::string> listed_commands(Terminal& t)
    {
        std::vector<std::string> cmds;
        int head = row_with(t, "Area Cmd");
        if (head == 0)
            return cmds;
        for (int row = head + 2; row <= t.rows(); ++row) {
            std::string r = t.row_text(row);
            if (r.rfind(" ", 0) != 0 || r.size() < 2 || r[1] == ' ')
                break;
            cmds.push_back(r.substr(1, r.find(' ', 1) - 1));
        }
        return cmds;
    }

    // The area header on the screen: name, description, count and kind on
    // the rows of its frame.
    // The sample areas' messages: the board tool's welcome messages.
    static int sample_count(std::string_view name)
    {
        return name == "General Chatter" ? 2 : (name == "Tech Talk" || name == "Announcements") ? 1 : 0;
    }
    static void expect_header(Terminal& t, std::string_view name, std::string_view description)
    {
        int title = row_with(t, header_title);
        ASSERT_NE(title, 0) << t.describe();
        EXPECT_NE(t.row_text(title + 2).find("Area        " + std::string(name)), std::string::npos) << t.describe();
        EXPECT_NE(t.row_text(title + 3).find("About       " + std::string(description)), std::string::npos)
            << t.describe();
        EXPECT_NE(t.row_text(title + 4).find("Messages    " + std::to_string(sample_count(name))), std::string::npos)
            << t.describe();
        EXPECT_NE(t.row_text(title + 5).find("Kind        Local"), std::string::npos) << t.describe();
    }

    // A value of the area editor: from column 24 of its row to the frame.
    static std::string editor_value(Terminal& t, int row)
    {
        std::string r = t.row_text(row);
        if (r.size() < 24)
            return "";
        r = r.substr(23);
        std::size_t end = r.find("  ");
        return r.substr(0, end == std::string::npos ? r.find_last_not_of(" |") + 1 : end);
    }
};

// The SysOp logs in: main has entered area 1 by itself and shows it. M with
// "?" lists conference 1, SysOp Only included; TECH enters Tech Talk and
// shows its header. ] and [ step through the areas and stop at both ends
// without a word; 2 switches to conference 2 and its first area, whose list
// holds only its own areas.
TEST_F(AreasTest, SysOpListsChoosesAndStepsThroughTheAreas)
{
    Caller c = start();
    Terminal& t = c.term();
    ASSERT_TRUE(log_in_sysop(c)) << t.describe();
    EXPECT_EQ(main_screen_value(t, 5), "General Chatter") << t.describe();
    EXPECT_EQ(main_screen_value(t, 6), "1") << t.describe();
    EXPECT_NE(node_logs(board()).find("Changed to Area: General Chatter"), std::string::npos);

    ASSERT_TRUE(c.answer("M\r", area_prompt)) << t.describe();
    ASSERT_TRUE(c.answer("?\r", area_prompt)) << t.describe();
    EXPECT_EQ(listed_commands(t), (std::vector<std::string>{"GENERAL", "NEWS", "TECH", "SYSOP"})) << t.describe();
    int sysop_row = row_with(t, " SYSOP ");
    ASSERT_NE(sysop_row, 0) << t.describe();
    EXPECT_EQ(t.row_text(sysop_row), " " + padded("SYSOP", 10) + padded("SysOp Only", 22) +
                                         padded("Notes among the staff", 41) + "    0");

    ASSERT_TRUE(c.answer("tech\r", pause_prompt)) << t.describe();
    expect_header(t, "Tech Talk", "Computers, modems, terminals and code");
    EXPECT_NE(node_logs(board()).find("Changed to Area: Tech Talk"), std::string::npos);
    ASSERT_TRUE(c.answer("x", main_prompt)) << t.describe();
    EXPECT_EQ(main_screen_value(t, 5), "Tech Talk") << t.describe();

    // Forward to the last area, and once more: nothing happens there.
    ASSERT_TRUE(c.answer("]\r", pause_prompt)) << t.describe();
    expect_header(t, "SysOp Only", "Notes among the staff");
    ASSERT_TRUE(c.answer("x", main_prompt)) << t.describe();
    std::size_t at = c.mark();
    ASSERT_TRUE(c.answer("]\r", pause_prompt)) << t.describe();
    EXPECT_EQ(c.since(at).find(header_title), std::string::npos) << c.since(at);
    ASSERT_TRUE(c.answer("x", main_prompt)) << t.describe();
    EXPECT_EQ(main_screen_value(t, 5), "SysOp Only") << t.describe();

    // Back to the first, and once more: it stays there.
    for (const char* name : {"Tech Talk", "Announcements", "General Chatter"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(c.answer("[\r", pause_prompt)) << t.describe();
        int title = row_with(t, header_title);
        ASSERT_NE(title, 0) << t.describe();
        EXPECT_NE(t.row_text(title + 2).find(name), std::string::npos) << t.describe();
        ASSERT_TRUE(c.answer("x", main_prompt)) << t.describe();
        EXPECT_EQ(main_screen_value(t, 5), name) << t.describe();
    }
    at = c.mark();
    ASSERT_TRUE(c.answer("[\r", pause_prompt)) << t.describe();
    EXPECT_EQ(c.since(at).find(header_title), std::string::npos) << c.since(at);
    ASSERT_TRUE(c.answer("x", main_prompt)) << t.describe();
    EXPECT_EQ(main_screen_value(t, 5), "General Chatter") << t.describe();

    // Conference 2: its first area, its own list.
    ASSERT_TRUE(c.answer("2\r", pause_prompt)) << t.describe();
    expect_header(t, "Games and Doors", "Door games, high scores and tips");
    ASSERT_TRUE(c.answer("x", main_prompt)) << t.describe();
    EXPECT_EQ(main_screen_value(t, 5), "Games and Doors") << t.describe();
    EXPECT_EQ(main_screen_value(t, 6), "2") << t.describe();
    ASSERT_TRUE(c.answer("M\r", area_prompt)) << t.describe();
    ASSERT_TRUE(c.answer("?\r", area_prompt)) << t.describe();
    EXPECT_EQ(listed_commands(t), (std::vector<std::string>{"GAMES", "SWAP"})) << t.describe();
    // An answer of nothing keeps the area.
    ASSERT_TRUE(c.answer("\r", pause_prompt)) << t.describe();
    ASSERT_TRUE(c.answer("x", main_prompt)) << t.describe();
    EXPECT_EQ(main_screen_value(t, 5), "Games and Doors") << t.describe();

    ASSERT_TRUE(c.answer("1\r", pause_prompt)) << t.describe();
    expect_header(t, "General Chatter", "Anything goes, within reason");
}

// A new caller (level 10) does not see the SysOp's area in the list, and
// typing its command is ignored without a word. Stepping onto it is refused:
// the header of the area he is in comes again, and the next step back lands
// on the area before the refused one.
TEST_F(AreasTest, NewCallerDoesNotSeeOrEnterTheSysOpArea)
{
    Caller c = start();
    Terminal& t = c.term();
    ASSERT_TRUE(apply(c, "Wren", "feather")) << t.describe();
    EXPECT_EQ(main_screen_value(t, 5), "General Chatter") << t.describe();

    ASSERT_TRUE(c.answer("M\r", area_prompt)) << t.describe();
    ASSERT_TRUE(c.answer("?\r", area_prompt)) << t.describe();
    EXPECT_EQ(listed_commands(t), (std::vector<std::string>{"GENERAL", "NEWS", "TECH"})) << t.describe();
    EXPECT_EQ(row_with(t, "SysOp Only"), 0) << t.describe();
    std::size_t at = c.mark();
    ASSERT_TRUE(c.answer("SYSOP\r", pause_prompt)) << t.describe();
    EXPECT_EQ(c.since(at).find(header_title), std::string::npos) << c.since(at);
    ASSERT_TRUE(c.answer("x", main_prompt)) << t.describe();
    EXPECT_EQ(main_screen_value(t, 5), "General Chatter") << t.describe();

    ASSERT_TRUE(c.answer("M\r", area_prompt)) << t.describe();
    ASSERT_TRUE(c.answer("TECH\r", pause_prompt)) << t.describe();
    ASSERT_TRUE(c.answer("x", main_prompt)) << t.describe();
    ASSERT_TRUE(c.answer("]\r", pause_prompt)) << t.describe();
    expect_header(t, "Tech Talk", "Computers, modems, terminals and code");
    ASSERT_TRUE(c.answer("x", main_prompt)) << t.describe();
    EXPECT_EQ(main_screen_value(t, 5), "Tech Talk") << t.describe();
    EXPECT_EQ(node_logs(board()).find("Changed to Area: SysOp Only"), std::string::npos);

    ASSERT_TRUE(c.answer("[\r", pause_prompt)) << t.describe();
    expect_header(t, "Tech Talk", "Computers, modems, terminals and code");
    ASSERT_TRUE(c.answer("x", main_prompt)) << t.describe();
    ASSERT_TRUE(c.answer("[\r", pause_prompt)) << t.describe();
    expect_header(t, "Announcements", "News of the board, from the SysOp");
}

// The SysOp chooses Tech Talk and edits it from the SysOp menu: a new
// description typed over the old one and saved with Yes is in the area list
// file at the area's record, every other byte of the file as before. An
// edit answered No leaves the file alone.
TEST_F(AreasTest, SysOpEditsTheCurrentAreasDescription)
{
    const std::string list = board().file("messages/marea001.dat");
    const std::string before = read_file(list);
    ASSERT_EQ(before.size(), 4 * sizeof(BOARDREC));

    Caller c = start(true);
    Terminal& t = c.term();
    ASSERT_TRUE(log_in_sysop(c)) << t.describe();
    ASSERT_TRUE(c.answer("M\r", area_prompt)) << t.describe();
    ASSERT_TRUE(c.answer("TECH\r", pause_prompt)) << t.describe();
    ASSERT_TRUE(c.answer("x", main_prompt)) << t.describe();
    ASSERT_TRUE(c.answer("S\r", sysop_prompt)) << t.describe();
    EXPECT_NE(t.row_text(row_with(t, "[E]")).find("Edit the current area: Tech Talk"), std::string::npos)
        << t.describe();

    ASSERT_TRUE(c.answer("E\r", editor_title)) << t.describe();
    ASSERT_TRUE(c.wait_for_count("Computers, modems, terminals and code", 2)) << t.describe();
    EXPECT_EQ(editor_value(t, 6), "Computers, modems, terminals and code") << t.describe();
    // Ctrl-Y empties the field; the new text goes in its place.
    t.send("D");
    ASSERT_TRUE(c.answer("\x19" "Circuits, wires and code\r", "Circuits, wires and code")) << t.describe();
    ASSERT_TRUE(c.answer("Q", save_question)) << t.describe();
    ASSERT_TRUE(c.answer("Y", pause_prompt)) << t.describe();

    std::string after = read_file(list);
    ASSERT_EQ(after.size(), before.size());
    const std::size_t rec = 2 * sizeof(BOARDREC), desc = rec + 37;
    EXPECT_EQ(static_cast<unsigned char>(after[desc]), 24u);  // the counted string's length
    EXPECT_EQ(after.substr(desc + 1, 24), "Circuits, wires and code");
    EXPECT_EQ(after.substr(desc + 25, 16), std::string(16, '\0'));
    EXPECT_EQ(after.substr(0, desc), before.substr(0, desc));
    EXPECT_EQ(after.substr(desc + 41), before.substr(desc + 41));
    EXPECT_NE(node_logs(board()).find("Edit: Tech Talk"), std::string::npos);

    // Edited again, answered No: the file stays as it is.
    ASSERT_TRUE(c.answer("x", sysop_prompt)) << t.describe();
    ASSERT_TRUE(c.answer("E\r", editor_title)) << t.describe();
    t.send("D");
    ASSERT_TRUE(c.answer("\x19" "Never saved\r", "Never saved")) << t.describe();
    ASSERT_TRUE(c.answer("Q", save_question)) << t.describe();
    ASSERT_TRUE(c.answer("N", pause_prompt)) << t.describe();
    EXPECT_EQ(read_file(list), after);
}

// A adds an area: the editor opens on the defaults of a new area; with a
// command and a name typed and Yes, the list holds one area more, at its
// end. K deletes area 2 (Announcements) with its message files; the list
// shrinks by one, the later areas move down, and ] from area 1 now reaches
// Tech Talk. An empty answer to K deletes nothing.
TEST_F(AreasTest, SysOpAddsAnAreaAndDeletesOne)
{
    // Message files of Announcements and of General Chatter.
    for (const char* f : {"Announceme.HDR", "Announceme.NDX", "Announceme.001", "GeneralCha.HDR"})
        std::ofstream(board().file(std::string("messages/") + f)) << "x";

    Caller c = start(true);
    Terminal& t = c.term();
    ASSERT_TRUE(log_in_sysop(c)) << t.describe();
    ASSERT_TRUE(c.answer("S\r", sysop_prompt)) << t.describe();

    ASSERT_TRUE(c.answer("A\r", editor_title)) << t.describe();
    ASSERT_TRUE(c.wait_for_count("New Message Area", 1)) << t.describe();
    EXPECT_EQ(editor_value(t, 4), "New") << t.describe();
    EXPECT_EQ(editor_value(t, 5), "New Area") << t.describe();
    EXPECT_EQ(editor_value(t, 11), "100") << t.describe();
    t.send("C");
    ASSERT_TRUE(c.answer("\x19" "BIRDS\r", "BIRDS")) << t.describe();
    t.send("N");
    ASSERT_TRUE(c.answer("\x19" "Bird Watching\r", "Bird Watching")) << t.describe();
    ASSERT_TRUE(c.answer("Q", save_question)) << t.describe();
    ASSERT_TRUE(c.answer("Y", sysop_prompt)) << t.describe();

    std::vector<BOARDREC> areas = areas_on_disk(board());
    ASSERT_EQ(commands_of(areas), (std::vector<std::string>{"GENERAL", "NEWS", "TECH", "SYSOP", "BIRDS"}));
    const BOARDREC& added = areas[4];
    EXPECT_EQ(added.AREANAME.str(), "Bird Watching");
    EXPECT_EQ(added.DESCRIPTION.str(), "New Message Area");
    EXPECT_EQ(added.SUBOP.str(), "SysOp");
    EXPECT_EQ(added.FLAGS.str(), "(s1)");
    EXPECT_EQ(added.POSTFLAGS.str(), "(s1)");
    EXPECT_EQ(added.MAXMSGS, 100);
    EXPECT_EQ(added.NUMTODEL, 25);
    EXPECT_EQ(added.NETTYPE, 1);
    EXPECT_FALSE(added.PRIV);

    // K with nothing typed: nothing goes.
    ASSERT_TRUE(c.answer("K\r", "Delete Message Area #:")) << t.describe();
    EXPECT_NE(c.plain().find("Current Area:General Chatter (1)"), std::string::npos) << t.describe();
    ASSERT_TRUE(c.answer("\r", sysop_prompt)) << t.describe();
    EXPECT_EQ(areas_on_disk(board()).size(), 5u);

    ASSERT_TRUE(c.answer("K\r", "Delete Message Area #:")) << t.describe();
    ASSERT_TRUE(c.answer("2\r", sysop_prompt)) << t.describe();
    EXPECT_EQ(commands_of(areas_on_disk(board())), (std::vector<std::string>{"GENERAL", "TECH", "SYSOP", "BIRDS"}));
    for (const char* f : {"Announceme.HDR", "Announceme.NDX", "Announceme.001"})
        EXPECT_FALSE(fs::exists(board().file(std::string("messages/") + f))) << f;
    EXPECT_TRUE(fs::exists(board().file("messages/GeneralCha.HDR")));
    EXPECT_NE(node_logs(board()).find("Deleted Area: Announcements"), std::string::npos);

    // On the main menu the list is the new one.
    ASSERT_TRUE(c.answer("Q\r", main_prompt)) << t.describe();
    ASSERT_TRUE(c.answer("]\r", pause_prompt)) << t.describe();
    expect_header(t, "Tech Talk", "Computers, modems, terminals and code");
    ASSERT_TRUE(c.answer("x", main_prompt)) << t.describe();
    ASSERT_TRUE(c.answer("M\r", area_prompt)) << t.describe();
    ASSERT_TRUE(c.answer("?\r", area_prompt)) << t.describe();
    EXPECT_EQ(listed_commands(t), (std::vector<std::string>{"GENERAL", "TECH", "SYSOP", "BIRDS"})) << t.describe();
}

}  // namespace
