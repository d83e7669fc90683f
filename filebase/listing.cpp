#include "filebase/listing.h"

#include <array>
#include <algorithm>
#include <charconv>
#include <cstring>
#include <cstdint>
#include <utility>

#include "core/cnfgrec.h"
#include "core/gensubs.h"
#include "core/recfile.h"
#include "core/vars.h"
#include "filebase/batch.h"
#include "filebase/fareas.h"
#include "filebase/farea_list.h"
#include "term/input.h"
#include "term/lightbar.h"
#include "term/output.h"
#include "term/pipes.h"
#include "users/users.h"

namespace {

// What a tag takes of a file on the page: its fields copied whole as the
// record holds them, which is cheap for every file listed; the batch entry
// is made of them only when the file is tagged.
struct PageEntry {
    decltype(FFILEREC::PATH) path;
    decltype(FFILEREC::FROM) from;
    std::int16_t points;
    std::int32_t size;
};
// Room for a tag of every letter, although a page holds fewer files: a
// letter past the page's last file tags an empty entry, never a record
// beyond the table.
using TagTable = std::array<PageEntry, tag_letters.size()>;

MENUBARREC command_bar()
{
    MENUBARREC bar{};
    bar.MENUNAME = "File - (?/Help)";
    const char* choices[] = {" Next ", " Tag ", " Download ", " View ", " Archive ", " Info ", " Quit "};
    bar.NUMCHOICES = 7;
    for (int i = 0; i < 7; ++i) {
        bar.CHOICE[i] = choices[i];
        bar.HIGHCHR[i] = 1;
    }
    bar.DEFCHOICE = 1;
    bar.KEYCMDS = "NTDVAIQ?";
    return bar;
}

void tag_a_file(const TagTable& tags)
{
    INPUT.clear();
    std::string answer = PROMPTLINE("Tag which file: ", 1, false);
    if (answer.empty())
        return;
    char c = UPSTRING(answer.substr(0, 1))[0];
    std::size_t k = tag_letters.find(c);
    if (k == std::string_view::npos)
        return;
    if (!may_download_from(current_file_area())) {
        PIPEOUTLN(MYSTR->NODLAREASTR.view());
        return;
    }
    const PageEntry& e = tags[k];
    BATCHREC t{};
    t.PATH = e.path.view();
    t.FROM = e.from.view();
    t.COST = e.points;
    t.MINS = 0;
    t.SIZE = e.size;
    batch_append(t);
}

// Puts the lines of a listing together, each in place in the one buffer kept
// for the whole list. Values are sent with OUTSTR, which shows a bar as it
// stands, so they are padded by their length as they are; padding appends
// and never cuts. The date column shows only the day, and the files of an
// area mostly came in several on a day: its text is kept while the day stays.
class LineMaker {
public:
    // A line begins with its tag letter and a space.
    void start(char tag)
    {
        n_ = 0;
        put(std::string_view(&tag, 1), 2);
    }

    // The chosen columns of the entry.
    void add_columns(const FFILEREC& f, const USERREC& u)
    {
        if (u.FILELIST[0])
            put(f.FILENAME.view(), 13);
        if (u.FILELIST[1])
            put(SizeText(f.FSIZE).view(), 5);
        if (u.FILELIST[2])
            put_number(f.POINTS, 5);
        if (u.FILELIST[3])
            put_number(f.DOWNLOADED, 4);
        if (u.FILELIST[4])
            put(f.FROM.view(), 25);
        if (u.FILELIST[5])
            put(date_text(f.WHEN), 10);
        if (u.FILELIST[6])
            put(f.DESCRIPTION.view().substr(0, 35), 0);
        if (u.FILELIST[7])
            put("FILE_ID.DIZ", 0);
    }

    std::string_view line() const { return {buf_.data(), n_}; }

private:
    // Room for the widest line the columns make: the tag and its space, the
    // name (13), the size (24 at most), the points and the downloads (6 each),
    // the uploader (25), the date (10), the description (35) and
    // "FILE_ID.DIZ". A value longer than the room left would be cut.
    std::array<char, 128> buf_;
    std::size_t n_ = 0;
    bool have_date_ = false;
    std::int32_t day_ = 0;  // DATEPART of the date in date_
    std::string date_;

    void put(std::string_view v, std::size_t width)
    {
        const std::size_t room = buf_.size() - n_;
        const std::size_t k = std::min(v.size(), room);
        std::memcpy(buf_.data() + n_, v.data(), k);
        n_ += k;
        if (v.size() < width) {
            const std::size_t pad = std::min(width - v.size(), room - k);
            std::memset(buf_.data() + n_, ' ', pad);
            n_ += pad;
        }
    }

    void put_number(long long v, std::size_t width)
    {
        char digits[24];
        auto r = std::to_chars(digits, digits + sizeof digits, v);
        put(std::string_view(digits, static_cast<std::size_t>(r.ptr - digits)), width);
    }

    std::string_view date_text(std::int32_t when)
    {
        if (!have_date_ || DATEPART(when) != day_) {
            date_ = DATESTR(when);
            day_ = DATEPART(when);
            have_date_ = true;
        }
        return date_;
    }
};

}  // namespace

std::string listing_columns(const FFILEREC& f, const USERREC& u)
{
    LineMaker m;
    m.add_columns(f, u);
    return std::string(m.line());
}

void FLIST()
{
    const FAREAREC& area = current_file_area();
    if (!file_area_entered() || area.NUMFILES <= 0) {
        PIPEOUT2LN("No files in this area...");
        return;
    }
    const std::string top = host_path(CNF->MENUDIR.view()) + "filelist.top";
    const bool have_top = regular_file_exists(top);
    if (have_top) {
        SHOWFILE(top);
    } else {
        CLS();
        PIPEOUT2LN("|03 \xda" + std::string(70, '\xc4') + "\xbf");
        PIPEOUT2LN("|08\xdb|03\xc0" + std::string(70, '\xc4') + "\xd9");
        PIPEOUT2LN("|08" + std::string(71, '\xdf') + "|07");
    }
    const std::string list = current_file_list();
    prepare_file_list(list);
    RecordFile<FFILEREC> f(list, OpenMode::Read);
    const USERREC& u = user_record();
    const long total = f.is_open() ? f.count() : 0;
    TagTable tags{};
    int k = 1;
    bool quit = false;
    LineMaker lines;
    if (f.is_open()) {
        f.walk([&](long recno, const FFILEREC& e) {
            tags[static_cast<std::size_t>(k - 1)] = PageEntry{e.PATH, e.FROM, e.POINTS, e.FSIZE};
            lines.start(tag_letters[static_cast<std::size_t>(k - 1)]);
            lines.add_columns(e, u);
            OUTSTR(lines.line());
            OUTLN("");
            ++k;
            if (k == files_per_page + 1 || recno == total - 1) {
                OUTLN("");
                for (bool page_done = false; !page_done;) {
                    SAVECURSOR();
                    MENUBARREC bar = command_bar();
                    char c = LIGHTBAR(bar);
                    switch (c) {
                    case 'N':
                        page_done = true;
                        k = 1;
                        tags = TagTable{};
                        break;
                    case 'T': tag_a_file(tags); break;
                    case 'Q':
                        page_done = true;
                        quit = true;
                        break;
                    default: break;
                    }
                    RESTORECURSOR();
                }
            }
            return quit;
        });
    }
    if (have_top)
        SHOWFILE(top);
    else
        PIPEOUT2LN("|08" + std::string(72, '\xc4'));
}
