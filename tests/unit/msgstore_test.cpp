// Message base storage: file names, append/read/rewrite/count, the last-read
// index, packing, damaged files, newscan across a pack, and several nodes
// posting into one area while another packs it.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/cnfgrec.h"
#include "core/gensubs.h"
#include "core/recfile.h"
#include "core/records.h"
#include "core/vars.h"
#include "msgbase/base_screens.h"
#include "msgbase/storage.h"
#include "platform/console.h"
#include "term/output.h"
#include "tests/unit/temp_dir.h"
#include "users/users.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view AREA = "General Discussion Board";
constexpr std::uint8_t CONF = 1;

// The area most tests use.
MsgBase area_base() { return MsgBase::area(AREA, CONF); }

MSGHDR header(const std::string& title, const std::string& from = "Ann Reed")
{
    MSGHDR h{};
    h.FROM = from;
    h.SENDTO = "All";
    h.TITLE = title;
    h.ID = 4242;  // APPENDMSG must replace it
    return h;
}

// Texts are 16 KB: kept on the heap.
std::unique_ptr<MSGTXT> text(const std::string& line)
{
    auto t = std::make_unique<MSGTXT>();
    t->TEXT[0] = line;
    t->NUMLINES = 1;
    return t;
}

long size_of(const std::string& path)
{
    std::error_code ec;
    auto n = fs::file_size(path, ec);
    return ec ? -1 : static_cast<long>(n);
}

std::vector<LASTMSGREC> index_entries(const std::string& path)
{
    std::vector<LASTMSGREC> out;
    RecordFile<LASTMSGREC> f(path, OpenMode::Read);
    LASTMSGREC e;
    while (f.is_open() && f.read(e))
        out.push_back(e);
    return out;
}

class MsgStore : public ::testing::Test {
protected:
    // The session records (UREC and MYSTR blank; CNF from the set-up below).
    SessionRecords records_;

    void SetUp() override
    {
        console_open_capture();
        EMULATION = Emulation::Ansi;
        OUTTARGET = OutputTarget::Both;
        init_output();
        setup_config_in(dir_.path());
        fs::create_directories(CNF->MSGDIR.str());
        fs::create_directories(CNF->DATADIR.str());
        CURUFILE = "users";
        INITUSERLIST("users");
        for (const char* handle : {"Ann Reed", "Bob Stone"}) {
            USERREC u{};
            u.USERVERSION = 65;
            u.HANDLE = handle;
            ASSERT_GT(add_new_user("users", u), 0);
        }
        UREC->HANDLE = "Ann Reed";
        UNUM = 2;
        pin_clock(1717243200);  // 2024-06-01 12:00 UTC
        init_base_screens();     // the index lines on the screen, as in the node
    }
    void TearDown() override
    {
        console_close();
        pin_clock(0);
        UNUM = -1;
    }

    MsgBaseFiles files(const MsgBase& base = area_base()) const { return base.files(); }

    // Messages titled "Msg 0".. with the same text line.
    void post(int n, const MsgBase& base = area_base())
    {
        for (int i = 0; i < n; ++i) {
            const int k = COUNTMSGS(base, true);
            const std::string title = "Msg " + std::to_string(k);
            ASSERT_EQ(APPENDMSG(base, header(title), *text(title)), k);
        }
    }
    void delete_msg(long k)
    {
        MSGHDR h;
        auto t = std::make_unique<MSGTXT>();
        ASSERT_EQ(READMSG(area_base(), h, *t, k), MsgRead::Ok);
        h.DELETED = true;
        ASSERT_EQ(REWRITEMSG(area_base(), h, *t, k), MsgWrite::Ok);
    }
    // The header of message k as stored now.
    static MSGHDR at(long k, const MsgBase& base = area_base())
    {
        std::vector<MSGHDR> h = read_headers(base, k, 1);
        return h.empty() ? MSGHDR{} : h.front();
    }
    // Title, text line and ID of message k; "" when READMSG refuses.
    struct Seen {
        std::string title, line;
        std::int32_t id = -1;
    };
    Seen seen(long k, const MsgBase& base = area_base())
    {
        MSGHDR h{};
        auto t = std::make_unique<MSGTXT>();
        if (READMSG(base, h, *t, k) != MsgRead::Ok)
            return {};
        return {h.TITLE.str(), t->TEXT[0].str(), h.ID};
    }

    // The screen row that starts with the text, 0 when none does.
    static int row_starting(const std::string& s)
    {
        for (int r = 1; r <= CON_ROWS; ++r)
            if (con_row_text(r).compare(0, s.size(), s) == 0)
                return r;
        return 0;
    }

    TempDir dir_;
};

TEST_F(MsgStore, FileNamesOfEveryKind)
{
    BOARDREC named{};
    named.AREANAME = "Sci/Fi: Star*Trek";
    struct Case {
        MsgBase base;
        const char *hdr, *txt, *ndx, *txt_temp, *hdr_temp;
    };
    const Case cases[] = {
        {MsgBase::area("General Discussion Board", 1), "GeneralDi.HDR", "GeneralDi.001", "GeneralDi.NDX",
         "GeneralDi.%%%", "GeneralDi.!!!"},
        // Same first ten characters: same header file and index.
        {MsgBase::area("General Discussion", 12), "GeneralDi.HDR", "GeneralDi.012", "GeneralDi.NDX",
         "GeneralDi.%%%", "GeneralDi.!!!"},
        {MsgBase::area(named, 255), "SciFiSt.HDR", "SciFiSt.255", "SciFiSt.NDX", "SciFiSt.%%%", "SciFiSt.!!!"},
        // Nothing left of the name: the files are named by their extension.
        {MsgBase::area("./*:<>", 1), ".HDR", ".001", ".NDX", ".%%%", ".!!!"},
        {MsgBase::email(), "EMAIL.HDR", "EMAIL.DAT", "EMAIL.NDX", "EMAIL.%%%", "EMAIL.!!!"},
        {MsgBase::bulletins(), "BULLET.HDR", "BULLET.DAT", "", "BULLET.%%%", "BULLET.!!!"},
        {MsgBase::feedback(), "FEEDBACK.HDR", "FEEDBACK.DAT", "FEEDBACK.NDX", "FEEDBACK.%%%", "FEEDBACK.!!!"},
    };
    const std::string dir = CNF->MSGDIR.str();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base.name);
        MsgBaseFiles f = c.base.files();
        EXPECT_EQ(f.hdr, dir + c.hdr);
        EXPECT_EQ(f.txt, dir + c.txt);
        EXPECT_EQ(f.ndx, *c.ndx ? dir + c.ndx : "");
        EXPECT_EQ(f.txt_temp, dir + c.txt_temp);
        EXPECT_EQ(f.hdr_temp, dir + c.hdr_temp);
    }
    EXPECT_EQ(area_file_base("General Discussion Board"), "GeneralDi");
}

TEST_F(MsgStore, FirstAppendCreatesTheBaseForEveryKind)
{
    for (const MsgBase& base : {area_base(), MsgBase::email(), MsgBase::bulletins(), MsgBase::feedback()}) {
        SCOPED_TRACE(base.name);
        const MsgBaseFiles f = files(base);
        ASSERT_FALSE(fs::exists(f.hdr));
        ASSERT_FALSE(fs::exists(f.txt));
        MSGHDR mine = header("Hello");
        ASSERT_EQ(APPENDMSG(base, mine, *text("first line")), 0);
        EXPECT_EQ(+mine.ID, 4242) << "the caller's header is passed by value";
        EXPECT_EQ(size_of(f.hdr), long(sizeof(MSGHDR)));
        EXPECT_EQ(size_of(f.txt), long(sizeof(MSGTXT)));

        MSGHDR h{};
        auto t = std::make_unique<MSGTXT>();
        ASSERT_EQ(READMSG(base, h, *t, 0), MsgRead::Ok);
        EXPECT_EQ(+h.ID, 0);
        EXPECT_EQ(+h.WHEN, NOW());
        EXPECT_EQ(h.TITLE.str(), "Hello");
        EXPECT_EQ(t->TEXT[0].str(), "first line");
        EXPECT_EQ(+t->NUMLINES, 1);

        ASSERT_EQ(APPENDMSG(base, header("Second"), *text("second")), 1);
        EXPECT_EQ(seen(1, base).id, 1);
        EXPECT_EQ(COUNTMSGS(base, true), 2);
    }
}

TEST_F(MsgStore, AreasWithTheSameFirstTenCharactersShareTheirBase)
{
    ASSERT_EQ(APPENDMSG(MsgBase::area("General Discussion Board", CONF), header("Shared"), *text("one base")), 0);
    EXPECT_EQ(COUNTMSGS(MsgBase::area("General Discussion", CONF), true), 1);
    MSGHDR h{};
    auto t = std::make_unique<MSGTXT>();
    ASSERT_EQ(READMSG(MsgBase::area("General Discussion", CONF), h, *t, 0), MsgRead::Ok);
    EXPECT_EQ(h.TITLE.str(), "Shared");
    EXPECT_EQ(APPENDMSG(MsgBase::area("General Discussion", CONF), header("Second"), *text("x")), 1);
    EXPECT_EQ(COUNTMSGS(MsgBase::area("General Discussion Board", CONF), true), 2);
}

TEST_F(MsgStore, AnAreaNameWithNothingLeftStoresUnderItsExtensions)
{
    ASSERT_EQ(APPENDMSG(MsgBase::area("./:*", CONF), header("Odd"), *text("x")), 0);
    EXPECT_TRUE(fs::exists(CNF->MSGDIR.str() + ".HDR"));
    EXPECT_TRUE(fs::exists(CNF->MSGDIR.str() + ".001"));
    EXPECT_TRUE(ISNEWMSG(MsgBase::area("./:*", CONF), header("Odd")));
    EXPECT_TRUE(fs::exists(CNF->MSGDIR.str() + ".NDX"));
}

TEST_F(MsgStore, CountsWithAndWithoutDeletedMessages)
{
    EXPECT_EQ(COUNTMSGS(area_base(), true), 0) << "no base yet";
    EXPECT_EQ(COUNTMSGS(area_base(), false), 0);
    post(5);
    delete_msg(1);
    delete_msg(4);
    EXPECT_EQ(COUNTMSGS(area_base(), true), 5);
    EXPECT_EQ(COUNTMSGS(area_base(), false), 3);
    // Another conference of the same area shares the headers but has no texts.
    EXPECT_EQ(COUNTMSGS(MsgBase::area(AREA, 2), true), 0);
}

TEST_F(MsgStore, AMissingTextFileShowsTheNotFoundLineAndKeepsTheBuffers)
{
    post(2);
    MSGHDR h{};
    auto t = std::make_unique<MSGTXT>();
    ASSERT_EQ(READMSG(area_base(), h, *t, 0), MsgRead::Ok);
    const MSGHDR h_before = h;
    auto t_before = std::make_unique<MSGTXT>(*t);

    const MsgBaseFiles f = files();
    fs::remove(f.txt);
    CONCLEAR();
    EXPECT_FALSE(read_message(area_base(), h, *t, 1));
    EXPECT_EQ(std::memcmp(&h, &h_before, sizeof h), 0);
    EXPECT_EQ(std::memcmp(t.get(), t_before.get(), sizeof(MSGTXT)), 0);

    const std::string line = (f.txt + " or " + f.hdr + " not found.").substr(0, 80);
    const int row = row_starting(line);
    ASSERT_GT(row, 0) << "the not-found line is on the screen";
    EXPECT_EQ(con_attr_at(1, row), 12);
    EXPECT_EQ(current_colour(), 7);
    EXPECT_EQ(COUNTMSGS(area_base(), true), 0);
}

// Storage shows nothing of its own: without a report, building an index and
// adding a user to it are silent, and READMSG says why it read nothing.
TEST_F(MsgStore, StorageAloneShowsNothing)
{
    set_index_report({});
    post(2);
    MSGHDR h{};
    auto t = std::make_unique<MSGTXT>();
    console_take_captured();
    EXPECT_EQ(READMSG(area_base(), h, *t, 2), MsgRead::NoMessage);
    EXPECT_EQ(READMSG(area_base(), h, *t, -1), MsgRead::NoMessage);
    EXPECT_EQ(READMSG(MsgBase::email(), h, *t, 0), MsgRead::NoBase);
    fs::remove(files().hdr);
    EXPECT_EQ(READMSG(area_base(), h, *t, 0), MsgRead::NoBase);
    UREC->HANDLE = "Newcomer";
    EXPECT_TRUE(ISNEWMSG(area_base(), h));
    EXPECT_EQ(index_entries(files().ndx).size(), 4u) << "built for three users, then Newcomer added";
    EXPECT_EQ(console_take_captured(), "");
    EXPECT_EQ(h.TITLE.str(), "");
}

TEST_F(MsgStore, RecordsOutsideTheBaseAreRefusedAndChangeNothing)
{
    post(3);
    const MsgBaseFiles f = files();
    MSGHDR h{};
    auto t = std::make_unique<MSGTXT>();
    ASSERT_EQ(READMSG(area_base(), h, *t, 2), MsgRead::Ok);
    for (long k : {-1L, 3L, 99L}) {
        SCOPED_TRACE(k);
        CONCLEAR();
        EXPECT_FALSE(read_message(area_base(), h, *t, k));
        EXPECT_EQ(h.TITLE.str(), "Msg 2");
        EXPECT_GT(row_starting(("Message " + std::to_string(k) + " of " + f.txt).substr(0, 80)), 0);
        EXPECT_EQ(REWRITEMSG(area_base(), h, *t, k), MsgWrite::Failed);
        EXPECT_EQ(MARKREAD(area_base(), h, k, true, false), MsgWrite::Failed);
        EXPECT_EQ(size_of(f.hdr), 3 * long(sizeof(MSGHDR)));
        EXPECT_EQ(size_of(f.txt), 3 * long(sizeof(MSGTXT)));
    }
}

// Files left by a node that stopped half-way, or cut short on disk: only
// whole pairs are messages, and the next append pairs header k with text k
// again without losing what was readable.
TEST_F(MsgStore, ShortAndTornFilesReadAsTheirWholePairs)
{
    struct Case {
        const char* name;
        long hdr_bytes, txt_bytes;  // file sizes after the damage
        int readable;               // messages before the append
        long appended_at;
    };
    const long H = sizeof(MSGHDR), T = sizeof(MSGTXT);
    const Case cases[] = {
        {"header file one short", 2 * H, 3 * T, 2, 3},
        {"text file one short", 3 * H, 2 * T, 2, 3},
        {"torn last header", 2 * H + 100, 3 * T, 2, 3},
        {"torn last text", 3 * H, 2 * T + 5000, 2, 3},
        {"both torn at the same message", 2 * H + 100, 2 * T + 5000, 2, 2},
        {"text file empty", 3 * H, 0, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MsgBaseFiles f = files();
        fs::remove(f.hdr);
        fs::remove(f.txt);
        post(3);
        fs::resize_file(f.hdr, static_cast<std::uintmax_t>(c.hdr_bytes));
        fs::resize_file(f.txt, static_cast<std::uintmax_t>(c.txt_bytes));

        EXPECT_EQ(COUNTMSGS(area_base(), true), c.readable);
        EXPECT_EQ(COUNTMSGS(area_base(), false), c.readable);
        EXPECT_EQ(seen(c.readable).title, "") << "no half message is shown";
        for (int k = 0; k < c.readable; ++k)
            EXPECT_EQ(seen(k).line, "Msg " + std::to_string(k));

        ASSERT_EQ(APPENDMSG(area_base(), header("After"), *text("After")), c.appended_at);
        EXPECT_EQ(size_of(f.hdr), (c.appended_at + 1) * H) << "no torn bytes left";
        EXPECT_EQ(size_of(f.txt), (c.appended_at + 1) * T);
        const Seen last = seen(c.appended_at);
        EXPECT_EQ(last.title, "After");
        EXPECT_EQ(last.line, "After");
        EXPECT_EQ(last.id, c.appended_at);
        for (int k = 0; k < c.readable; ++k) {
            EXPECT_EQ(seen(k).title, "Msg " + std::to_string(k));
            EXPECT_EQ(seen(k).line, "Msg " + std::to_string(k));
        }
        // What filled the gap: a header without its text keeps the header
        // and gets an empty text; a text without its header is hidden as a
        // deleted message.
        std::set<std::int32_t> ids;
        for (const MSGHDR& h : read_headers(area_base()))
            EXPECT_TRUE(ids.insert(+h.ID).second) << "IDs stay unique";
        for (long k = c.readable; k < c.appended_at; ++k) {
            const Seen gap = seen(k);
            if (c.hdr_bytes / H > k) {
                EXPECT_EQ(gap.title, "Msg " + std::to_string(k));
                EXPECT_EQ(gap.line, "");
            } else {
                EXPECT_TRUE(read_headers(area_base(), k, 1).at(0).DELETED);
            }
        }
    }
}

TEST_F(MsgStore, PackingSkipsTheOldestAndNewIdsFollowTheHighest)
{
    post(12);
    ASSERT_TRUE(PACKBASE(area_base(), 10));
    EXPECT_EQ(COUNTMSGS(area_base(), true), 2);
    EXPECT_EQ(seen(0).id, 10);
    EXPECT_EQ(seen(0).line, "Msg 10");
    EXPECT_EQ(seen(1).id, 11);
    EXPECT_EQ(seen(1).title, "Msg 11");
    const MsgBaseFiles f = files();
    EXPECT_FALSE(fs::exists(f.txt_temp));
    EXPECT_FALSE(fs::exists(f.hdr_temp));

    // Numbering by record count alone would give this message ID 2, below
    // the IDs still in the base, and callers whose LASTMSG is 11 would never
    // see it as new. It gets 12, one above the highest.
    ASSERT_EQ(APPENDMSG(area_base(), header("Msg 12"), *text("Msg 12")), 2);
    EXPECT_EQ(seen(2).id, 12);
}

TEST_F(MsgStore, PackingWithoutSkipRemovesExactlyTheDeleted)
{
    post(6);
    delete_msg(1);
    delete_msg(4);
    ASSERT_TRUE(PACKBASE(area_base(), 0));
    EXPECT_EQ(COUNTMSGS(area_base(), true), 4);
    const std::pair<std::int32_t, const char*> expected[] = {
        {0, "Msg 0"}, {2, "Msg 2"}, {3, "Msg 3"}, {5, "Msg 5"}};
    for (long k = 0; k < 4; ++k) {
        const Seen s = seen(k);
        EXPECT_EQ(s.id, expected[k].first);
        EXPECT_EQ(s.title, expected[k].second);
        EXPECT_EQ(s.line, expected[k].second);
    }
    EXPECT_FALSE(PACKBASE(MsgBase::area(AREA, 2), 0)) << "no texts in conference 2: nothing to pack";
}

TEST_F(MsgStore, ISNEWMSGBuildsTheIndexFromTheUsersList)
{
    post(1);
    const MsgBaseFiles f = files();
    CONCLEAR();
    EXPECT_TRUE(ISNEWMSG(area_base(), read_headers(area_base()).at(0)));

    const std::vector<LASTMSGREC> entries = index_entries(f.ndx);
    ASSERT_EQ(entries.size(), 3u) << "one entry per user, not the list's signature";
    const char* handles[] = {"SysOp", "Ann Reed", "Bob Stone"};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(entries[i].HANDLE.str(), handles[i]);
        EXPECT_EQ(+entries[i].LASTMSG, -1);
    }
    // The progress line: the last user number written over the others.
    EXPECT_GT(row_starting("Creating area index: " + f.ndx + " 3 "), 0);
}

TEST_F(MsgStore, AHandleMissingFromTheIndexIsAddedAndSeesTheMessageAsNew)
{
    post(2);
    MAKEINDEX(area_base());
    const MsgBaseFiles f = files();
    MSGHDR h = at(1);
    ASSERT_EQ(MARKREAD(area_base(), h, 1, true, false), MsgWrite::Ok);  // Ann has read everything
    EXPECT_FALSE(ISNEWMSG(area_base(), h));

    UREC->HANDLE = "Newcomer";
    CONCLEAR();
    EXPECT_TRUE(ISNEWMSG(area_base(), h));
    EXPECT_GT(row_starting("New user added to area index..."), 0);
    std::vector<LASTMSGREC> entries = index_entries(f.ndx);
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries.back().HANDLE.str(), "Newcomer");
    EXPECT_EQ(+entries.back().LASTMSG, -1);

    // Found again by the same handle in any letter case: no second entry.
    UREC->HANDLE = "NEWCOMER";
    EXPECT_TRUE(ISNEWMSG(area_base(), h));
    EXPECT_EQ(index_entries(f.ndx).size(), 4u);
    // ADDTOINDEX does not look: a second entry, and the first one counts.
    ADDTOINDEX(area_base(), *UREC);
    EXPECT_EQ(index_entries(f.ndx).size(), 5u);
    UREC->HANDLE = "ann reed";
    EXPECT_EQ(last_read(area_base()), 1);
}

TEST_F(MsgStore, MarkingReadRaisesTheCountersAndMovesOnlyTheAskedIndex)
{
    post(3);
    MAKEINDEX(area_base());
    const MsgBaseFiles f = files();
    const std::string index_before = [&] {
        std::string s;
        read_whole_file(f.ndx, s);
        return s;
    }();

    MSGHDR h = at(2);
    ASSERT_EQ(MARKREAD(area_base(), h, 2, false, false), MsgWrite::Ok);
    EXPECT_EQ(+h.NUMREAD, 1);
    EXPECT_EQ(+h.NUMREPLY, 0);
    std::string index_now;
    read_whole_file(f.ndx, index_now);
    EXPECT_EQ(index_now, index_before) << "without the index flag the index stays";

    ASSERT_EQ(MARKREAD(area_base(), h, 2, false, true), MsgWrite::Ok);
    const MSGHDR stored = read_headers(area_base(), 2, 1).at(0);
    EXPECT_EQ(+stored.NUMREAD, 2);
    EXPECT_EQ(+stored.NUMREPLY, 1);
    EXPECT_EQ(+stored.FORWD, 2);
    EXPECT_EQ(std::memcmp(&h, &stored, sizeof h), 0) << "the caller gets the header as stored";

    h = at(1);
    ASSERT_EQ(MARKREAD(area_base(), h, 1, true, false), MsgWrite::Ok);
    EXPECT_EQ(last_read(area_base()), 1);
    EXPECT_EQ(seen(1).title, "Msg 1") << "the text is untouched";

    // Bulletins have no index: marking or testing one never creates one.
    post(2, MsgBase::bulletins());
    const MsgBaseFiles b = files(MsgBase::bulletins());
    h = at(1, MsgBase::bulletins());
    ASSERT_EQ(MARKREAD(MsgBase::bulletins(), h, 1, true, false), MsgWrite::Ok);
    EXPECT_EQ(+read_headers(MsgBase::bulletins(), 1, 1).at(0).NUMREAD, 1);
    EXPECT_TRUE(ISNEWMSG(MsgBase::bulletins(), h));
    MAKEINDEX(MsgBase::bulletins());
    ADDTOINDEX(MsgBase::bulletins(), *UREC);
    EXPECT_EQ(last_read(MsgBase::bulletins()), -1);
    EXPECT_FALSE(fs::exists(CNF->MSGDIR.str() + "BULLET.NDX"));
    EXPECT_EQ(index_entries(f.ndx).size(), 3u) << "nor an area's";

    EXPECT_EQ(MARKREAD(MsgBase::email(), h, 0, true, false), MsgWrite::Failed) << "no e-mail base";
    EXPECT_FALSE(fs::exists(files(MsgBase::email()).ndx));
}

// A newscan remembers the ID of the last message shown; after a pack the
// record numbers move but IDs do not, and new messages get IDs above all old.
TEST_F(MsgStore, NewscanSurvivesAPack)
{
    post(12);
    MAKEINDEX(area_base());
    auto new_titles = [&] {
        const int last = last_read(area_base());
        std::vector<std::string> out;
        for (const MSGHDR& h : read_headers(area_base())) {
            EXPECT_EQ(ISNEWMSG(area_base(), h), last < h.ID) << "last_read agrees with ISNEWMSG";
            if (last < h.ID)
                out.push_back(h.TITLE.str());
        }
        return out;
    };
    MSGHDR h = at(11);
    ASSERT_EQ(MARKREAD(area_base(), h, 11, true, false), MsgWrite::Ok);  // Ann: all read
    UREC->HANDLE = "Bob Stone";
    h = at(5);
    ASSERT_EQ(MARKREAD(area_base(), h, 5, true, false), MsgWrite::Ok);  // Bob: through Msg 5
    delete_msg(7);

    ASSERT_TRUE(PACKBASE(area_base(), 3));  // records 0..7 now hold Msg 3..11 without 7
    ASSERT_EQ(APPENDMSG(area_base(), header("Msg 12"), *text("Msg 12")), 8);

    const std::vector<std::string> bob_new = {"Msg 6", "Msg 8", "Msg 9", "Msg 10", "Msg 11", "Msg 12"};
    EXPECT_EQ(new_titles(), bob_new);
    UREC->HANDLE = "Ann Reed";
    EXPECT_EQ(new_titles(), std::vector<std::string>{"Msg 12"});

    // Reading the new message at record 8 remembers its ID, 12.
    h = at(8);
    ASSERT_EQ(MARKREAD(area_base(), h, 8, true, false), MsgWrite::Ok);
    EXPECT_EQ(last_read(area_base()), 12);
    EXPECT_TRUE(new_titles().empty());
}

// Five nodes post 200 messages each into one area at once while a sixth packs
// it and a seventh reads it. Every header must sit beside its own text,
// nothing may be lost, and IDs stay unique and rising.
TEST_F(MsgStore, FiveNodesPostingWhileAnotherPacks)
{
    constexpr int POSTERS = 5, EACH = 200, TOTAL = POSTERS * EACH;
    console_flush();
    std::vector<pid_t> kids;
    auto spawn = [&](auto&& body) {
        pid_t pid = fork();
        if (pid == 0) {
            int code = body();
            _exit(code);
        }
        ASSERT_GT(pid, 0);
        kids.push_back(pid);
    };
    for (int p = 0; p < POSTERS; ++p)
        spawn([p] {
            for (int i = 0; i < EACH; ++i) {
                const std::string tag = "P" + std::to_string(p) + " #" + std::to_string(i);
                auto t = text(tag);
                t->TEXT[1] = "Poster " + std::to_string(p);
                t->NUMLINES = 2;
                if (APPENDMSG(area_base(), header(tag, "Poster " + std::to_string(p)), *t) < 0)
                    return 1;
            }
            return 0;
        });
    // Until the base holds count messages, or stops growing (a lost message
    // would otherwise keep the packer and the reader waiting).
    auto wait_for = [](int count) {
        int seen = -1;
        auto since = std::chrono::steady_clock::now();
        for (;;) {
            const int n = COUNTMSGS(area_base(), true);
            if (n >= count)
                return;
            if (n != seen) {
                seen = n;
                since = std::chrono::steady_clock::now();
            } else if (std::chrono::steady_clock::now() - since > std::chrono::seconds(3)) {
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    spawn([&] {
        for (int at : {50, 250, 500, 750}) {
            wait_for(at);
            if (!PACKBASE(area_base(), 0))
                return 1;
        }
        return 0;
    });
    spawn([&] {
        wait_for(1);
        auto t = std::make_unique<MSGTXT>();
        for (int round = 0; round < 400; ++round) {
            const int n = COUNTMSGS(area_base(), true);
            if (n == 0)
                return 4;
            const long k = (round * 7919L) % n;
            MSGHDR h{};
            if (READMSG(area_base(), h, *t, k) != MsgRead::Ok)
                return 2;
            if (h.TITLE.view() != t->TEXT[0].view() || h.FROM.view() != t->TEXT[1].view())
                return 3;
        }
        return 0;
    });
    for (pid_t pid : kids) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    }

    ASSERT_EQ(COUNTMSGS(area_base(), true), TOTAL);
    const MsgBaseFiles f = files();
    EXPECT_EQ(size_of(f.hdr), TOTAL * long(sizeof(MSGHDR)));
    EXPECT_EQ(size_of(f.txt), TOTAL * long(sizeof(MSGTXT)));
    std::set<std::string> tags;
    std::int32_t previous_id = -1;
    RecordFile<MSGHDR> hf(f.hdr, OpenMode::Read);
    RecordFile<MSGTXT> tf(f.txt, OpenMode::Read);
    MSGHDR h;
    auto t = std::make_unique<MSGTXT>();
    for (long k = 0; k < TOTAL; ++k) {
        ASSERT_TRUE(hf.read(h) && tf.read(*t));
        ASSERT_EQ(h.TITLE.str(), t->TEXT[0].str()) << "record " << k;
        ASSERT_EQ(h.FROM.str(), t->TEXT[1].str()) << "record " << k;
        EXPECT_TRUE(tags.insert(h.TITLE.str()).second) << h.TITLE.str() << " twice";
        EXPECT_GT(+h.ID, previous_id) << "record " << k;
        previous_id = h.ID;
    }
    EXPECT_EQ(tags.size(), std::size_t(TOTAL));
}

// DELETED is a byte of our own type: any non-zero byte reads as deleted.
TEST_F(MsgStore, CountingTakesEveryNonZeroDeletedByteAsDeleted)
{
    post(5);
    const MsgBaseFiles f = files();
    const unsigned char bytes[] = {0, 1, 2, 255, 0};
    {
        RecFile hf(f.hdr, 1, OpenMode::ReadWrite);
        for (long k = 0; k < 5; ++k)
            ASSERT_TRUE(hf.seek(k * long(sizeof(MSGHDR)) + long(offsetof(MSGHDR, DELETED))) &&
                        hf.write(&bytes[k]));
    }
    EXPECT_EQ(COUNTMSGS(area_base(), false), 2);
    EXPECT_EQ(COUNTMSGS(area_base(), true), 5);
}

// A rewrite by record number checks that the record still holds the message
// that was read: after another node's pack moved the messages, deleting
// "message 5" must not delete what moved into record 5.
TEST_F(MsgStore, RewritesCheckThatTheRecordStillHoldsTheMessageRead)
{
    post(8);
    MSGHDR h{};
    auto t = std::make_unique<MSGTXT>();
    ASSERT_EQ(READMSG(area_base(), h, *t, 5), MsgRead::Ok);
    ASSERT_EQ(h.TITLE.str(), "Msg 5");
    delete_msg(2);
    ASSERT_TRUE(PACKBASE(area_base(), 0));  // Msg 6 is record 5 now
    ASSERT_EQ(at(5).TITLE.str(), "Msg 6");

    MSGHDR deleted = h;
    deleted.DELETED = true;
    EXPECT_EQ(rewrite_header(area_base(), deleted, 5), MsgWrite::Moved);
    EXPECT_EQ(REWRITEMSG(area_base(), deleted, *t, 5), MsgWrite::Moved);
    MSGHDR counted = h;
    EXPECT_EQ(MARKREAD(area_base(), counted, 5, true, true), MsgWrite::Moved);
    const MSGHDR six = at(5);
    EXPECT_FALSE(six.DELETED);
    EXPECT_EQ(+six.NUMREAD, 0);
    EXPECT_EQ(seen(5).line, "Msg 6");
    EXPECT_EQ(last_read(area_base()), -1) << "the index is untouched too";
    EXPECT_FALSE(at(4).DELETED) << "Msg 5 itself stays";
    EXPECT_EQ(at(4).TITLE.str(), "Msg 5");

    // Where the message still is, the same rewrites go through.
    EXPECT_EQ(rewrite_header(area_base(), [&] { MSGHDR d = at(4); d.DELETED = true; return d; }(), 4), MsgWrite::Ok);
    EXPECT_TRUE(at(4).DELETED);
    EXPECT_EQ(seen(4).line, "Msg 5");
}

// A reader keeps the base's files open for its pass. What another node does
// meanwhile -- a pack that moves the messages, a new index, the base erased
// and made anew, or erased for good -- must show at the next operation just
// as if the base had been opened again.
TEST_F(MsgStore, ABaseKeptOpenSeesWhatAnotherNodePutInPlace)
{
    auto another_node = [](auto&& work) {
        console_flush();
        pid_t pid = fork();
        if (pid == 0)
            _exit(work() ? 0 : 1);
        ASSERT_GT(pid, 0);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    };
    post(6);
    delete_msg(1);
    const KeepBaseOpen keep(area_base());
    MSGHDR four{};
    auto t = std::make_unique<MSGTXT>();
    ASSERT_EQ(READMSG(area_base(), four, *t, 4), MsgRead::Ok);
    ASSERT_EQ(seen(3).title, "Msg 3");
    ASSERT_EQ(last_read(area_base()), -1);  // the index is made
    MSGHDR three = at(3);
    ASSERT_EQ(MARKREAD(area_base(), three, 3, true, false), MsgWrite::Ok);
    ASSERT_EQ(last_read(area_base()), seen(3).id);

    another_node([] { return PACKBASE(area_base(), 0); });
    EXPECT_EQ(COUNTMSGS(area_base(), true), 5);
    EXPECT_EQ(read_headers(area_base()).size(), 5u);
    EXPECT_EQ(seen(2).title, "Msg 3");
    EXPECT_EQ(seen(2).line, "Msg 3");
    EXPECT_EQ(seen(4).line, "Msg 5");
    EXPECT_EQ(seen(5).title, "") << "past the end of the packed base";
    // Record 4 holds Msg 5 now: the count of Msg 4 goes nowhere but to Msg 4.
    MSGHDR counted = four;
    EXPECT_EQ(MARKREAD(area_base(), counted, 4, false, false), MsgWrite::Moved);
    EXPECT_EQ(+at(4).NUMREAD, 0);
    counted = four;
    EXPECT_EQ(MARKREAD(area_base(), counted, 3, false, false), MsgWrite::Ok);
    EXPECT_EQ(+at(3).NUMREAD, 1);
    MSGHDR edited = at(3);
    edited.TITLE = "Msg 4, edited";
    EXPECT_EQ(REWRITEMSG(area_base(), edited, *text("edited"), 3), MsgWrite::Ok);
    EXPECT_EQ(seen(3).line, "edited");

    another_node([] {
        MAKEINDEX(area_base());
        return true;
    });
    EXPECT_EQ(last_read(area_base()), -1) << "the new index, not the one held";

    another_node([&] {
        erase_base(area_base());
        for (const char* title : {"New 0", "New 1"})
            if (APPENDMSG(area_base(), header(title), *text(title)) < 0)
                return false;
        return true;
    });
    EXPECT_EQ(COUNTMSGS(area_base(), true), 2);
    EXPECT_EQ(seen(1).line, "New 1");
    EXPECT_EQ(seen(2).title, "");
    EXPECT_EQ(last_read(area_base()), -1);

    another_node([] {
        erase_base(area_base());
        return true;
    });
    MSGHDR h = four;
    EXPECT_EQ(READMSG(area_base(), h, *t, 0), MsgRead::NoBase);
    EXPECT_EQ(h.TITLE.str(), "Msg 4") << "the buffers stay as they were";
    EXPECT_EQ(COUNTMSGS(area_base(), true), 0);
    EXPECT_TRUE(read_headers(area_base()).empty());
    EXPECT_FALSE(fs::exists(files().lock)) << "a base that is gone gets no lock file made for it";
}

// Messages with the IDs a base reaches after tens of thousands of posts:
// written straight into the files as such a base holds them.
class MsgIds : public MsgStore {
protected:
    void write_base(const std::vector<std::int32_t>& ids, const std::vector<bool>& deleted = {})
    {
        const MsgBaseFiles f = files();
        RecordFile<MSGHDR> hf(f.hdr, OpenMode::Create);
        RecordFile<MSGTXT> tf(f.txt, OpenMode::Create);
        for (std::size_t i = 0; i < ids.size(); ++i) {
            MSGHDR h = header("Id " + std::to_string(ids[i]));
            h.ID = ids[i];
            h.WHEN = static_cast<std::int32_t>(1000 + i);
            h.DELETED = i < deleted.size() && deleted[i];
            ASSERT_TRUE(hf.write(h));
            ASSERT_TRUE(tf.write(*text("Id " + std::to_string(ids[i]))));
        }
    }
    void set_last(const char* handle, std::int16_t last)
    {
        RecordFile<LASTMSGREC> ndx(files().ndx, OpenMode::ReadWrite);
        LASTMSGREC e;
        for (long n = 0; ndx.read_at(n, e); ++n)
            if (e.HANDLE.view() == handle) {
                e.LASTMSG = last;
                ASSERT_TRUE(ndx.write_at(n, e));
                return;
            }
        FAIL() << handle;
    }
    std::int16_t last_of(const char* handle)
    {
        for (const LASTMSGREC& e : index_entries(files().ndx))
            if (e.HANDLE.view() == handle)
                return e.LASTMSG;
        return -99;
    }
    std::vector<std::int32_t> ids()
    {
        std::vector<std::int32_t> out;
        for (const MSGHDR& h : read_headers(area_base()))
            out.push_back(+h.ID);
        return out;
    }
};

// A pack that finds the highest ID near the 16-bit limit numbers the
// messages from 0 again, and every index entry follows the last message it
// had read, so each caller's new messages stay exactly the ones they were.
TEST_F(MsgIds, APackNearTheLimitNumbersAnewAndTheIndexFollows)
{
    write_base({30990, 30991, 30992, 30993, 30994, 30995}, {false, false, true, false, false, false});
    MAKEINDEX(area_base());
    set_last("SysOp", 30993);     // read through the fourth message
    set_last("Ann Reed", 30992);  // through the deleted one: the same as through the second
    // Bob keeps -1: nothing read. A fourth entry from a node that kept
    // IDs above 32767 in 16 bits: 32770 is past them all.
    ADDTOINDEX(area_base(), [] { USERREC u{}; u.HANDLE = "Wrapped"; return u; }());
    set_last("Wrapped", static_cast<std::int16_t>(32770 - 65536));

    ASSERT_TRUE(PACKBASE(area_base(), 1));  // 30990 skipped, 30992 deleted
    EXPECT_EQ(ids(), (std::vector<std::int32_t>{0, 1, 2, 3}));
    for (long k = 0; k < 4; ++k)
        EXPECT_EQ(seen(k).title, seen(k).line);
    EXPECT_EQ(seen(0).title, "Id 30991");
    EXPECT_EQ(seen(3).title, "Id 30995");
    EXPECT_EQ(last_of("SysOp"), 1);  // 30991, 30993 read
    EXPECT_EQ(last_of("Ann Reed"), 0);
    EXPECT_EQ(last_of("Bob Stone"), -1);
    EXPECT_EQ(last_of("Wrapped"), 3);
    EXPECT_FALSE(fs::exists(files().ndx_temp));
    EXPECT_FALSE(fs::exists(files().pack_marker));

    // The next message follows the new numbers and is new to everyone.
    ASSERT_EQ(APPENDMSG(area_base(), header("After"), *text("After")), 4);
    EXPECT_EQ(+at(4).ID, 4);
    for (const char* who : {"SysOp", "Ann Reed", "Bob Stone", "Wrapped"}) {
        UREC->HANDLE = who;
        EXPECT_TRUE(ISNEWMSG(area_base(), at(4))) << who;
    }
    UREC->HANDLE = "SysOp";
    EXPECT_FALSE(ISNEWMSG(area_base(), at(1)));
    EXPECT_TRUE(ISNEWMSG(area_base(), at(2)));
}

// Below the limit a pack keeps the IDs; an append that would give out an ID
// the index cannot hold numbers the base anew first. A damaged ID as high as
// an ID can be never makes two messages share one.
TEST_F(MsgIds, AppendsNeverGiveOutAnIdTheIndexCannotHold)
{
    struct Case {
        const char* name;
        std::vector<std::int32_t> before;
        std::vector<std::int32_t> after;  // IDs once two messages are appended
    };
    const Case cases[] = {
        {"far below", {100, 101}, {100, 101, 102, 103}},
        {"up to the top", {32764, 32765}, {32764, 32765, 32766, 32767}},
        {"past the top", {32766, 32767}, {0, 1, 2, 3}},
        {"an ID read as 2147483647", {5, 2147483647}, {0, 1, 2, 3}},
        {"out of order", {32767, 7}, {0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_base(c.before);
        fs::remove(files().ndx);
        ASSERT_GE(APPENDMSG(area_base(), header("One"), *text("One")), 0);
        ASSERT_GE(APPENDMSG(area_base(), header("Two"), *text("Two")), 0);
        EXPECT_EQ(ids(), c.after);
        std::set<std::int32_t> unique(c.after.begin(), c.after.end());
        EXPECT_EQ(unique.size(), c.after.size());
        for (long k = 0; k < 4; ++k)
            EXPECT_EQ(seen(k).title, seen(k).line);
        EXPECT_EQ(seen(3).title, "Two");
    }
    // Marking a damaged ID read keeps the entry at the highest it holds,
    // never a negative number that makes every message new again.
    write_base({3, 40000});
    MAKEINDEX(area_base());
    MSGHDR h = at(1);
    ASSERT_EQ(MARKREAD(area_base(), h, 1, true, false), MsgWrite::Ok);
    EXPECT_EQ(last_read(area_base()), 32767);
    EXPECT_FALSE(ISNEWMSG(area_base(), at(0)));
}

// A pack stopped at each of its steps, as a node killed there leaves the
// files: the next opening of the base finds the old pair of files or the
// new one, every header beside its own text, and nothing of the pack left
// behind once it is finished.
class PackDeath : public MsgIds {
protected:
    static inline PackStep die_at{};
    static void die(PackStep s)
    {
        if (s == die_at)
            _exit(0);
    }
    // Runs PACKBASE in a child that dies at the step.
    static void pack_dying_at(PackStep step, long skip)
    {
        console_flush();
        die_at = step;
        pid_t pid = fork();
        if (pid == 0) {
            set_pack_step_hook(die);
            PACKBASE(area_base(), skip);
            _exit(3);  // the step never came
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }
};

TEST_F(PackDeath, EveryOpeningFindsTheOldFilesOrTheNewOnes)
{
    struct Case {
        PackStep step;
        bool renumbers;
        bool packed;  // what the next opening finds
    };
    const Case cases[] = {
        {PackStep::TempsWritten, false, false},  {PackStep::MarkerWritten, false, true},
        {PackStep::TextsInPlace, false, true},   {PackStep::HeadersInPlace, false, true},
        {PackStep::TempsWritten, true, false},   {PackStep::MarkerWritten, true, true},
        {PackStep::TextsInPlace, true, true},    {PackStep::HeadersInPlace, true, true},
        {PackStep::IndexInPlace, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(int(c.step)) + (c.renumbers ? " renumbering" : ""));
        const std::int32_t first = c.renumbers ? 30100 : 100;
        std::vector<std::int32_t> old_ids;
        for (int i = 0; i < 8; ++i)
            old_ids.push_back(first + i);
        write_base(old_ids, {false, true, false, false, true});
        MAKEINDEX(area_base());
        set_last("Ann Reed", static_cast<std::int16_t>(first + 5));

        pack_dying_at(c.step, 2);  // skips Id +0 and +1, drops the deleted Id +4
        const std::vector<std::string> old_titles = [&] {
            std::vector<std::string> t;
            for (std::int32_t id : old_ids)
                t.push_back("Id " + std::to_string(id));
            return t;
        }();
        std::vector<std::string> titles;
        for (const MSGHDR& h : read_headers(area_base()))
            titles.push_back(h.TITLE.str());
        if (c.packed) {
            EXPECT_EQ(titles, (std::vector<std::string>{old_titles[2], old_titles[3], old_titles[5], old_titles[6],
                                                        old_titles[7]}));
        } else {
            EXPECT_EQ(titles, old_titles);
        }
        for (long k = 0; k < static_cast<long>(titles.size()); ++k)
            EXPECT_EQ(seen(k).line, titles[static_cast<std::size_t>(k)]) << "record " << k;
        // Ann had read through Id +5: the messages after it are her new ones.
        UREC->HANDLE = "Ann Reed";
        std::vector<std::string> fresh;
        const int last = last_read(area_base());
        for (const MSGHDR& h : read_headers(area_base()))
            if (last < h.ID)
                fresh.push_back(h.TITLE.str());
        EXPECT_EQ(fresh, (std::vector<std::string>{old_titles[6], old_titles[7]}));
        if (c.packed && c.renumbers) {
            EXPECT_EQ(ids(), (std::vector<std::int32_t>{0, 1, 2, 3, 4}));
        }
        EXPECT_FALSE(fs::exists(files().pack_marker));
        if (c.packed) {
            for (const std::string& t : {files().txt_temp, files().hdr_temp, files().ndx_temp})
                EXPECT_FALSE(fs::exists(t)) << t;
        }

        // A pack that died before its marker leaves its temporaries; the
        // next pack writes over them.
        ASSERT_TRUE(PACKBASE(area_base(), 0));
        const int left = c.packed ? 5 : 6;
        EXPECT_EQ(COUNTMSGS(area_base(), true), left);
        for (long k = 0; k < left; ++k)
            EXPECT_EQ(seen(k).title, seen(k).line);
        fs::remove(files().ndx);
    }
}

// When a rename cannot be done the pack says so, and until it can be done
// the base is shown to nobody half-replaced: it reads as missing, then
// comes back whole once the new headers can be put in place.
TEST_F(PackDeath, ARenameThatFailsLeavesNoMixedBase)
{
    post(6);
    delete_msg(1);
    static std::string aside;
    aside = files().hdr_temp + ".aside";
    set_pack_step_hook([](PackStep s) {
        if (s == PackStep::TextsInPlace) {
            // The headers' temporary cannot be renamed over a file while a
            // directory stands in its place.
            fs::rename(area_base().files().hdr_temp, aside);
            fs::create_directory(area_base().files().hdr_temp);
        }
    });
    EXPECT_FALSE(PACKBASE(area_base(), 0));
    set_pack_step_hook(nullptr);
    EXPECT_TRUE(fs::exists(files().pack_marker));

    MSGHDR h{};
    auto t = std::make_unique<MSGTXT>();
    EXPECT_EQ(COUNTMSGS(area_base(), true), 0);
    EXPECT_EQ(READMSG(area_base(), h, *t, 1), MsgRead::NoBase);
    EXPECT_TRUE(read_headers(area_base()).empty());
    EXPECT_LT(APPENDMSG(area_base(), header("Lost"), *text("Lost")), 0);

    fs::remove(files().hdr_temp);
    fs::rename(aside, files().hdr_temp);
    EXPECT_EQ(COUNTMSGS(area_base(), true), 5);
    for (long k = 0; k < 5; ++k)
        EXPECT_EQ(seen(k).title, seen(k).line);
    EXPECT_EQ(seen(1).title, "Msg 2");
    EXPECT_FALSE(fs::exists(files().pack_marker));
}

// Packs killed at any moment while other nodes read: no reader ever sees a
// header beside another message's text, and the base ends whole.
TEST_F(PackDeath, KilledPacksNeverShowAWrongMessage)
{
    std::vector<std::int32_t> ids;
    for (int i = 0; i < 60; ++i)
        ids.push_back(29970 + i);
    std::vector<bool> deleted(60, false);
    for (int i = 0; i < 60; i += 7)
        deleted[static_cast<std::size_t>(i)] = true;
    write_base(ids, deleted);
    console_flush();
    pid_t reader = fork();
    if (reader == 0) {
        auto t = std::make_unique<MSGTXT>();
        for (int round = 0; round < 3000; ++round) {
            const int n = COUNTMSGS(area_base(), true);
            MSGHDR h{};
            if (n > 0 && READMSG(area_base(), h, *t, round % n) == MsgRead::Ok && h.TITLE.view() != t->TEXT[0].view())
                _exit(2);
        }
        _exit(0);
    }
    for (int round = 0; round < 30; ++round) {
        // The packer tells each step of its packs through a pipe; it is
        // killed once it has told a varying number of them, wherever it has
        // got to by then.
        int steps[2];
        ASSERT_EQ(pipe(steps), 0);
        static int step_fd = -1;
        pid_t packer = fork();
        if (packer == 0) {
            close(steps[0]);
            step_fd = steps[1];
            set_pack_step_hook([](PackStep) {
                const char b = 's';
                if (write(step_fd, &b, 1) != 1)
                    _exit(4);
            });
            for (;;)
                PACKBASE(area_base(), 0);
        }
        close(steps[1]);
        char b;
        for (int told = 0; told < round % 9; ++told)
            ASSERT_EQ(read(steps[0], &b, 1), 1);
        kill(packer, SIGKILL);
        close(steps[0]);
        int status = 0;
        ASSERT_EQ(waitpid(packer, &status, 0), packer);
        const int n = COUNTMSGS(area_base(), true);
        ASSERT_TRUE(n == 60 || n == 51) << n;
        for (long k = 0; k < n; ++k)
            ASSERT_EQ(seen(k).title, seen(k).line) << "record " << k;
    }
    int status = 0;
    ASSERT_EQ(waitpid(reader, &status, 0), reader);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

}  // namespace
