#include "msgbase/areas.h"

#include <string>
#include <vector>

#include "core/cnfgrec.h"
#include "core/gensubs.h"
#include "core/vars.h"
#include "msgbase/area_list.h"
#include "msgbase/base_screens.h"
#include "msgbase/storage.h"
#include "platform/console.h"
#include "term/input.h"
#include "term/output.h"
#include "term/pipes.h"
#include "users/access.h"
#include "users/users.h"

std::uint8_t CURMSGAREA = 0;
CStr<25> CURMSGAREANAME;

namespace {

BOARDREC cur_area{};
// The current area as it was read from the list: an edit left unsaved stays
// in cur_area, and a later save must compare the list with this, not with
// the edited copy.
BOARDREC cur_area_loaded{};
int cur_area_record = -1;  // record the current area was read from

const USERREC& user() { return user_record(); }

bool is_sysop() { return CNF && user().LVL >= CNF->SYSOPLVL; }

std::string menu_file(const char* name) { return host_path(CNF->MENUDIR.view()) + name; }

int message_count(const BOARDREC& a)
{
    return COUNTMSGS(MsgBase::area(a, CURCONF), false);
}

void invalid_area()
{
    PIPEOUTLN(MYSTR->INVALIDMSGAREA.view());
    if (is_sysop())
        PIPEOUTLN(MYSTR->NOAREAS.view());
}

// Area headers and the list template know these codes of the general table
// besides their own. An unknown code in a header shows nothing; in the list
// it shows its two characters.
constexpr TemplateRules area_header_rules{"HA TI DA SY TL ~", UnknownCode::Drop};
constexpr TemplateRules area_list_rules{"HA TI DA SY TL ~", UnknownCode::ShowLetters};

// One area's fields in the list template, padded to their widths; without an
// area (the list ran out in the middle of a pass) the fields are blank.
std::vector<TemplateCode> area_list_codes(const BOARDREC* a, bool with_count)
{
    auto text = [a](const auto& field) { return a ? field(*a) : std::string(); };
    return {
        {'M', 'A', text([](const BOARDREC& r) { return r.AREACMD.str(); }), 8, SendWith::Text, TextFrom::Caller},
        {'D', 'E', text([](const BOARDREC& r) { return r.DESCRIPTION.str(); }), 25, SendWith::Text, TextFrom::Caller},
        {'P', 'O', a && with_count ? std::to_string(message_count(*a)) : std::string(), 5},
        {'S', 'O', text([](const BOARDREC& r) { return r.SUBOP.str(); }), 25, SendWith::Text, TextFrom::Caller},
        {'A', 'R', text([](const BOARDREC& r) { return r.AREANAME.str(); }), 25, SendWith::Text, TextFrom::Caller},
    };
}

// The built-in list: command, name, description and count in columns that
// never run into each other, 79 columns in all (column 80 would wrap). A
// name longer than its column (21 of its 25 characters) is cut there; the
// description has room for all 40.
constexpr int list_width = 79;
std::string list_row(std::string_view cmd, std::string_view name, std::string_view description,
                     std::string_view count)
{
    std::string row = " " + PADTEXT(cmd.substr(0, 8), 10) + PADTEXT(name.substr(0, 21), 22) +
                      PADTEXT(description.substr(0, 40), 41);
    row += std::string(count.size() < 5 ? 5 - count.size() : 0, ' ') + std::string(count.substr(0, 5));
    return row;
}

}  // namespace

void init_message_areas()
{
    init_base_screens();
    register_pipe_code('M', 'B', pipeset::Full | pipeset::Second | pipeset::File | pipeset::Header,
                       [] { return CURMSGAREANAME.str(); });
}

const BOARDREC& current_area() { return cur_area; }
BOARDREC& editable_current_area() { return cur_area; }
const BOARDREC& current_area_as_loaded() { return cur_area_loaded; }
void current_area_saved() { cur_area_loaded = cur_area; }
int current_area_position() { return cur_area_record; }

int count_areas()
{
    // A conference without a list gets an empty one. Its first area is made
    // in the editor, which only the SysOp is let into; anyone else finds the
    // conference without areas.
    if (create_area_list_if_missing() && is_sysop())
        make_area();
    return area_list_count();
}

void show_area_header(const BOARDREC& a, int count, bool newscan_style)
{
    if (newscan_style) {
        OUTLN("New Scanning Area: " + a.AREANAME.str() + " (" + a.DESCRIPTION.str() + ")");
        return;
    }
    std::string generic = menu_file("areahdr.ans");
    if (!EXIST(generic)) {
        // The built-in header: a banner, then the area's name, description
        // and state in white.
        CLS();
        OUTLN("\x1b[0;1;34m\xdc\xdc\xdc\xdc\xdc\xdc\xdc\xdc\xdc\xdc\xdc\xdc\xdc\xdc\xdc\xdc\xdc\xdc\xdc\xdc\xdc\xdc\xdc\xdc"
              "\xdc\xdc\xdc\xdc\xdc\xdc\xdc\xdc\xdc\xdc\xdc\xdc\xdc\xdc\xdc\xdc\xdc\xdc\xdc\xdc\xdc\xdc\xdc\xdc\xdc\xdc"
              "\xdc\xdc\xdc\xdc\xdc\xdc\xdc\xdc\xdc\xdc\xdc\xdc\xdc\xdc\xdc\xdc\xdc\xdc\xdc\xdc\xdc\xdc\xdc\xdc\xdc\xdc"
              "\xdc\xdc\xdc");
        OUTLN("\x1b[44;37m  \xfe Message Area                                                               "
              "\x1b[0m");
        OUTLN("\x1b[1;34m\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf"
              "\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf"
              "\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf\xdf"
              "\xdf\xdf\xdf\x1b[0m");
        OUTLN("");
        const std::string rule(54, '\xc4');
        OUTLN("\x1b[0;36m                 \xda" + rule + "\xbf");
        for (int r = 0; r < 4; ++r)
            OUTLN("                 \xb3" + std::string(54, ' ') + "\xb3");
        OUTLN("                 \xc0" + rule + "\xd9\x1b[0m");
        OUTLN("");
        SETCOLOR(15);
        OUTAT(24, 7, "Area Name: " + a.AREANAME.str());
        OUTAT(24, 8, "Description: " + a.DESCRIPTION.str());
        OUTAT(24, 9,
              std::string(a.NETTYPE > 1 ? "Status: Net - Messages: " : "Status: Local - Messages: ") +
                  std::to_string(count));
        OUTLN("\r\r\r");
        return;
    }
    std::string own = menu_file((LOWERSTR(a.AREACMD.view()) + ".hdr").c_str());
    bool own_ok = is_bare_name(a.AREACMD.view()) && EXIST(own);
    const TemplateCode codes[] = {
        {'A', 'N', a.AREANAME.str(), 0, SendWith::Text, TextFrom::Caller},
        {'D', 'E', a.DESCRIPTION.str(), 0, SendWith::Text, TextFrom::Caller},
        {'M', 'S', std::to_string(count)},
        {'S', 'T', a.NETTYPE > 1 ? "Net" : "Local"},
    };
    expand_template(read_template(own_ok ? own : generic), codes, area_header_rules);
}

void CHANGEAREA(int n, bool newscan_style)
{
    if (n <= 0 || n > count_areas()) {
        invalid_area();
        return;
    }
    BOARDREC kept = cur_area;
    BOARDREC kept_loaded = cur_area_loaded;
    int kept_record = cur_area_record;
    BOARDREC fresh{};
    if (!read_area(n, fresh)) {
        invalid_area();
        return;
    }
    if (!CHECKACCESS(fresh.FLAGS.view())) {
        cur_area = kept;
        cur_area_loaded = kept_loaded;
        cur_area_record = kept_record;
        CURMSGAREANAME = cur_area.AREANAME.view();
        show_area_header(cur_area, message_count(cur_area), newscan_style);
        return;
    }
    cur_area = fresh;
    cur_area_loaded = fresh;
    cur_area_record = n - 1;
    CURMSGAREA = static_cast<std::uint8_t>(n);
    CURMSGAREANAME = cur_area.AREANAME.view();
    show_area_header(cur_area, message_count(cur_area), newscan_style);
    WRITELOG("Changed to Area: " + cur_area.AREANAME.str());
}

void show_area_list()
{
    if (EXIST(menu_file("msgarea.top"))) {
        SHOWFILE(menu_file("msgarea.top"));
    } else {
        // A bar between two rows of half blocks, its headings over the
        // columns of the rows below.
        CLS();
        PIPEOUTLN("|08" + std::string(list_width, '\xdc'));
        SETCOLORS(15, 3);
        OUTLN(list_row("Area Cmd", "Name", "Description", "Msgs"));
        PIPEOUTLN("|08" + std::string(list_width, '\xdf'));
    }
    SETCOLOR(user().REGULARCOLOR);
    std::vector<BOARDREC> areas = all_areas();
    std::string mid_path = menu_file("msgarea.mid");
    bool have_mid = EXIST(mid_path);
    std::string mid = have_mid ? read_template(mid_path) : std::string();
    std::size_t next = 0;  // index of the next area to look at
    auto next_visible = [&](BOARDREC& out) {
        while (next < areas.size()) {
            const BOARDREC& a = areas[next++];
            if (CHECKACCESS(a.FLAGS.view())) {
                out = a;
                return true;
            }
        }
        return false;
    };
    const std::vector<std::string_view> pieces = split_template(mid, 'N', 'X');
    const bool counts = template_code_count(mid, 'P', 'O') > 0;
    BOARDREC a{};
    while (next_visible(a)) {
        if (!have_mid) {
            OUTLN(list_row(a.AREACMD.view(), a.AREANAME.view(), a.DESCRIPTION.view(),
                           std::to_string(message_count(a))));
            continue;
        }
        // Each NX moves to the next area the caller may see. After an NX
        // with no further area the rest of the pass shows blank fields, and
        // the list ends with that pass.
        bool ran_out = false;
        for (std::size_t p = 0; p < pieces.size(); ++p) {
            if (p > 0 && !ran_out)
                ran_out = !next_visible(a);
            expand_template(pieces[p], area_list_codes(ran_out ? nullptr : &a, counts), area_list_rules);
        }
        if (ran_out)
            break;
    }
    if (EXIST(menu_file("msgarea.bot")))
        SHOWFILE(menu_file("msgarea.bot"));
    else
        PIPEOUTLN("|BX[|IS" + std::string(54, '\xc4') + "|BX]|RE");
    OUTLN("");
}

void SELECTAREA()
{
    OUTLN("");
    if (count_areas() == 0) {
        invalid_area();
        return;
    }
    for (;;) {
        std::string answer = PROMPTLINE(MYSTR->MSGAREAPROMPT.view(), 25, false);
        if (answer.empty())
            return;
        if (answer[0] == '?') {
            show_area_list();
            continue;
        }
        std::vector<BOARDREC> areas = all_areas();
        for (std::size_t i = 0; i < areas.size(); ++i) {
            if (CHECKACCESS(areas[i].FLAGS.view()) && MATCH(areas[i].AREACMD.view(), answer)) {
                CHANGEAREA(static_cast<int>(i) + 1, false);
                return;
            }
        }
        return;
    }
}

void next_area()
{
    ++CURMSGAREA;
    if (CURMSGAREA <= count_areas())
        CHANGEAREA(CURMSGAREA, false);
    else
        --CURMSGAREA;
}

void previous_area()
{
    if (CURMSGAREA > 1) {
        --CURMSGAREA;
        CHANGEAREA(CURMSGAREA, false);
    }
}
