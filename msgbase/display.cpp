#include "msgbase/display.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/cnfgrec.h"
#include "core/gensubs.h"
#include "core/vars.h"
#include "platform/console.h"
#include "term/input.h"
#include "term/output.h"
#include "term/pipes.h"

namespace {

const USERREC& user() { return user_record(); }

bool is_sysop() { return CNF && user().LVL >= CNF->SYSOPLVL; }

std::string title_with_mark(const MSGHDR& h)
{
    std::string t = h.TITLE.str();
    if (h.DELETED)
        t += deleted_mark;
    return t;
}

// A template knows the message's own codes and nothing else: every other
// code, colours included, shows nothing (colours are ANSI in a template).
constexpr TemplateRules header_rules{"", UnknownCode::Drop};

void template_header(const std::string& tpl, const MSGHDR& h, std::string_view area, int number, int total)
{
    const bool anon = h.ANON;
    const std::vector<TemplateCode> codes = {
        {'M', 'C', std::to_string(number)},
        {'M', 'N', std::to_string(total)},
        {'M', 'T', TIMESTR(h.WHEN)},
        {'M', 'D', DATESTR(h.WHEN)},
        {'T', 'O', h.SENDTO.str(), 0, SendWith::Text, TextFrom::Caller},
        anon ? TemplateCode{'F', 'R', MYSTR->ANONYMOUSSTR.str(), 0, SendWith::Pipe2}
             : TemplateCode{'F', 'R', h.FROM.str(), 0, SendWith::Text, TextFrom::Caller},
        {'T', 'I', title_with_mark(h), 0, SendWith::Pipe2, TextFrom::Caller},
        {'C', 'B', std::string(area), 0, SendWith::Text, TextFrom::Caller},
    };
    expand_template(tpl, codes, header_rules);
}

void builtin_header(const MSGHDR& h, std::string_view area, int number, int total)
{
    CLS();
    SETCOLOR(user().MISCCOLOR);
    if (EMULATION != Emulation::None)
        OUTAT(79 - static_cast<int>(area.size()), 1, area);
    else
        OUTLN("[" + std::string(area) + "]");
    OUTLN("");

    // The author: the SysOp sees who wrote an anonymous message, between
    // asterisks; everyone else the board's word for nobody.
    const bool sysop = is_sysop();
    std::string author;
    TextFrom author_from = TextFrom::Caller;
    if (h.ANON && !sysop) {
        author = MYSTR->ANONYMOUSSTR.str();
        author_from = TextFrom::Board;
    } else if (h.ANON) {
        author = ("*" + h.FROM.str() + "*").substr(0, 25);
    } else {
        author = h.FROM.str();
    }

    // The board's words and the callers' text go out apart, so that a code
    // in a name or title is read by the caller-text rule.
    PIPEOUTLN(PADTEXT("    |PRMsg: |ST" + std::to_string(number) + " |PRof |ST" + std::to_string(total), 46) +
              "|PRDate: |ST" + TIMESTR(h.WHEN) + " |PRon |ST" + DATESTR(h.WHEN));
    PIPEOUT("   |PRFrom: |ST");
    PIPEOUT(PADTEXT(author, 25), author_from);
    PIPEOUTLN("|PRRead: |ST" + std::to_string(h.NUMREAD) + "  |PRReplies: |ST" + std::to_string(h.NUMREPLY));
    PIPEOUT("     |PRTo: |ST");
    PIPEOUTLN(h.SENDTO.view(), TextFrom::Caller);
    PIPEOUT("  |PRTitle: |ST");
    PIPEOUT(h.TITLE.view(), TextFrom::Caller);
    std::string rest = h.DELETED ? std::string(deleted_mark) : std::string();
    if (sysop)
        rest += " |BX[|ISMsg ID: |ST" + std::to_string(h.ID) + "|BX]";
    PIPEOUTLN(rest);
    PIPEOUTLN("|BX[|IS" + std::string(76, '\xc4') + "|BX]|RE");
    if (EMULATION == Emulation::None)
        OUTSTR("\r");
}

// The rows a line of text takes: one, and one more for each full 80
// columns (a line of exactly 80 wraps, and its line end adds a row).
int rows_of(std::string_view line) { return VISIBLELENGTH(line) / 80 + 1; }

// The pause between screenfuls. The question goes again once answered, so
// the next page starts where it stood.
bool more()
{
    const bool go_on = YESNO("More", true);
    if (EMULATION != Emulation::None) {
        // YESNO ended its line: the question stands one row up (also when
        // that line end scrolled the screen).
        MOVETO(1, std::max(1, CONROW() - 1));
        CLEARLINE();
    }
    return go_on;
}

}  // namespace

int lines_per_page()
{
    const int len = user().SCRNLENGTH;
    return len >= 15 && len <= 50 ? len - 2 : 22;
}

MessageHeader caller_message_header()
{
    MessageHeader h;
    const std::string tpl_path =
        CNF ? host_path(CNF->MENUDIR.view()) + "header." + std::to_string(user().MSGHEADER) : std::string();
    h.from_template = !tpl_path.empty() && EXIST(tpl_path);
    if (h.from_template)
        h.text = read_template(tpl_path);
    return h;
}

bool show_message(const MSGHDR& hdr, const MSGTXT& txt, std::string_view area_name, int number, int total)
{
    return show_message(caller_message_header(), hdr, txt, area_name, number, total);
}

bool show_message(const MessageHeader& header, const MSGHDR& hdr, const MSGTXT& txt, std::string_view area_name,
                  int number, int total)
{
    area_name = area_name.substr(0, 40);
    if (header.from_template)
        template_header(header.text, hdr, area_name, number, total);
    else if (user().MSGHEADER == 0)
        builtin_header(hdr, area_name, number, total);

    // Rows already on the screen count towards the first screenful.
    const int page = lines_per_page();
    int used = std::clamp(CONROW() - 1, 0, page);
    const int lines = std::clamp(int{txt.NUMLINES}, 0, MAXMESSAGESIZE);
    for (int i = 0; i < lines; ++i) {
        if (used >= page) {
            if (!more())
                return false;
            used = 0;
        }
        std::string_view line = txt.TEXT[i].view();
        PIPEOUT2LN(line, TextFrom::Caller);
        used += rows_of(line);
    }
    return true;
}
