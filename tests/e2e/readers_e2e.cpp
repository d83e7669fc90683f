// Messages on the sample board, through the pty: posting with the editor,
// reading, a reply with a quote, editing one's own message and being
// refused another's, deleting, the newscan a login offers across the areas,
// the oldest messages going when an area is full, and two nodes: a message
// posted on one shows up in the other's newscan. What the node wrote is
// checked in the message files (messages/GeneralCh.HDR and .001).
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/records.h"
#include "tests/e2e/caller.h"
#include "tests/e2e/harness.h"
#include "tests/unit/run_process.h"

using namespace e2e;

namespace {

constexpr std::string_view scan_title = "Newscan Messages - (?/Help)";

class ReadersTest : public BoardTest {
protected:
    Caller start()
    {
        return at_start_menu(start_node({"-ANSI"}));
    }
    // The SysOp logs in and answers the newscan offer.
    static bool log_in_sysop(Caller& c, bool scan)
    {
        return c.answer("L\r", "Handle or user number:") && c.answer("SysOp\r", "Password:") &&
               c.answer("Quill\r", scan_question) && (scan || c.answer("N\r", main_prompt));
    }
    // E at the main menu: addressee, title, not anonymous, the lines in the
    // editor, /S. True once the menu is back.
    static bool post(Caller& c, const std::string& to, const std::string& title, const std::vector<std::string>& lines,
                     std::string_view after = "Message saved.")
    {
        if (!(c.answer("E\r", "To:") && c.answer(to + "\r", "Subject:") && c.answer(title + "\r", "anonymous?") &&
              c.answer("N", "Insert")))
            return false;
        for (const std::string& l : lines)
            c.term().send(l + "\r");
        return c.answer("/", save_prompt) && c.answer("S\r", after) && c.answer("x", main_prompt);
    }
    std::vector<MSGHDR> headers(const std::string& base = "GeneralCh") const
    {
        return read_records<MSGHDR>(board().file("messages/" + base + ".HDR"));
    }
    int new_posts_counted() const
    {
        std::vector<STATUSREC> s = read_records<STATUSREC>(board().file("data/STATUS.DAT"));
        return s.empty() ? -1 : s[0].NEWPOSTS;
    }
    std::vector<MSGTXT> texts(const std::string& base = "GeneralCh") const
    {
        return read_records<MSGTXT>(board().file("messages/" + base + ".001"));
    }
    static std::vector<std::string> lines_of(const MSGTXT& t)
    {
        std::vector<std::string> out;
        for (int i = 0; i < t.NUMLINES; ++i)
            out.push_back(t.TEXT[i].str());
        return out;
    }
    // The caller's last-read ID in an area's index.
    int last_read(const std::string& base, std::string_view handle) const
    {
        for (const LASTMSGREC& e : read_records<LASTMSGREC>(board().file("messages/" + base + ".NDX")))
            if (e.HANDLE.view() == handle)
                return e.LASTMSG;
        return -99;
    }
};

}  // namespace

// A new caller posts in General Chatter; R reads it (message 3 of 3, after
// the two welcome messages); R at the bar replies, quoting it; the reply is
// stored after it with "Re:", the answered message's ID and the quote, and
// the answered message counts the reply.
TEST_F(ReadersTest, PostReadAndReplyWithAQuote)
{
    Caller c = start();
    Terminal& t = c.term();
    ASSERT_TRUE(apply_as_new_caller(c, "Wren", "feather")) << t.describe();
    const int new_posts = new_posts_counted();
    ASSERT_TRUE(post(c, "", "First post", {"Hello from Wren", "a second line"})) << t.describe();
    EXPECT_EQ(new_posts_counted(), new_posts + 1) << "the board's count of posts the SysOp has not seen";
    ASSERT_EQ(headers().size(), 3u);
    EXPECT_EQ(headers()[2].FROM.str(), "Wren");
    EXPECT_EQ(headers()[2].SENDTO.str(), "All");
    // The empty line the /S was typed on stays with the text.
    EXPECT_EQ(lines_of(texts()[2]), (std::vector<std::string>{"Hello from Wren", "a second line", ""}));
    EXPECT_NE(node_logs(board()).find("Posted Message: First post"), std::string::npos);

    ASSERT_TRUE(c.answer("R\r", "Range")) << t.describe();
    EXPECT_NE(c.plain().find("Range [1..3]"), std::string::npos);
    ASSERT_TRUE(c.answer("3\r", read_bar)) << t.describe();
    // A new caller's header is the sample board's header.1.
    EXPECT_NE(t.row_text(2).find("Number 3 of 3"), std::string::npos) << t.describe();
    EXPECT_NE(t.row_text(2).find("Area   General Chatter"), std::string::npos) << t.describe();
    EXPECT_NE(t.row_text(3).find("From   Wren"), std::string::npos) << t.describe();
    EXPECT_NE(t.row_text(4).find("To     All"), std::string::npos) << t.describe();
    EXPECT_NE(t.row_text(5).find("Title  First post"), std::string::npos) << t.describe();
    EXPECT_EQ(t.row_text(7), "Hello from Wren") << t.describe();

    // The reply: addressee and title as proposed, a quote of everything.
    ASSERT_TRUE(c.answer("R", "To:")) << t.describe();
    ASSERT_TRUE(c.answer("\r", "Subject:")) << t.describe();
    ASSERT_TRUE(c.answer("\r", "anonymous?")) << t.describe();
    ASSERT_TRUE(c.answer("N", "Insert")) << t.describe();
    ASSERT_TRUE(c.answer("/", save_prompt)) << t.describe();
    ASSERT_TRUE(c.answer("Q\r", "Start of Quote")) << t.describe();
    ASSERT_TRUE(c.answer("A\r", "Insert")) << t.describe();
    t.send("I agree\r");
    ASSERT_TRUE(c.answer("/", save_prompt)) << t.describe();
    ASSERT_TRUE(c.answer("S\r", read_bar)) << t.describe();
    ASSERT_TRUE(c.answer("Q", pause_prompt)) << t.describe();
    ASSERT_TRUE(c.answer("x", main_prompt)) << t.describe();

    const std::vector<MSGHDR> h = headers();
    ASSERT_EQ(h.size(), 4u);
    EXPECT_EQ(h[3].TITLE.str(), "Re: First post");
    EXPECT_EQ(h[3].SENDTO.str(), "Wren");
    EXPECT_EQ(+h[3].BACK, +h[2].ID);
    EXPECT_EQ(+h[2].NUMREPLY, 1);
    EXPECT_GE(+h[2].NUMREAD, 1);
    const std::vector<std::string> reply = lines_of(texts()[3]);
    EXPECT_NE(std::find(reply.begin(), reply.end(), "W> Hello from Wren"), reply.end());
    EXPECT_NE(std::find(reply.begin(), reply.end(), "W> a second line"), reply.end());
    EXPECT_NE(std::find(reply.begin(), reply.end(), "I agree"), reply.end());
}

// U edits the caller's own message (the stored text comes back into the
// editor); another's is refused, and so is a message that does not exist.
// K deletes the caller's own message after asking.
TEST_F(ReadersTest, EditOwnRefuseOthersAndDelete)
{
    Caller c = start();
    Terminal& t = c.term();
    ASSERT_TRUE(apply_as_new_caller(c, "Wren", "feather")) << t.describe();
    ASSERT_TRUE(post(c, "", "Mine", {"my words"})) << t.describe();
    const std::vector<MSGHDR> before = headers();

    ASSERT_TRUE(c.answer("U\r", "Edit which message:")) << t.describe();
    ASSERT_TRUE(c.answer("3\r", "To:")) << t.describe();
    ASSERT_TRUE(c.answer("\r", "Subject:")) << t.describe();
    ASSERT_TRUE(c.answer("\r", "anonymous?")) << t.describe();
    ASSERT_TRUE(c.answer("N", "Insert")) << t.describe();
    // At the start of the first line; then to a new empty line for /S.
    t.send("edited ");
    t.send("\x17\r");  // Ctrl-W: the end of the line
    ASSERT_TRUE(c.answer("/", save_prompt)) << t.describe();
    ASSERT_TRUE(c.answer("S\r", pause_prompt)) << t.describe();
    ASSERT_TRUE(c.answer("x", main_prompt)) << t.describe();
    std::vector<MSGHDR> h = headers();
    ASSERT_EQ(h.size(), 3u);
    EXPECT_EQ(texts()[2].TEXT[0].str(), "edited my words");
    EXPECT_EQ(+h[2].ID, +before[2].ID);
    EXPECT_EQ(h[2].FROM.str(), "Wren");

    // A welcome message of the SysOp's, and one past the end.
    for (const char* n : {"1\r", "9\r"}) {
        SCOPED_TRACE(n);
        std::size_t mark = c.mark();
        ASSERT_TRUE(c.answer("U\r", "Edit which message:")) << t.describe();
        ASSERT_TRUE(c.answer(n, pause_prompt)) << t.describe();
        EXPECT_NE(c.since(mark).find(n[0] == '1' ? "Message doesn't belong to you..." : "Message 8 of"),
                  std::string::npos)
            << c.since(mark);
        ASSERT_TRUE(c.answer("x", main_prompt)) << t.describe();
    }
    EXPECT_EQ(std::memcmp(&headers()[0], &before[0], sizeof(MSGHDR)), 0);
    EXPECT_EQ(headers().size(), 3u);

    ASSERT_TRUE(c.answer("K\r", "Range")) << t.describe();
    ASSERT_TRUE(c.answer("1-3\r", "doesn't belong")) << t.describe();
    ASSERT_TRUE(c.wait_for_count("Read message first?", 1)) << t.describe();
    ASSERT_TRUE(c.answer("N", "Delete this message?")) << t.describe();
    ASSERT_TRUE(c.answer("Y", pause_prompt)) << t.describe();
    EXPECT_NE(c.plain().find("Message Deleted"), std::string::npos);
    ASSERT_TRUE(c.answer("x", main_prompt)) << t.describe();
    h = headers();
    EXPECT_FALSE(h[0].DELETED);
    EXPECT_FALSE(h[1].DELETED);
    EXPECT_TRUE(h[2].DELETED);
    EXPECT_NE(node_logs(board()).find("Deleted Message: Mine"), std::string::npos);
}

// The login's offer: every area with something new, message by message,
// the question to post after each area; the caller's last-read entries end
// at the last message shown. Z later finds nothing new.
TEST_F(ReadersTest, NewscanOfferedAtLoginAcrossTheAreas)
{
    Caller c = start();
    Terminal& t = c.term();
    ASSERT_TRUE(log_in_sysop(c, true)) << t.describe();
    ASSERT_TRUE(c.answer("Y\r", scan_title)) << t.describe();
    EXPECT_NE(c.plain().find("New Scanning Area: General Chatter"), std::string::npos);
    EXPECT_NE(t.screen_text().find("Title  Say hello"), std::string::npos) << t.describe();
    ASSERT_TRUE(c.answer("N", scan_title)) << t.describe();
    EXPECT_NE(t.screen_text().find("Title  House rules"), std::string::npos) << t.describe();
    ASSERT_TRUE(c.answer("N", "Post a message in this area?")) << t.describe();
    ASSERT_TRUE(c.answer("N", scan_title)) << t.describe();
    EXPECT_NE(t.screen_text().find("Title  The roost is open"), std::string::npos) << t.describe();
    ASSERT_TRUE(c.answer("N", "Post a message in this area?")) << t.describe();
    ASSERT_TRUE(c.answer("N", scan_title)) << t.describe();
    EXPECT_NE(t.screen_text().find("Title  Terminals that work"), std::string::npos) << t.describe();
    ASSERT_TRUE(c.answer("N", "Post a message in this area?")) << t.describe();
    ASSERT_TRUE(c.answer("N", "Press a key for the main menu")) << t.describe();
    ASSERT_TRUE(c.answer("x", main_prompt)) << t.describe();
    EXPECT_EQ(c.count(scan_title), 4u);
    EXPECT_EQ(last_read("GeneralCh", "SysOp"), 1);
    EXPECT_EQ(last_read("Announceme", "SysOp"), 0);
    EXPECT_EQ(last_read("TechTalk", "SysOp"), 0);

    ASSERT_TRUE(c.answer("Z\r", pause_prompt)) << t.describe();
    EXPECT_EQ(c.count(scan_title), 4u) << "nothing new the second time";
    ASSERT_TRUE(c.answer("x", main_prompt)) << t.describe();
}

// An area of at most 10 messages that deletes 3 when full: the post that
// makes 10 leaves 7, the three oldest gone.
TEST_F(ReadersTest, AFullAreaLosesItsOldestMessages)
{
    // General Chatter: MAXMSGS 10, NUMTODEL 3; seven more messages beside
    // the two welcome ones.
    {
        std::string list = read_file(board().file("messages/marea001.dat"));
        const std::int16_t max = 10, kill = 3;
        std::memcpy(list.data() + offsetof(BOARDREC, MAXMSGS), &max, 2);
        std::memcpy(list.data() + offsetof(BOARDREC, NUMTODEL), &kill, 2);
        std::ofstream(board().file("messages/marea001.dat"), std::ios::binary) << list;
        std::string hdr = read_file(board().file("messages/GeneralCh.HDR"));
        std::string txt = read_file(board().file("messages/GeneralCh.001"));
        for (int i = 2; i < 9; ++i) {
            MSGHDR h{};
            h.FROM = "Bob";
            h.SENDTO = "All";
            h.TITLE = "Old " + std::to_string(i);
            h.ID = i;
            MSGTXT x{};
            x.TEXT[0] = "old";
            x.NUMLINES = 1;
            hdr.append(reinterpret_cast<const char*>(&h), sizeof h);
            txt.append(reinterpret_cast<const char*>(&x), sizeof x);
        }
        std::ofstream(board().file("messages/GeneralCh.HDR"), std::ios::binary) << hdr;
        std::ofstream(board().file("messages/GeneralCh.001"), std::ios::binary) << txt;
    }
    Caller c = start();
    Terminal& t = c.term();
    ASSERT_TRUE(apply_as_new_caller(c, "Wren", "feather")) << t.describe();
    ASSERT_TRUE(post(c, "", "The tenth", {"ten"}, "Auto-Deleting first 3 messages.")) << t.describe();
    const std::vector<MSGHDR> h = headers();
    ASSERT_EQ(h.size(), 7u);
    EXPECT_EQ(texts().size(), 7u);
    EXPECT_EQ(h[0].TITLE.str(), "Old 3");
    EXPECT_EQ(h[6].TITLE.str(), "The tenth");
    EXPECT_EQ(+h[6].ID, 9);
    EXPECT_NE(node_logs(board()).find("Purging messages flagged as deleted..."), std::string::npos);
}

// Two nodes: the SysOp on node 1 has read everything; a caller on node 2
// posts; node 1's newscan of its area shows that message alone. While node
// 1 shows it, node 2 sees the SysOp "Reading Message".
TEST_F(ReadersTest, AMessagePostedOnOneNodeIsNewOnTheOther)
{
    ProcessResult r = run_program("corvcfg", {"-d", board().dir(), "node", "add", "2"});
    ASSERT_EQ(r.code, 0) << r.out;

    Caller one = start();
    ASSERT_TRUE(log_in_sysop(one, true)) << one.term().describe();
    // The login's newscan: the four welcome messages read, nothing posted.
    ASSERT_TRUE(one.answer("Y\r", scan_title)) << one.term().describe();
    const std::string_view post_q = "Post a message in this area?";
    for (std::string_view next : {scan_title, post_q, scan_title, post_q, scan_title, post_q,
                                  std::string_view("Press a key for the main menu")})
        ASSERT_TRUE(one.answer("N", next)) << one.term().describe();
    ASSERT_TRUE(one.answer("x", main_prompt)) << one.term().describe();
    ASSERT_EQ(last_read("GeneralCh", "SysOp"), 1);

    Terminal two_t(program_path("corvants"), {"-ANSI"}, board().file("nodes/2"));
    Caller two(two_t);
    ASSERT_TRUE(two.wait_for_count(start_prompt, 1)) << two_t.describe();
    ASSERT_TRUE(apply_as_new_caller(two, "Wren", "feather")) << two_t.describe();
    ASSERT_TRUE(post(two, "", "From node two", {"posted on node 2"})) << two_t.describe();

    ASSERT_TRUE(one.answer("A\r", scan_title)) << one.term().describe();
    EXPECT_NE(one.term().screen_text().find("Title  From node two"), std::string::npos) << one.term().describe();
    EXPECT_NE(one.term().screen_text().find("posted on node 2"), std::string::npos) << one.term().describe();
    EXPECT_EQ(one.count(scan_title), 5u) << "only the new message";

    ASSERT_TRUE(two.answer("W\r", pause_prompt)) << two_t.describe();
    EXPECT_NE(two_t.screen_text().find("Reading Message"), std::string::npos) << two_t.describe();
    ASSERT_TRUE(two.answer("x", main_prompt)) << two_t.describe();

    ASSERT_TRUE(one.answer("N", "Post a message in this area?")) << one.term().describe();
    ASSERT_TRUE(one.answer("N", pause_prompt)) << one.term().describe();
    EXPECT_EQ(last_read("GeneralCh", "SysOp"), 2);
}
