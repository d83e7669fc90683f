// The message editor on a real terminal: a post typed with word wrap, the
// terminal's own cursor keys, the help screen of the sample board and /S;
// a reply that quotes a range of the message answered. What the node wrote
// is checked in General Chatter's message files.
#include <string>
#include <string_view>
#include <vector>

#include "core/records.h"
#include "tests/e2e/caller.h"
#include "tests/e2e/harness.h"

using namespace e2e;

namespace {


std::string rep(std::string_view s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

class EditorTest : public BoardTest {
protected:
    Caller start_as_new_caller()
    {
        Caller c = at_start_menu(start_node({"-ANSI"}));
        EXPECT_TRUE(apply_as_new_caller(c, "Wren", "feather")) << c.term().describe();
        return c;
    }
    std::vector<std::string> stored_lines(std::size_t k) const
    {
        std::vector<MSGTXT> texts = read_records<MSGTXT>(board().file("messages/GeneralCh.001"));
        std::vector<std::string> out;
        if (k < texts.size())
            for (int i = 0; i < texts[k].NUMLINES; ++i)
                out.push_back(texts[k].TEXT[i].str());
        return out;
    }
};

}  // namespace

TEST_F(EditorTest, PostWithWrapCursorKeysAndHelp)
{
    Caller c = start_as_new_caller();
    Terminal& t = c.term();
    ASSERT_TRUE(c.answer("E\r", "To:")) << t.describe();
    ASSERT_TRUE(c.answer("\r", "Subject:")) << t.describe();
    ASSERT_TRUE(c.answer("Wrapping\r", "anonymous?")) << t.describe();
    ASSERT_TRUE(c.answer("N", "Insert")) << t.describe();
    EXPECT_NE(t.row_text(1).find("Corvantis Pro"), std::string::npos) << t.describe();
    EXPECT_NE(t.row_text(1).find("/? For Help"), std::string::npos) << t.describe();
    EXPECT_NE(t.row_text(1).find("AutoSig: On"), std::string::npos) << t.describe();
    EXPECT_EQ(t.cell_text(34, 1), "I");

    // The 79th character ends the word "wrap": the word goes to the next line.
    const std::string words = rep("word ", 15);
    t.send(words + "wrapped here and more");
    ASSERT_TRUE(t.wait_for_text("wrapped here and more")) << t.describe();
    EXPECT_EQ(t.row_text(3), words.substr(0, 74));
    EXPECT_EQ(t.row_text(4), "wrapped here and more");
    EXPECT_EQ(t.cursor(), std::make_pair(22, 4));

    // The terminal's cursor keys, none of them typed as text.
    t.send(std::string(keys::up) + std::string(keys::home) + "> ");
    ASSERT_TRUE(t.wait_for_text("> word")) << t.describe();
    EXPECT_EQ(t.cursor(), std::make_pair(3, 3));
    t.send(std::string(keys::end) + std::string(keys::down) + "!");
    ASSERT_TRUE(t.wait_for_text("more!")) << t.describe();
    EXPECT_EQ(t.row_text(3), "> " + words.substr(0, 74));

    // Help is the sample board's screen; a key brings the text back.
    t.send("\r\x15");
    ASSERT_TRUE(t.wait_for_text("[Press any key]")) << t.describe();
    EXPECT_NE(t.screen_text().find("Message Editor"), std::string::npos) << t.describe();
    EXPECT_NE(t.row_text(24).find("[Press any key]"), std::string::npos) << t.describe();
    t.send("x");
    ASSERT_TRUE(t.wait_for_text("> word")) << t.describe();
    EXPECT_EQ(t.row_text(4), "wrapped here and more!");

    ASSERT_TRUE(c.answer("/", save_prompt)) << t.describe();
    ASSERT_TRUE(c.answer("S\r", "Message saved.")) << t.describe();
    ASSERT_TRUE(c.answer("x", main_prompt)) << t.describe();
    EXPECT_EQ(stored_lines(2), (std::vector<std::string>{"> " + words.substr(0, 74), "wrapped here and more!", ""}));
}

// /Q with a start and an end line: the quote stands in the editor as the
// caller will store it, pipe codes unexpanded, and is stored so.
TEST_F(EditorTest, ReplyQuotesARange)
{
    Caller c = start_as_new_caller();
    Terminal& t = c.term();
    ASSERT_TRUE(c.answer("R\r", "Range")) << t.describe();
    ASSERT_TRUE(c.answer("1\r", read_bar)) << t.describe();
    ASSERT_TRUE(c.answer("R", "To:")) << t.describe();
    ASSERT_TRUE(c.answer("\r", "Subject:")) << t.describe();
    ASSERT_TRUE(c.answer("\r", "anonymous?")) << t.describe();
    ASSERT_TRUE(c.answer("N", "Insert")) << t.describe();
    ASSERT_TRUE(c.answer("/", save_prompt)) << t.describe();
    ASSERT_TRUE(c.answer("Q\r", "Start of Quote")) << t.describe();
    EXPECT_NE(t.screen_text().find("Quoting Message"), std::string::npos) << t.describe();
    ASSERT_TRUE(c.answer("2\r", "End line")) << t.describe();
    ASSERT_TRUE(c.answer("3\r", "Insert")) << t.describe();
    EXPECT_NE(t.row_text(3).find("]|PR Quoting SysOp |ST["), std::string::npos) << t.describe();
    t.send("Thanks!");
    ASSERT_TRUE(t.wait_for_text("Thanks!")) << t.describe();
    EXPECT_EQ(t.cursor(), std::make_pair(8, 8));
    ASSERT_TRUE(c.answer("\r/", save_prompt)) << t.describe();
    ASSERT_TRUE(c.answer("S\r", read_bar)) << t.describe();

    const std::vector<std::string> answered = stored_lines(0);
    ASSERT_GE(answered.size(), 3u);
    EXPECT_EQ(stored_lines(2),
              (std::vector<std::string>{"|IS\xC4\xC4|IN=|ST]|PR Quoting SysOp |ST[|IN=|IS\xC4\xC4|RE", "",
                                        "S> " + answered[1], "S> " + answered[2], "|RE", "Thanks!", ""}));
}
