#include "filebase/fareas.h"

#include <sys/stat.h>

#include <string>
#include <vector>

#include "core/cnfgrec.h"
#include "core/gensubs.h"
#include "core/recfile.h"
#include "core/vars.h"
#include "filebase/farea_list.h"
#include "term/input.h"
#include "term/output.h"
#include "term/pipes.h"
#include "users/access.h"
#include "users/services.h"

std::uint8_t CURFILEAREA = 1;
CStr<25> CURFILEAREANAME;

namespace {

FAREAREC cur_area{};
int cur_record = -1;           // list record the current area was read from
std::uint8_t cur_conf = 0;     // the conference it belongs to

std::string menu_file(std::string_view name) { return host_path(CNF->MENUDIR.view()) + std::string(name); }

void invalid_area()
{
    PIPEOUTLN(MYSTR->INVALIDMSGAREA.view());
    if (caller_is_sysop())
        PIPEOUTLN(MYSTR->NOFILES.view());
}

// The header and the list template know a few codes of the general table
// besides their own; anything else after a bar shows nothing.
constexpr TemplateRules header_rules{"HA TI DA SY TL ~", UnknownCode::Drop};
constexpr TemplateRules list_rules{"", UnknownCode::Drop};

// Visible to the area list and the search: a live record whose condition the
// caller meets.
bool visible(const FAREAREC& a) { return !farea_deleted(a) && CHECKACCESS(a.FLAGS.view()); }

// The three box lines of the built-in list.
void box_lines()
{
    OUTLN(" \xda" + std::string(70, '\xc4') + "\xbf");
    OUTLN("\xdb\xc0" + std::string(70, '\xc4') + "\xd9");
    OUTLN(std::string(71, '\xdf') + "  ");
}

// Searches one file list for the name; true (with the entry) on a match.
bool search_list(const std::string& list, std::string_view name, FFILEREC& out)
{
    prepare_file_list(list);
    RecordFile<FFILEREC> f(list, OpenMode::Read);
    if (!f.is_open())
        return false;
    bool found = false;
    f.walk([&](long, const FFILEREC& e) {
        if (MATCH(e.FILENAME.view(), name)) {
            out = e;
            found = true;
        }
        return found;
    });
    return found;
}

}  // namespace

void init_file_areas()
{
    CURFILEAREA = 1;
    CURFILEAREANAME.clear();
    reset_current_file_area();
    register_pipe_code('M', 'A', pipeset::Header, [] { return CURFILEAREANAME.str(); });
    register_pipe_code('F', 'A', pipeset::Full | pipeset::Second | pipeset::File,
                       [] { return CURFILEAREANAME.str(); });
    register_pipe_code('F', 'N', pipeset::Full | pipeset::Second | pipeset::File | pipeset::Header,
                       [] { return std::to_string(CURFILEAREA); });
}

const FAREAREC& current_file_area() { return cur_area; }
int current_file_area_record() { return cur_record; }
bool file_area_entered() { return cur_record >= 0; }

std::string current_file_list()
{
    return cur_record >= 0 ? file_list_path(cur_record + 1, cur_conf) : std::string();
}

void set_current_file_area(int record, const FAREAREC& a)
{
    if (record != cur_record)
        return;
    cur_area = a;
    CURFILEAREANAME = a.AREA.view();
}

void reset_current_file_area()
{
    cur_area = FAREAREC{};
    cur_record = -1;
    cur_conf = 0;
}

bool caller_is_sysop() { return CNF && UREC && UREC->LVL >= CNF->SYSOPLVL; }

bool may_download_from(const FAREAREC& a) { return a.DOWNLOAD && CHECKACCESS(a.DOWNFLAG.view()); }
bool may_upload_to(const FAREAREC& a) { return a.UPLOAD && CHECKACCESS(a.UPFLAG.view()); }

int count_file_areas()
{
    // A conference without file areas gets an empty list. Its first area is
    // made in the editor, which only the SysOp is let into.
    if (create_farea_list_if_missing() && caller_is_sysop()) {
        FAREAREC a = new_farea_defaults(UREC->HANDLE.view());
        if (file_area_editor(a))
            append_farea(a);
    }
    return farea_list_count();
}

void show_file_area_header(const FAREAREC& a)
{
    const std::string count = std::to_string(a.NUMFILES);
    const std::string generic = menu_file("xareahdr.ans");
    if (!regular_file_exists(generic)) {
        // The built-in header: a cyan frame over rows 4 to 12, the name and
        // description inside it.
        const std::string rule(54, '\xcd');
        OUTLN("\x1b[0m\x1b[2J\x1b[1;1H");
        OUTLN("\x1b[4;13H\x1b[0;36m\xc9" + rule + "\xbb");
        OUTLN("\x1b[5;13H\xba\x1b[1;36m  \xfe File Area" + std::string(42, ' ') + "\x1b[0;36m\xba");
        OUTLN("\x1b[6;13H\xcc" + rule + "\xb9");
        for (int row = 7; row <= 10; ++row)
            OUTLN("\x1b[" + std::to_string(row) + ";13H\xba" + std::string(54, ' ') + "\xba");
        OUTLN("\x1b[11;13H\xc8" + rule + "\xbc");
        OUTLN("\x1b[12;13H\x1b[0;36m " + std::string(54, '\xdf') + "\x1b[0m");
        OUTLN("\x1b[0m");
        SETCOLOR(UREC ? UREC->STATCOLOR : 7);
        SETCOLOR(15);
        OUTAT(24, 7, "Area Name: " + a.AREA.str());
        OUTAT(24, 8, "Description: " + a.DESCRIPTION.str());
        OUTLN("\r\r\r");
        return;
    }
    // The sub-operator's own header names a file by his handle: only a bare
    // name may, so that no handle reaches outside the menu directory.
    std::string own = menu_file(a.SUBOP.str() + ".hdr");
    bool own_ok = is_bare_name(a.SUBOP.view()) && regular_file_exists(own);
    const TemplateCode codes[] = {
        {'A', 'N', a.AREA.str(), 0, SendWith::Text, TextFrom::Caller},
        {'D', 'E', a.DESCRIPTION.str(), 0, SendWith::Text, TextFrom::Caller},
        {'N', 'F', count},
    };
    expand_template(read_template(own_ok ? own : generic), codes, header_rules);
}

void CHANGEFILEAREA(int n)
{
    FAREAREC fresh{};
    if (n <= 0 || n > farea_list_count() || !read_farea(n, fresh) || farea_deleted(fresh)) {
        invalid_area();
        return;
    }
    if (!CHECKACCESS(fresh.FLAGS.view()))
        return;
    // An area with a password is entered only by one who types it.
    if (!ASKPASSWORD(fresh.PASSWORD.view())) {
        PIPEOUTLN(MYSTR->WRONGPW.view());
        return;
    }
    CURFILEAREA = static_cast<std::uint8_t>(n);
    CURFILEAREANAME = fresh.AREA.view();
    cur_area = fresh;
    cur_record = n - 1;
    cur_conf = CURCONF;
    show_file_area_header(cur_area);
}

void show_file_area_list()
{
    if (regular_file_exists(menu_file("filearea.top"))) {
        SHOWFILE(menu_file("filearea.top"));
    } else {
        CLS();
        std::string title = "      #     File Area                    Level";
        title.resize(73, ' ');
        OUTLN(title);
        box_lines();
    }
    const std::string mid_path = menu_file("filearea.mid");
    const bool have_mid = regular_file_exists(mid_path);
    const std::string mid = have_mid ? read_template(mid_path) : std::string();
    // Areas are numbered by their place in the list, the number that enters
    // them, so an area hidden from this caller leaves a gap rather than
    // shifting the numbers after it.
    const std::vector<FAREAREC> areas = all_fareas();
    for (std::size_t i = 0; i < areas.size(); ++i) {
        const FAREAREC& a = areas[i];
        if (!visible(a))
            continue;
        const std::string number = std::to_string(i + 1);
        if (have_mid) {
            const TemplateCode codes[] = {
                {'F', 'A', number, 3},
                {'A', 'R', a.AREA.str(), 25, SendWith::Text, TextFrom::Caller},
                {'D', 'E', a.DESCRIPTION.str(), 25, SendWith::Text, TextFrom::Caller},
                {'S', 'O', a.SUBOP.str(), 25, SendWith::Text, TextFrom::Caller},
            };
            expand_template(mid, codes, list_rules);
        } else {
            OUTSTR("      ");
            PADOUT(number, 4);
            OUTSTR("  ");
            PADOUT(a.AREA.view(), 28);
            OUTLN("");
        }
    }
    if (regular_file_exists(menu_file("filearea.bot")))
        SHOWFILE(menu_file("filearea.bot"));
    else
        box_lines();
}

void choose_file_area()
{
    OUTLN("");
    if (count_file_areas() == 0) {
        invalid_area();
        return;
    }
    for (;;) {
        INPUT.clear();
        std::string answer = PROMPTLINE(MYSTR->FILEAREAPROMPT.view(), 10, false);
        if (answer.empty())
            return;
        if (answer[0] == '?') {
            show_file_area_list();
            continue;
        }
        CHANGEFILEAREA(static_cast<std::uint8_t>(VALU(answer)));
        return;
    }
}

void next_file_area()
{
    const int n = CURFILEAREA + 1;
    if (n <= count_file_areas() && n <= 255) {
        CURFILEAREA = static_cast<std::uint8_t>(n);
        CHANGEFILEAREA(n);
    }
}

void previous_file_area()
{
    count_file_areas();
    const int n = CURFILEAREA - 1;
    if (n > 0) {
        CURFILEAREA = static_cast<std::uint8_t>(n);
        CHANGEFILEAREA(n);
    }
}

FoundFile find_file_entry(std::string_view name, bool all_areas, bool (*area_ok)(const FAREAREC&))
{
    FoundFile found;
    if (name.empty())
        return found;
    if (!all_areas) {
        if (file_area_entered() && (!area_ok || area_ok(cur_area)) && search_list(current_file_list(), name, found.entry))
            found.area = cur_record + 1;
        return found;
    }
    const std::vector<FAREAREC> areas = all_fareas();
    for (std::size_t i = 0; i < areas.size(); ++i) {
        if (!visible(areas[i]) || (area_ok && !area_ok(areas[i])))
            continue;
        if (search_list(file_list_path(static_cast<int>(i) + 1, CURCONF), name, found.entry)) {
            found.area = static_cast<int>(i) + 1;
            return found;
        }
    }
    return found;
}

std::string FINDFILE(std::string_view name, bool all_areas)
{
    FoundFile f = find_file_entry(name, all_areas, nullptr);
    return f.area ? f.entry.PATH.str() : std::string();
}

bool regular_file_exists(std::string_view path) { return file_size_bytes(path) >= 0; }

long long file_size_bytes(std::string_view path)
{
    struct stat st;
    std::string p = host_path(path);
    if (p.empty() || stat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    return static_cast<long long>(st.st_size);
}

std::string_view name_part(std::string_view path)
{
    std::size_t at = path.find_last_of("\\/");
    return at == std::string_view::npos ? path : path.substr(at + 1);
}
