// The file base on the capture console: file names, areas and who may enter
// them, the listing's pages and tags, the batch queue and the download list,
// uploads and the names they may take, and the SysOp's editor and adding.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/cnfgrec.h"
#include "core/gensubs.h"
#include "core/recfile.h"
#include "core/vars.h"
#include "filebase/batch.h"
#include "filebase/farea_list.h"
#include "filebase/fareas.h"
#include "filebase/listing.h"
#include "filebase/transfers.h"
#include "platform/console.h"
#include "platform/keys.h"
#include "term/input.h"
#include "term/output.h"
#include "users/services.h"
#include "users/users.h"
#include "tests/unit/capture_session.h"
#include "tests/unit/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// What the caller saw, without colour and cursor sequences.
std::string plain(const std::string& raw)
{
    std::string s;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '\x1b') {
            s += raw[i];
        } else if (i + 1 < raw.size() && raw[i + 1] == '[') {
            i += 2;
            while (i < raw.size() && !(raw[i] >= 0x40 && raw[i] <= 0x7e))
                ++i;
        }
    }
    return s;
}

std::size_t count_of(const std::string& hay, const std::string& needle)
{
    std::size_t n = 0;
    for (std::size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1))
        ++n;
    return n;
}

class FileBase : public ::testing::Test {
protected:
    SessionRecords records_;

    void SetUp() override
    {
        start_capture_session();
        setup_config_in(dir_.path());
        for (const auto* d : {&CNF->UPLOADDIR, &CNF->DATADIR, &CNF->MENUDIR, &CNF->WORKDIR, &CNF->SYSLOGDIR})
            fs::create_directories(d->str());
        MYSTR->INVALIDMSGAREA = "No such area.";
        MYSTR->NOFILES = "No file areas yet.";
        MYSTR->FILEAREAPROMPT = "File area: ";
        MYSTR->NODLAREASTR = "No downloads here.";
        MYSTR->NOULAREASTR = "No uploads here.";
        MYSTR->WRONGPW = "Wrong password!";
        MYSTR->GETPASSWORD = "Password: ";
        UREC->HANDLE = "Wren";
        UREC->LVL = 20;
        UNUM = 2;
        CURCONF = 1;
        NODE = 1;
        init_file_areas();
        console_take_captured();
    }
    void TearDown() override
    {
        console_close();
        UNUM = -1;
    }

    void be_sysop() { UREC->LVL = CNF->SYSOPLVL; }

    // An area whose directory is made under the board.
    FAREAREC area(const std::string& name, const char* flags = "", const char* dir = nullptr)
    {
        FAREAREC a{};
        a.AREA = name;
        a.DESCRIPTION = name + " files";
        a.SUBOP = "SysOp";
        a.FLAGS = flags;
        std::string d = dir_.path() + "/" + (dir ? dir : LOWERSTR(name).substr(0, 8)) + "/";
        fs::create_directories(d);
        a.PATH = d;
        a.DOWNLOAD = true;
        a.UPLOAD = true;
        return a;
    }
    void write_areas(const std::vector<FAREAREC>& list)
    {
        RecordFile<FAREAREC> f(farea_list_path(), OpenMode::Create);
        for (const auto& a : list)
            ASSERT_TRUE(f.append(a));
    }
    // n files named FILE<k>.TXT in area `number`, each written on disk too.
    void fill_area(int number, int n, const std::string& prefix = "FILE")
    {
        FAREAREC a{};
        ASSERT_TRUE(read_farea(number, a));
        RecordFile<FFILEREC> f(file_list_path(number, CURCONF), OpenMode::Create);
        for (int k = 1; k <= n; ++k) {
            FFILEREC e{};
            e.FILENAME = prefix + std::to_string(k) + ".TXT";
            e.PATH = a.PATH.str() + e.FILENAME.str();
            e.FROM = "SysOp";
            e.POINTS = static_cast<std::int16_t>(k);
            e.FSIZE = k;
            e.DESCRIPTION = "File number " + std::to_string(k);
            std::ofstream(host_path(e.PATH.view())) << "content of " << e.FILENAME.str() << "\n";
            ASSERT_TRUE(f.append(e));
        }
        FAREAREC updated = a;
        updated.NUMFILES = static_cast<std::int16_t>(n);
        ASSERT_TRUE(rewrite_farea(number - 1, updated));
    }
    std::vector<FFILEREC> entries(int number)
    {
        RecordFile<FFILEREC> f(file_list_path(number, CURCONF), OpenMode::Read);
        return f.is_open() ? f.read_all() : std::vector<FFILEREC>{};
    }
    std::vector<std::string> queue_paths()
    {
        std::vector<std::string> v;
        for (const BATCHREC& e : batch_entries())
            v.push_back(e.PATH.str());
        return v;
    }
    void enter(int n)
    {
        CHANGEFILEAREA(n);
        ASSERT_EQ(current_file_area_record(), n - 1);
        console_take_captured();
    }
    std::string seen() { return plain(console_take_captured()); }

    TempDir dir_;
};

}  // namespace

TEST_F(FileBase, FileNames)
{
    struct Case {
        int area, conf;
        const char* list;
    };
    const Case cases[] = {{12, 3, "ffile012.003"}, {2, 1, "ffile002.001"}, {255, 255, "ffile255.255"}, {1, 5, "ffile001.005"}};
    for (const Case& c : cases)
        EXPECT_EQ(file_list_name(c.area, c.conf), c.list);
    EXPECT_EQ(farea_list_name(1), "farea001.dat");
    EXPECT_EQ(farea_list_name(12), "farea012.dat");

    // Entering area 12 of conference 3 opens that area's own list.
    CURCONF = 3;
    std::vector<FAREAREC> areas;
    for (int k = 1; k <= 12; ++k)
        areas.push_back(area("Area " + std::to_string(k), "", ("a" + std::to_string(k)).c_str()));
    write_areas(areas);
    EXPECT_EQ(farea_list_path(), CNF->UPLOADDIR.str() + "farea003.dat");
    enter(12);
    EXPECT_EQ(current_file_list(), CNF->UPLOADDIR.str() + "ffile012.003");
    EXPECT_EQ(CURFILEAREA, 12);
    EXPECT_EQ(CURFILEAREANAME.view(), "Area 12");

    NODE = 2;
    EXPECT_EQ(batch_path(), CNF->WORKDIR.str() + "batch.2");
    EXPECT_EQ(download_list_path(), CNF->WORKDIR.str() + "download.2");
}

TEST_F(FileBase, ProtocolTemplates)
{
    // The download list a template names with %3 is the one the node writes.
    struct Case {
        const char* tmpl;
        std::string want;
    };
    NODE = 3;
    BAUDRATE = 2400;
    CNF->MODEMPORT = 2;
    const std::string list = download_list_path();
    const Case cases[] = {
        {"corv-sz %3", "corv-sz @" + list},
        {"corv-rz", "corv-rz"},
        {"prot -p%1 -b%2 sz %3", "prot -p2 -b2400 sz @" + list},
        {"a%9b%xc%", "abc"},
        {"100%% sure", "100 sure"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(expand_external(c.tmpl), c.want) << c.tmpl;
    CNF->WORKDIR = "work\\";
    EXPECT_EQ(expand_external("sz %3"), "sz @work/download.3") << "a stored \"\\\" is the host's \"/\"";
}

TEST_F(FileBase, SizeTexts)
{
    struct Case {
        long long k;
        const char* text;
    };
    // Megabytes show their tenths; the remainder's first digit would make
    // 1100k read 1.7m.
    const Case cases[] = {{0, "0k"},      {700, "700k"},   {1023, "1023k"}, {1024, "1.0m"},
                          {1536, "1.5m"}, {1100, "1.0m"},  {2053, "2.0m"},  {10239, "9.9m"},
                          {-5, "-5k"},    {2147483647, "2097151.9m"}};
    for (const Case& c : cases)
        EXPECT_EQ(size_text(c.k), c.text) << c.k;
}

TEST_F(FileBase, EnteringStepsAndRefusals)
{
    FAREAREC deleted{};
    FAREAREC locked = area("Locked", "", "locked");
    locked.PASSWORD = "Secret";
    write_areas({area("One"), area("Staff", "S500"), deleted, locked, area("Five")});

    enter(1);
    // The refused area keeps its number for the next step, but the area the
    // caller is in stays area 1.
    next_file_area();
    EXPECT_EQ(CURFILEAREA, 2);
    EXPECT_EQ(current_file_area_record(), 0);
    EXPECT_EQ(CURFILEAREANAME.view(), "One");
    EXPECT_EQ(current_file_list(), file_list_path(1, 1));
    EXPECT_EQ(seen(), "") << "refused without a message";

    // A deleted area is not entered: it is no area.
    next_file_area();
    EXPECT_EQ(current_file_area_record(), 0);
    EXPECT_NE(seen().find("No such area."), std::string::npos);

    // A password: a wrong one keeps the caller out, the right one lets him in.
    console_push_keys("guess\r");
    next_file_area();
    EXPECT_EQ(current_file_area_record(), 0);
    EXPECT_NE(seen().find("Wrong password!"), std::string::npos);
    console_push_keys("secret\r");
    CHANGEFILEAREA(4);
    EXPECT_EQ(current_file_area_record(), 3);

    CHANGEFILEAREA(5);
    next_file_area();  // the last area: nothing happens
    EXPECT_EQ(CURFILEAREA, 5);
    CHANGEFILEAREA(0);
    EXPECT_EQ(current_file_area_record(), 4);
    CHANGEFILEAREA(1);
    previous_file_area();  // area 1: nothing happens
    EXPECT_EQ(CURFILEAREA, 1);
    console_take_captured();

    // The list shows the areas this caller may see, numbered as they are
    // entered.
    show_file_area_list();
    std::string list = seen();
    EXPECT_NE(list.find("      1     One"), std::string::npos) << list;
    EXPECT_EQ(list.find("Staff"), std::string::npos);
    EXPECT_NE(list.find("      4     Locked"), std::string::npos);
    EXPECT_NE(list.find("      5     Five"), std::string::npos);
}

TEST_F(FileBase, RefusedAreaCannotBeListedTaggedOrUploadedTo)
{
    write_areas({area("Open"), area("Staff", "S500")});
    fill_area(1, 2, "OPEN");
    fill_area(2, 2, "STAFF");
    enter(1);
    next_file_area();  // refused: CURFILEAREA is 2 now
    ASSERT_EQ(CURFILEAREA, 2);

    UREC->FILELIST[0] = true;
    console_push_keys("Tb\rQ");
    FLIST();
    std::string listing = seen();
    EXPECT_NE(listing.find("OPEN1.TXT"), std::string::npos) << listing;
    EXPECT_EQ(listing.find("STAFF"), std::string::npos) << listing;
    EXPECT_EQ(queue_paths(), std::vector<std::string>{entries(1)[1].PATH.str()});

    // Neither the current area's search nor the search of all areas finds
    // the hidden area's files.
    EXPECT_EQ(FINDFILE("STAFF1.TXT", false), "");
    EXPECT_EQ(FINDFILE("STAFF1.TXT", true), "");
    EXPECT_EQ(FINDFILE("open2.txt", false), entries(1)[1].PATH.str());

    // An upload goes into the area entered, and only where the area allows it.
    FAREAREC open = current_file_area();
    open.UPLOAD = false;
    rewrite_farea(0, open);
    set_current_file_area(0, open);
    console_push_keys("new.txt\r");
    UPLOD("touch ran");
    EXPECT_NE(seen().find("No uploads here."), std::string::npos);
    EXPECT_FALSE(fs::exists(host_path(open.PATH.view()) + "ran"));
}

// Besides its two switches an area has a condition for downloads and one for
// uploads: a caller who fails the download condition tags nothing and is
// sent nothing from the area, one who fails the upload condition puts
// nothing into it; a caller who meets them may, as long as the switch is on.
TEST_F(FileBase, TransferConditionsOfTheArea)
{
    struct Case {
        const char* what;
        bool download;
        const char* downflag;
        bool upload;
        const char* upflag;
        bool may_download, may_upload;
    };
    // The caller is of level 20 and holds no flags.
    const Case cases[] = {
        {"no conditions", true, "", true, "", true, true},
        {"download level above the caller", true, "S500", true, "", false, true},
        {"download level met", true, "S10", true, "", true, true},
        {"download flag the caller lacks", true, "FA", true, "", false, true},
        {"upload level above the caller", true, "", true, "S500", true, false},
        {"upload level met", true, "", true, "S10", true, true},
        {"upload flag the caller lacks", true, "", true, "FA", true, false},
        {"both met, switches off", false, "S10", false, "S10", false, false},
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FAREAREC a = area("Gate");
        a.DOWNLOAD = c.download;
        a.DOWNFLAG = c.downflag;
        a.UPLOAD = c.upload;
        a.UPFLAG = c.upflag;
        write_areas({a});
        fill_area(1, 2, "GATE");
        enter(1);
        batch_clear();
        fs::remove(download_list_path());

        UREC->FILELIST[0] = true;
        console_push_keys("Ta\rQ");
        FLIST();
        EXPECT_FALSE(KEYWAITING());
        std::string listing = seen();
        EXPECT_EQ(batch_entries().size(), c.may_download ? 1u : 0u);
        EXPECT_EQ(listing.find("No downloads here.") != std::string::npos, !c.may_download) << listing;

        // A file of the area queued (by an earlier caller of the node) is
        // sent only to a caller who may download from the area.
        batch_clear();
        BATCHREC e{};
        e.PATH = entries(1)[0].PATH;
        batch_append(e);
        console_push_keys("N");
        DNLOD("true");
        EXPECT_FALSE(KEYWAITING());
        std::string list;
        read_whole_file(download_list_path(), list);
        EXPECT_EQ(list, c.may_download ? host_path(e.PATH.view()) + "\n" : "");

        // Refused, the upload reads the name, says so and runs nothing.
        // Allowed, the program runs in the area's directory and the caller
        // describes the file once it has ended.
        const std::string name = "up" + std::to_string(++k) + ".dat";
        const std::string made = host_path(a.PATH.view()) + name;
        console_push_keys(name + "\r");
        if (c.may_upload) {
            console_push_keys_later("Sent up\r");
            UPLOD("head -c 3000 /dev/zero > " + name);
            EXPECT_EQ(fs::exists(made) ? fs::file_size(made) : std::uintmax_t{0}, 3000u);
            ASSERT_EQ(entries(1).size(), 3u);
            EXPECT_EQ(entries(1)[2].DESCRIPTION.view(), "Sent up");
            EXPECT_EQ(seen().find("No uploads here."), std::string::npos);
        } else {
            // Running on past the refusal would also end the call at the
            // description: let that fail the run instead of ending it quietly.
            HangupHandler before = current_hangup_handler();
            set_hangup_handler([] {
                std::fputs("the upload went on past the refusal\n", stderr);
                std::_Exit(86);
            });
            UPLOD("head -c 3000 /dev/zero > " + name);
            set_hangup_handler(before);
            EXPECT_FALSE(KEYWAITING());
            EXPECT_NE(seen().find("No uploads here."), std::string::npos);
            EXPECT_FALSE(fs::exists(made));
        }
    }
}

TEST_F(FileBase, SearchAcrossAreasLeavesTheCurrentArea)
{
    write_areas({area("One"), area("Two"), area("Three")});
    fill_area(1, 1, "ONE");
    fill_area(3, 2, "THREE");
    enter(1);
    EXPECT_EQ(FINDFILE("three2.txt", false), "");
    EXPECT_EQ(FINDFILE("three2.txt", true), entries(3)[1].PATH.str());
    EXPECT_EQ(FINDFILE("THREE2", true), "") << "whole names only";
    EXPECT_EQ(FINDFILE("THREE*.TXT", true), "") << "no wildcards";
    EXPECT_EQ(CURFILEAREA, 1);
    EXPECT_EQ(current_file_area_record(), 0);
}

TEST_F(FileBase, ListingPages)
{
    write_areas({area("Big")});
    UREC->FILELIST[0] = true;  // names only
    for (int files : {22, 23}) {
        SCOPED_TRACE(files);
        fill_area(1, files);
        reset_current_file_area();
        enter(1);
        console_push_keys(files == 22 ? "N" : "NN");
        FLIST();
        std::string out = seen();
        EXPECT_EQ(count_of(out, "File - (?/Help)"), files == 22 ? 1u : 2u) << out;
        // The 22nd file carries W and ends the first page.
        std::size_t w = out.find("W FILE22.TXT");
        ASSERT_NE(w, std::string::npos) << out;
        std::size_t bar = out.find("File - (?/Help)");
        EXPECT_LT(w, bar);
        if (files == 23) {
            std::size_t a23 = out.find("A FILE23.TXT");
            EXPECT_GT(a23, bar) << "the 23rd file starts the second page with A";
        }
        EXPECT_FALSE(KEYWAITING());
    }
}

TEST_F(FileBase, ListingColumns)
{
    FFILEREC f{};
    f.FILENAME = "TOOL.ZIP";
    f.FSIZE = 1536;
    f.POINTS = 5;
    f.DOWNLOADED = 12;
    f.FROM = "Wren";
    f.WHEN = PACKTIME(DATETIME{1999, 4, 1, 12, 0, 0});
    f.DESCRIPTION = std::string(40, 'd');
    USERREC u{};
    EXPECT_EQ(listing_columns(f, u), "") << "no column chosen: only the tag letter";
    for (BoolByte& b : u.FILELIST)
        b = true;
    EXPECT_EQ(listing_columns(f, u), "TOOL.ZIP     1.5m 5    12  Wren                     4/1/99    " +
                                         std::string(35, 'd') + "FILE_ID.DIZ");
}

// Each line shows its own file's day, whatever the time of day and whatever
// the lines before it showed.
TEST_F(FileBase, ListingDatesFollowEachFile)
{
    write_areas({area("Dates")});
    fill_area(1, 4);
    std::vector<FFILEREC> files = entries(1);
    const DATETIME when[] = {{1999, 4, 1, 10, 0, 0}, {1999, 4, 1, 15, 30, 0}, {2001, 12, 24, 10, 0, 0},
                             {1999, 4, 1, 23, 58, 0}};
    RecordFile<FFILEREC> f(file_list_path(1, CURCONF), OpenMode::Create);
    for (std::size_t k = 0; k < files.size(); ++k) {
        files[k].WHEN = PACKTIME(when[k]);
        ASSERT_TRUE(f.append(files[k]));
    }
    f.close();
    UREC->FILELIST[0] = true;
    UREC->FILELIST[5] = true;
    enter(1);
    console_push_keys("N");
    FLIST();
    std::string out = seen();
    for (std::size_t k = 0; k < files.size(); ++k) {
        const std::string line = std::string(1, tag_letters[k]) + " FILE" + std::to_string(k + 1) + ".TXT    " +
                                 PADTEXT(DATESTR(PACKTIME(when[k])), 10) + "\r\n";
        EXPECT_NE(out.find(line), std::string::npos) << line << out;
    }
}

TEST_F(FileBase, TaggingIntoTheQueue)
{
    write_areas({area("Tags")});
    fill_area(1, 5);
    enter(1);
    // c tags line C, J and 1 tag nothing, H (no file on this page) and Y
    // (past any page) tag an empty entry.
    console_push_keys("Tc\rTJ\rT1\rTh\rTy\rQ");
    FLIST();
    console_take_captured();
    std::vector<BATCHREC> q = batch_entries();
    ASSERT_EQ(q.size(), 3u);
    EXPECT_EQ(q[0].PATH.view(), entries(1)[2].PATH.view());
    EXPECT_EQ(q[0].FROM.view(), "SysOp");
    EXPECT_EQ(+q[0].COST, 3);
    EXPECT_EQ(+q[0].SIZE, 3);
    EXPECT_EQ(+q[0].MINS, 0);
    EXPECT_TRUE(q[1].PATH.empty());
    EXPECT_TRUE(q[2].PATH.empty());

    list_batch();
    EXPECT_EQ(seen(), "1  FILE3.TXT      3k  3\r\noopsie\r\noopsie\r\n");

    // Downloads shut in the area: nothing more is tagged.
    FAREAREC a = current_file_area();
    a.DOWNLOAD = false;
    set_current_file_area(0, a);
    console_push_keys("Ta\rQ");
    FLIST();
    EXPECT_NE(seen().find("No downloads here."), std::string::npos);
    EXPECT_EQ(batch_entries().size(), 3u);
}

TEST_F(FileBase, RemovingAndClearing)
{
    for (const char* p : {"/a/one", "/a/two", "/a/three"}) {
        BATCHREC e{};
        e.PATH = p;
        batch_append(e);
    }
    struct Case {
        const char* answer;
        std::vector<std::string> left;
    };
    const std::vector<Case> cases = {
        {"0\r", {"/a/one", "/a/two", "/a/three"}},
        {"\r", {"/a/one", "/a/two", "/a/three"}},
        {"9\r", {"/a/one", "/a/two", "/a/three"}},  // past the end: nothing changes
        {"x\r", {"/a/one", "/a/two", "/a/three"}},
        {"2\r", {"/a/one", "/a/three"}},
        {"1\r", {"/a/three"}},
    };
    for (const Case& c : cases) {
        console_push_keys(c.answer);
        remove_from_batch();
        EXPECT_EQ(queue_paths(), c.left) << c.answer;
        EXPECT_EQ(fs::file_size(batch_path()) % sizeof(BATCHREC), 0u);
    }
    EXPECT_FALSE(fs::exists(batch_compaction_path()));
    batch_clear();
    EXPECT_FALSE(batch_exists());
    list_batch();
    EXPECT_EQ(seen().find("oopsie"), std::string::npos);
}

TEST_F(FileBase, DownloadListHoldsWhatTheCallerMayHave)
{
    write_areas({area("Open"), area("Staff", "S500")});
    fill_area(1, 2, "OPEN");
    fill_area(2, 1, "STAFF");
    enter(1);
    // An earlier caller of the node left a staff file queued; and a path of
    // no area at all.
    for (const std::string& p : {entries(1)[0].PATH.str(), entries(2)[0].PATH.str(), std::string("/etc/passwd"),
                                 std::string(), entries(1)[1].PATH.str()}) {
        BATCHREC e{};
        e.PATH = p;
        batch_append(e);
    }
    // The template copies the list it is given ("@" and its path) into the
    // directory it runs in.
    const std::string copy = host_path(current_file_area().PATH.view()) + "got";
    console_push_keys("N");
    DNLOD("f=%3; cat \"${f#@}\" > got");
    std::string list;
    read_whole_file(download_list_path(), list);
    const std::string want = host_path(entries(1)[0].PATH.view()) + "\n" + host_path(entries(1)[1].PATH.view()) + "\n";
    EXPECT_EQ(list, want);
    std::string got;
    ASSERT_TRUE(read_whole_file(copy, got)) << "the program ran in the area's directory";
    EXPECT_EQ(got, want);
    EXPECT_FALSE(batch_exists()) << "a transfer empties the queue";
    EXPECT_FALSE(fs::exists("got"));
}

TEST_F(FileBase, DownloadPromptAndBar)
{
    write_areas({area("One"), area("Two")});
    fill_area(1, 1, "ONE");
    fill_area(2, 1, "TWO");
    enter(1);
    // A name not found queues nothing.
    console_push_keys("nothing.txt\rN");
    DNLOD("true");
    EXPECT_FALSE(batch_exists());
    // Found in another area, Batch keeps it queued.
    console_push_keys("two1.txt\rYB");
    DNLOD("true");
    EXPECT_EQ(queue_paths(), std::vector<std::string>{entries(2)[0].PATH.str()});
    // Now a queue exists: Add asks for another, Quit keeps it.
    console_push_keys("Aone1.txt\rN");
    DNLOD("true");
    console_push_keys("Q");
    DNLOD("true");
    EXPECT_EQ(queue_paths(), (std::vector<std::string>{entries(2)[0].PATH.str(), entries(1)[0].PATH.str()}));
    // Now empties the queue even when the program fails.
    console_push_keys("N");
    DNLOD("false");
    EXPECT_FALSE(batch_exists());
    // Abort keeps the file queued.
    console_take_captured();
    console_push_keys("one1.txt\rNA");
    DNLOD("true");
    EXPECT_NE(seen().find("Download process aborted!"), std::string::npos);
    EXPECT_EQ(batch_entries().size(), 1u);
}

TEST_F(FileBase, UploadNames)
{
    struct Case {
        const char* name;
        bool ok;
    };
    const Case cases[] = {
        {"tool.zip", true},  {"A-b_c.1", true},     {"", false},          {"-rf", false},
        {"../evil", false},  {"..", false},         {"a/b", false},       {"a\\b", false},
        {"a b", false},      {"x;sh", false},       {"$(id)", false},     {"`id`", false},
        {"a|b", false},      {"toolongname.tx", false}, {"DOOR.BAT", true}, {"x\x1b", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(is_upload_name(c.name), c.ok) << c.name;
}

TEST_F(FileBase, UploadsLandInTheAreaAndAreRecorded)
{
    write_areas({area("Up")});
    fill_area(1, 1, "OLD");
    enter(1);
    const std::string dir = host_path(current_file_area().PATH.view());
    // Names that reach outside the area, or that read as options, are refused
    // before anything runs; the template would leave a mark if it ran.
    for (const char* name : {"../evil", "-x", "a;b", "old1.txt", "$(id)"}) {
        console_push_keys(std::string(name) + "\r");
        UPLOD("touch ran");
        EXPECT_FALSE(fs::exists(dir + "ran")) << name;
        EXPECT_FALSE(fs::exists("ran")) << name;
    }
    EXPECT_EQ(entries(1).size(), 1u);

    // The template runs in the area's directory and what it makes is
    // recorded with the caller's description.
    console_push_keys("big.dat\r");
    console_push_keys_later("A big one\r");  // typed after the transfer
    UPLOD("head -c 3000 /dev/zero > big.dat");
    ASSERT_EQ(entries(1).size(), 2u);
    FFILEREC e = entries(1)[1];
    EXPECT_EQ(e.FILENAME.view(), "big.dat");
    EXPECT_EQ(host_path(e.PATH.view()), dir + "big.dat");
    EXPECT_EQ(+e.FSIZE, 2);
    EXPECT_EQ(e.FROM.view(), "Wren");
    EXPECT_EQ(e.DESCRIPTION.view(), "A big one");
    EXPECT_TRUE(e.NEWFILE);
    EXPECT_FALSE(fs::exists("big.dat"));

    // A file of 1500 bytes is one kilobyte: too small to record.
    console_take_captured();
    console_push_keys("small.dat\r");
    console_push_keys_later("\r");
    UPLOD("head -c 1500 /dev/zero > small.dat");
    EXPECT_NE(seen().find("File upload aborted!"), std::string::npos);
    // A failed program records nothing.
    console_push_keys("fail.dat\r");
    UPLOD("exit 1");
    EXPECT_NE(seen().find("File upload error!"), std::string::npos);
    // A name already on disk in the area is not overwritten.
    console_push_keys("big.dat\r");
    UPLOD("echo x > big.dat");
    EXPECT_NE(seen().find("File already exists!"), std::string::npos);
    EXPECT_EQ(fs::file_size(dir + "big.dat"), 3000u);
    EXPECT_EQ(entries(1).size(), 2u);
}

TEST_F(FileBase, EmptyConferenceEditorIsTheSysOps)
{
    CURCONF = 2;
    console_push_keys("\r");
    choose_file_area();
    EXPECT_TRUE(fs::exists(farea_list_path()));
    EXPECT_EQ(farea_list_count(), 0) << "a caller gets no editor";
    EXPECT_NE(seen().find("No such area."), std::string::npos);

    fs::remove(farea_list_path());
    be_sysop();
    console_push_keys("Q\r\r");  // save the new area, then an empty answer
    choose_file_area();
    ASSERT_EQ(farea_list_count(), 1);
    FAREAREC a{};
    ASSERT_TRUE(read_farea(1, a));
    EXPECT_EQ(a.AREA.view(), "New");
    EXPECT_EQ(a.SUBOP.view(), "Wren");
    EXPECT_EQ(a.DESCRIPTION.view(), "New File Area");
    EXPECT_EQ(a.FLAGS.view(), "(x1)");
    EXPECT_EQ(a.DOWNFLAG.view(), "(x1)");
    EXPECT_EQ(a.UPFLAG.view(), "(x100)");
    EXPECT_TRUE(a.DOWNLOAD);
    EXPECT_FALSE(a.UPLOAD);
}

TEST_F(FileBase, EditorSavesRestoresAndLoadsFirst)
{
    be_sysop();
    write_areas({area("One"), area("Two"), area("Three")});
    // Before any area is entered, the editor works on the current one (1).
    console_push_keys("N\x19Renamed\r" "Q\r");
    edit_current_file_area();
    FAREAREC a{};
    ASSERT_TRUE(read_farea(1, a));
    EXPECT_EQ(a.AREA.view(), "Renamed");
    EXPECT_EQ(current_file_area().AREA.view(), "Renamed");

    // Leaving without saving: the record, on disk and in memory, stays.
    console_push_keys("D\x19" "Changed\r" "Qn");
    edit_current_file_area();
    ASSERT_TRUE(read_farea(1, a));
    EXPECT_EQ(a.DESCRIPTION.view(), "One files");
    EXPECT_EQ(current_file_area().DESCRIPTION.view(), "One files");

    // A path gets its separator; the password holds 10 characters.
    console_push_keys("P\x19upload\\new\rW\x19" "abcdefghijklm\r" "Q\r");
    edit_current_file_area();
    ASSERT_TRUE(read_farea(1, a));
    EXPECT_EQ(a.PATH.view(), "upload\\new\\");
    EXPECT_EQ(a.PASSWORD.view(), "abcdefghij");
    console_push_keys("P\x19\\\rW\x19\r" "Q\r");
    edit_current_file_area();
    ASSERT_TRUE(read_farea(1, a));
    EXPECT_EQ(a.PATH.view(), "\\");

    // FAADD copies the current area into a new one; the caller stays put.
    enter(3);
    console_push_keys("N\x19" "Copy\r" "Q\r");
    add_file_area();
    ASSERT_EQ(farea_list_count(), 4);
    ASSERT_TRUE(read_farea(4, a));
    EXPECT_EQ(a.AREA.view(), "Copy");
    EXPECT_EQ(a.DESCRIPTION.view(), "Three files");
    EXPECT_EQ(current_file_area().AREA.view(), "Three");
    EXPECT_EQ(current_file_area_record(), 2);
}

TEST_F(FileBase, AddingFiles)
{
    be_sysop();
    write_areas({area("Add")});
    enter(1);
    const std::string dir = dir_.path() + "/incoming/";
    fs::create_directories(dir + "subdir");
    for (const char* n : {"b.txt", "a.txt", "c.txt"})
        std::ofstream(dir + n) << std::string(2048, 'x');
    std::ofstream(dir + "[x].txt") << "y";

    // One file by its path: exact names only.
    console_push_keys(dir + "?.txt\r");
    add_one_file();
    EXPECT_NE(seen().find("File not found."), std::string::npos);
    const std::string tool = dir + "Tool.Zip";
    std::ofstream(tool) << std::string(3000, 'z');
    // The path prompt holds 25 characters: the file is named relative to the
    // node's directory here.
    const fs::path back = fs::current_path();
    fs::current_path(dir);
    console_push_keys("Tool.Zip\r7\rA tool\r\r\rN");
    add_one_file();
    fs::current_path(back);
    std::vector<FFILEREC> got = entries(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].FILENAME.view(), "TOOL.ZIP");
    EXPECT_EQ(got[0].PATH.view(), "Tool.Zip") << "kept as typed: the host's names tell cases apart";
    EXPECT_EQ(+got[0].POINTS, 7);
    EXPECT_EQ(+got[0].FSIZE, 2);
    EXPECT_FALSE(got[0].NEWFILE);
    EXPECT_EQ(+current_file_area().NUMFILES, 1);
    FAREAREC a{};
    ASSERT_TRUE(read_farea(1, a));
    EXPECT_EQ(+a.NUMFILES, 1);

    // Every regular file of a directory, by name, without questions.
    fs::remove(tool);
    console_take_captured();
    console_push_keys("\x19" + dir + "\r");
    add_files_mass();
    EXPECT_EQ(count_of(seen(), "File added."), 4u);
    got = entries(1);
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[1].FILENAME.view(), "[x].txt");
    EXPECT_EQ(got[2].FILENAME.view(), "a.txt");
    EXPECT_EQ(got[4].FILENAME.view(), "c.txt");
    EXPECT_EQ(got[2].PATH.view(), dir + "a.txt");
    EXPECT_TRUE(got[2].NEWFILE);
    EXPECT_EQ(+got[2].POINTS, 0);
    EXPECT_TRUE(got[2].DESCRIPTION.empty());
    EXPECT_EQ(+current_file_area().NUMFILES, 1) << "mass adding leaves the count";

    // One by one: N for every file adds nothing, Q ends at once.
    console_push_keys("\x19" + dir + "\rNNNN");
    add_files_asking();
    console_push_keys("\x19" + dir + "\rQ");
    add_files_asking();
    EXPECT_EQ(entries(1).size(), 5u);
    EXPECT_FALSE(KEYWAITING());
}

TEST_F(FileBase, AreaHeaderTemplates)
{
    write_areas({area("Hdr")});
    FAREAREC a{};
    ASSERT_TRUE(read_farea(1, a));
    a.SUBOP = "../data/x";
    rewrite_farea(0, a);
    std::ofstream(CNF->MENUDIR.str() + "xareahdr.ans") << "[|AN|DE|NF|XX]";
    // A sub-operator whose handle is no plain name gets the common header,
    // never a file outside the menu directory.
    std::ofstream(CNF->DATADIR.str() + "x.hdr") << "outside";
    CHANGEFILEAREA(1);
    EXPECT_EQ(seen(), "[HdrHdr files0]");
    // An area list template: FA and AR, nothing for other codes.
    std::ofstream(CNF->MENUDIR.str() + "filearea.mid") << "|FA|AR|XX\r\n";
    show_file_area_list();
    EXPECT_NE(seen().find("1  Hdr                      \r\n"), std::string::npos);
}
