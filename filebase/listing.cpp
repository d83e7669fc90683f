#include "filebase/listing.h"

#include <array>
#include <charconv>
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

// Values are sent with OUTSTR, which shows a bar as it stands, so they are
// padded by their length as they are; padding appends and never cuts.
void pad_to(std::string& out, std::string_view v, std::size_t width)
{
    out += v;
    if (v.size() < width)
        out.append(width - v.size(), ' ');
}

// Room for a tag of every letter, although a page holds fewer files: a
// letter past the page's last file tags an empty entry, never a record
// beyond the table.
using TagTable = std::array<BATCHREC, tag_letters.size()>;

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
    batch_append(tags[k]);
}

}  // namespace

namespace {

// A number as its decimal digits, appended.
void append_number(std::string& out, long long v)
{
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, static_cast<std::size_t>(r.ptr - buf));
}

// A number padded to width: appending, never cutting.
void append_padded_number(std::string& out, long long v, std::size_t width)
{
    const std::size_t at = out.size();
    append_number(out, v);
    if (out.size() - at < width)
        out.append(width - (out.size() - at), ' ');
}

// Puts the lines of a listing together, each in the one buffer kept for the
// whole list. The date column shows only the day, and the files of an area
// mostly came in several on a day: its text is kept while the day stays.
class LineMaker {
public:
    std::string text;

    // The chosen columns of the entry, appended to text.
    void append_columns(const FFILEREC& f, const USERREC& u)
    {
        if (u.FILELIST[0])
            pad_to(text, f.FILENAME.view(), 13);
        if (u.FILELIST[1]) {
            const std::size_t at = text.size();
            append_size_text(text, f.FSIZE);
            if (text.size() - at < 5)
                text.append(5 - (text.size() - at), ' ');
        }
        if (u.FILELIST[2])
            append_padded_number(text, f.POINTS, 5);
        if (u.FILELIST[3])
            append_padded_number(text, f.DOWNLOADED, 4);
        if (u.FILELIST[4])
            pad_to(text, f.FROM.view(), 25);
        if (u.FILELIST[5])
            pad_to(text, date_text(f.WHEN), 10);
        if (u.FILELIST[6])
            text += f.DESCRIPTION.view().substr(0, 35);
        if (u.FILELIST[7])
            text += "FILE_ID.DIZ";
    }

private:
    bool have_date_ = false;
    std::int32_t day_ = 0;  // DATEPART of the date shown in date_
    std::string date_;

    const std::string& date_text(std::int32_t when)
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
    m.append_columns(f, u);
    return std::move(m.text);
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
    lines.text.reserve(160);
    if (f.is_open()) {
        f.walk([&](long recno, const FFILEREC& e) {
            BATCHREC& t = tags[static_cast<std::size_t>(k - 1)];
            t.PATH = e.PATH.view();
            t.FROM = e.FROM.view();
            t.COST = e.POINTS;
            t.MINS = 0;
            t.SIZE = e.FSIZE;
            lines.text.assign(1, tag_letters[static_cast<std::size_t>(k - 1)]);
            lines.text += ' ';
            lines.append_columns(e, u);
            OUTSTR(lines.text);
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
