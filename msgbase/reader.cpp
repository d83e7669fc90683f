#include "msgbase/reader.h"

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "core/cnfgrec.h"
#include "core/gensubs.h"
#include "core/stats.h"
#include "core/vars.h"
#include "msgbase/areas.h"
#include "msgbase/base_screens.h"
#include "msgbase/display.h"
#include "msgbase/editor.h"
#include "msgbase/messages.h"
#include "msgbase/storage.h"
#include "multinode/nodes.h"
#include "term/input.h"
#include "term/lightbar.h"
#include "term/output.h"
#include "term/pipes.h"
#include "users/access.h"
#include "users/services.h"
#include "users/users.h"

namespace {

const USERREC& user() { return user_record(); }
std::string_view handle() { return user().HANDLE.view(); }
bool is_sysop() { return CNF && user().LVL >= CNF->SYSOPLVL; }

MsgBase current_base() { return MsgBase::area(CURMSGAREANAME.view(), CURCONF); }

// With no area chosen there is nothing to read, and a post would make a
// base without a name.
bool have_area()
{
    if (CURMSGAREA > 0 && !CURMSGAREANAME.empty())
        return true;
    PIPEOUTLN(MYSTR->INVALIDMSGAREA.view());
    return false;
}

// In a private area only the addressee (and the SysOp) reads a message.
bool visible(const MSGHDR& h)
{
    if (is_sysop())
        return true;
    if (h.DELETED)
        return false;
    return !current_area().PRIV || MATCH(h.SENDTO.view(), handle());
}

// Deleting and editing are for the message's author and the SysOp.
bool may_change(const MSGHDR& h) { return is_sysop() || MATCH(h.FROM.view(), handle()); }

bool written(MsgWrite w)
{
    if (w == MsgWrite::Moved)
        PIPEOUT2LN("|12That message moved (the area was packed meanwhile); nothing was changed.|RE");
    return w == MsgWrite::Ok;
}

void no_post_access() { PIPEOUT2LN("|12You don't have access to post here!|RE"); }

// A field of the header edited in place after its prompt (a line for
// callers without an emulation, who cannot edit in place: an empty line
// keeps what was there).
template <std::size_t N>
void edit_field(std::string_view prompt, CStr<N>& field, int width)
{
    INPUT = field.view();
    std::string answer = PROMPTFIELD(prompt, width);
    if (!answer.empty() || EMULATION != Emulation::None)
        field = answer;
    OUTLN("");
}

}  // namespace

// The SysOp may post under another name; an empty answer is his own.
void sysop_from(MSGHDR& h, std::string_view verb)
{
    if (!is_sysop())
        return;
    INPUT = h.FROM.view();
    std::string as = PROMPTFIELD(std::string(verb) + " As |08(|03CR|01/|11" + std::string(handle()) + "|08)|RE: ", 25);
    OUTLN("");
    h.FROM = as.empty() ? handle() : std::string_view(as);
}

MENUBARREC make_bar(std::string_view title, std::initializer_list<const char*> choices, std::string_view keys)
{
    MENUBARREC b{};
    b.MENUNAME = (std::string(title) + " - (?/Help)").substr(0, 40);
    int i = 0;
    for (const char* c : choices) {
        b.CHOICE[i] = c;
        b.HIGHCHR[i] = 1;
        ++i;
    }
    b.NUMCHOICES = static_cast<std::uint8_t>(i);
    b.DEFCHOICE = 1;
    b.KEYCMDS = keys;
    return b;
}

namespace {

// One reading pass: the base, its headers as the pass began (a command
// counts once), the total shown beside each number, and for newscan the
// caller's last-read ID as the index holds it.
struct Pass {
    MsgBase base;
    std::vector<MSGHDR> heads;
    int total = 0;
    bool newscan = false;
    int last = -1;
    // The node table says "Reading Message" from the first message shown
    // until a post, reply or edit says otherwise: written once, not once
    // per message.
    bool reading_noted = false;
    MessageHeader header = caller_message_header();
};

enum class Leave { Next, Skip, Quit };

// Reads record r into the message buffers and shows it as number c; the
// read count rises and, in newscan, the caller's last-read entry follows.
// False (the caller goes on as after N) when the record cannot be read or
// now holds a message the caller may not see.
bool show_one(Pass& p, long r, int c)
{
    if (!p.reading_noted) {
        NODEUPDATE(handle(), "Reading Message", NodeOp::Update);
        p.reading_noted = true;
    }
    if (!read_message(p.base, MHDR, MSG, r) || !visible(MHDR))
        return false;
    show_message(p.header, MHDR, MSG, CURMSGAREANAME.view(), c, p.total);
    MSGHDR counted = MHDR;
    if (written(MARKREAD(p.base, counted, r, p.newscan, false)) && p.newscan)
        p.last = std::clamp(std::int32_t{counted.ID}, std::int32_t{-1}, std::int32_t{32767});
    return true;
}

// The record before r the caller may see; r itself when there is none.
long back_from(const Pass& p, long r)
{
    for (long k = r - 1; k >= 0; --k)
        if (k < static_cast<long>(p.heads.size()) && visible(p.heads[static_cast<std::size_t>(k)]))
            return k;
    return r;
}

// The goto prompt: a record number, or -1.
long goto_prompt(const Pass& p)
{
    const int n = COUNTMSGS(p.base, false);
    if (n == 0) {
        OUTLN("No Messages!");
        return -1;
    }
    std::int16_t first = 1, last = static_cast<std::int16_t>(std::min(n, 32767));
    RANGEPROMPT(first, last);
    if (first < 1 || last > n)
        return -1;
    // From there, the first message the caller may see.
    for (long k = first - 1; k < static_cast<long>(p.heads.size()); ++k)
        if (visible(p.heads[static_cast<std::size_t>(k)]))
            return k;
    return -1;
}

void reply_to(const MsgBase& base, long r);
void edit_at(const MsgBase& base, long r, const MSGHDR* expected);
void delete_at(const MsgBase& base, long r, int total, const MSGHDR* expected);

// The second bar, for the SysOp: edit or remove the message on screen (in
// newscan its choices do nothing), until Quit.
void other_commands(const Pass& p, long r)
{
    const MSGHDR shown = MHDR;
    for (;;) {
        MENUBARREC bar = other_bar();
        const char k = LIGHTBAR(bar);
        if (k == 'Q')
            return;
        if (p.newscan)
            continue;
        if (k == 'E')
            edit_at(p.base, r, &shown);
        else if (k == 'R')
            delete_at(p.base, r, COUNTMSGS(p.base, true), &shown);
    }
}

Leave show_loop(Pass& p, long& r, int& c)
{
    const bool sysop = is_sysop();
    for (;;) {
        if (!show_one(p, r, c))
            return Leave::Next;
        MENUBARREC bar = reader_bar(p.newscan ? "Newscan Messages" : "Read Messages", sysop);
        const char key = LIGHTBAR(bar);
        // Replying, posting and the second bar's editing note activities
        // of their own.
        if (key == 'R' || key == 'P' || key == 'O')
            p.reading_noted = false;
        switch (key) {
        case 'N': return Leave::Next;
        case 'R': reply_to(p.base, r); break;
        case 'B': {
            const long k = back_from(p, r);
            if (k != r && !p.newscan)
                c -= 1;
            r = k;
            break;
        }
        case 'S': return p.newscan ? Leave::Skip : Leave::Quit;
        case 'Q': return Leave::Quit;
        case 'G':
            if (const long g = goto_prompt(p); g >= 0) {
                r = g;
                c = static_cast<int>(g) + 1;
            }
            break;
        case 'P': post_message(); break;
        case 'O':
            // Also when a caller without an emulation types the letter of a
            // choice his bar does not have.
            if (sysop)
                other_commands(p, r);
            break;
        default: break;  // A, E, T, ?: the message again
        }
    }
}

Leave newscan_current()
{
    WRITELOG("New Scanning area: " + current_area().AREANAME.str());
    Pass p;
    p.base = current_base();
    const KeepBaseOpen keep(p.base);
    p.heads = read_headers(p.base);
    p.total = static_cast<int>(p.heads.size());
    p.newscan = true;
    if (p.total == 0) {
        OUTLN("No Messages!");
        return Leave::Next;
    }
    // The index is read once; showing a message moves it, and p.last with it.
    p.last = last_read(p.base);
    bool shown = false;
    for (long r = 0; r < p.total; ++r) {
        const MSGHDR& h = p.heads[static_cast<std::size_t>(r)];
        if (h.ID <= p.last || !visible(h))
            continue;
        int c = static_cast<int>(r) + 1;
        shown = true;
        const Leave l = show_loop(p, r, c);
        if (l != Leave::Next)
            return l;
    }
    if (shown && YESNO(MYSTR->POSTPROMPT.view(), false))
        post_message();
    return Leave::Next;
}

void reply_to(const MsgBase& base, long r)
{
    if (!CHECKACCESS(current_area().POSTFLAGS.view())) {
        no_post_access();
        return;
    }
    const MSGHDR answered = MHDR;
    HEADER("Reply To Message");
    QHDR = MHDR;
    QMSG = MSG;
    MSGHDR h = answered;
    h.SENDTO = answered.ANON ? MYSTR->ANONYMOUSSTR.view() : answered.FROM.view();
    edit_field(MYSTR->POSTTOPROMPT.view(), h.SENDTO, 25);
    if (h.SENDTO.empty())
        h.SENDTO = MYSTR->TOALLSTR.view();
    std::string title = h.TITLE.str();
    if (title.rfind("Re:", 0) != 0)
        h.TITLE = "Re: " + title;
    const CStr<25> proposed = h.TITLE;
    edit_field(MYSTR->TITLEPROMPT.view(), h.TITLE, 25);
    if (h.TITLE.empty())
        h.TITLE = proposed;
    h.ANON = YESNO(MYSTR->ANONPROMPT.view(), false);
    h.MSGTYPE = 0;
    h.FROM = handle();
    sysop_from(h, "Reply");
    h.REALNAME = user().REALNAME.view();
    h.NUMREAD = 0;
    h.NUMREPLY = 0;
    h.DELETED = false;
    h.BACK = answered.ID;
    if (!posting_form(base, h, MSG))
        return;
    MSGHDR counted = answered;
    written(MARKREAD(base, counted, r, false, true));
}

// Reads record r into MHDR/MSG for a change by the caller: it must still
// be the message the caller had on screen (when there was one), and his own
// unless he is a SysOp. Says why not, when not.
bool load_for_change(const MsgBase& base, long r, const MSGHDR* expected)
{
    if (!read_message(base, MHDR, MSG, r))
        return false;
    if (expected && !same_message(*expected, MHDR)) {
        written(MsgWrite::Moved);
        return false;
    }
    if (!may_change(MHDR)) {
        PIPEOUT2LN("|12Message doesn't belong to you...");
        return false;
    }
    return true;
}

// MEDIT on record r; expected is the message the caller had on screen.
void edit_at(const MsgBase& base, long r, const MSGHDR* expected)
{
    if (!load_for_change(base, r, expected))
        return;
    WRITELOG("Edit Message: " + MHDR.TITLE.str() + " (" + std::to_string(r) + ")");
    MSGHDR h = MHDR;
    edit_field(MYSTR->POSTTOPROMPT.view(), h.SENDTO, 25);
    if (h.SENDTO.empty())
        h.SENDTO = MYSTR->TOALLSTR.view();
    const CStr<25> old_title = h.TITLE;
    edit_field(MYSTR->TITLEPROMPT.view(), h.TITLE, 25);
    if (h.TITLE.empty())
        h.TITLE = old_title;
    h.ANON = YESNO(MYSTR->ANONPROMPT.view(), false);
    h.MSGTYPE = 0;
    // The author stays who wrote it: the SysOp editing a caller's message
    // is offered that name, not his own.
    if (!is_sysop())
        h.FROM = handle();
    sysop_from(h, "Post");
    h.REALNAME = is_sysop() && !MATCH(h.FROM.view(), handle()) ? MHDR.REALNAME : user().REALNAME;
    h.NUMREAD = 0;
    h.NUMREPLY = 0;
    h.DELETED = false;
    h.BACK = MHDR.ID;
    if (editing_form(MSG, h))
        written(REWRITEMSG(base, h, MSG, r));
}

// MKILL on record r, shown as number r + 1 of total.
void delete_at(const MsgBase& base, long r, int total, const MSGHDR* expected)
{
    if (!load_for_change(base, r, expected))
        return;
    if (YESNO("Read message first?", true))
        show_message(MHDR, MSG, CURMSGAREANAME.view(), static_cast<int>(r) + 1, total);
    if (!YESNO(MYSTR->MSGDELPROMPT.view(), false))
        return;
    MSGHDR h = MHDR;
    h.DELETED = true;
    if (written(rewrite_header(base, h, r))) {
        MHDR = h;
        OUTLN("Message Deleted");
        WRITELOG("Deleted Message: " + h.TITLE.str());
    }
}

}  // namespace

MENUBARREC reader_bar(std::string_view title, bool sysop)
{
    if (sysop)
        return make_bar(title,
                        {" Next ", " Reply ", " Again ", " Back ", " Skip ", " Goto ", " Post ", " E-Mail ",
                         " Thread ", " Other ", " Quit "},
                        "NRABSGPETOQ?");
    return make_bar(title,
                    {" Next ", " Reply ", " Again ", " Back ", " Skip ", " Goto ", " Post ", " E-Mail ", " Thread ",
                     " Quit "},
                    "NRABSGPETQ?");
}

MENUBARREC other_bar()
{
    return make_bar("+Read Messages", {" Edit ", " Remove ", " Forward ", " Download ", " Grab ", " Move ", " Quit "},
                    "ERFDGMQ?");
}

void read_messages()
{
    if (!have_area())
        return;
    HEADER("Read Message");
    WRITELOG("Reading Messages...");
    Pass p;
    p.base = current_base();
    const KeepBaseOpen keep(p.base);
    p.heads = read_headers(p.base);
    const int total = static_cast<int>(p.heads.size());
    int shown_count = total;
    if (!is_sysop())
        shown_count = static_cast<int>(
            std::count_if(p.heads.begin(), p.heads.end(), [](const MSGHDR& h) { return !h.DELETED; }));
    if (total == 0 && shown_count == 0) {
        OUTLN("No Messages!");
        return;
    }
    std::int16_t first = 1, last = static_cast<std::int16_t>(std::min(shown_count, 32767));
    RANGEPROMPT(first, last);
    if (first == -1 && last == -1)
        return;
    p.total = last;
    if (CNF && MATCH(handle(), CNF->SYSOPNAME.view()))
        update_stats([](STATUSREC& s) { s.NEWPOSTS = 0; });
    int c = std::max(first - 1, 0);
    for (long r = c; r < total && c < p.total; ++r) {
        if (!visible(p.heads[static_cast<std::size_t>(r)]))
            continue;
        ++c;
        if (show_loop(p, r, c) != Leave::Next)
            return;
    }
}

void post_message()
{
    MHDR = MSGHDR{};
    MSG = MSGTXT{};
    clear_quote();
    if (!have_area())
        return;
    const BOARDREC area = current_area();
    if (!CHECKACCESS(area.POSTFLAGS.view())) {
        no_post_access();
        return;
    }
    HEADER("Post Message");
    MSGHDR& h = MHDR;
    std::string to = PROMPTLINE(MYSTR->POSTTOPROMPT.view(), 25, false);
    h.SENDTO = to.empty() ? MYSTR->TOALLSTR.view() : std::string_view(to);
    if (area.PRIV) {
        // A private message needs someone to read it.
        OpenUsers users(CURUFILE.view());
        if (!users || FINDUSER(h.SENDTO.view()) == -1)
            return;
    }
    std::string title = PROMPTLINE(MYSTR->TITLEPROMPT.view(), 40, false);
    if (title.empty())
        return;
    h.TITLE = title;
    h.ANON = YESNO(MYSTR->ANONPROMPT.view(), false);
    h.MSGTYPE = 0;
    h.FROM = handle();
    sysop_from(h, "Post");
    h.REALNAME = user().REALNAME.view();
    h.DELETED = false;

    const MsgBase base = current_base();
    if (!posting_form(base, h, MSG)) {
        OUTLN("Message Aborted!");
        return;
    }
    if (UREC)
        ++UREC->POSTS;
    update_stats([](STATUSREC& s) { ++s.NEWPOSTS; });
    OUTLN("Message saved.");
    WRITELOG("Posted Message: " + h.TITLE.str());

    // A full area loses its oldest messages (and every deleted one).
    if (area.MAXMSGS > 0 && COUNTMSGS(base, false) >= area.MAXMSGS) {
        const std::string note = "Auto-Deleting first " + std::to_string(area.NUMTODEL) + " messages.";
        OUTLN(note);
        WRITELOG(note);
        WRITELOG("Purging messages flagged as deleted...");
        PACKBASE(base, std::max<long>(area.NUMTODEL, 0));
    }
}

void edit_message(int n)
{
    if (!have_area())
        return;
    if (n == 0) {
        HEADER("Edit Message");
        n = VALU(PROMPTLINE("Edit which message: ", 5, false));
        if (n <= 0)
            return;
    }
    edit_at(current_base(), n - 1, nullptr);
}

void delete_messages(int n)
{
    if (!have_area())
        return;
    MHDR = MSGHDR{};
    MSG = MSGTXT{};
    HEADER("Delete Message");
    const MsgBase base = current_base();
    const int total = COUNTMSGS(base, true);
    long from = n - 1, to = n - 1;
    if (n <= 0) {
        if (total == 0) {
            OUTLN("No Messages!");
            return;
        }
        std::int16_t first = 1, last = static_cast<std::int16_t>(std::min(total, 32767));
        RANGEPROMPT(first, last);
        if (first == -1 && last == -1)
            return;
        from = first - 1;
        to = last - 1;
    }
    for (long r = from; r <= to; ++r)
        delete_at(base, r, total, nullptr);
}

void newscan(bool all_areas)
{
    if (!all_areas) {
        if (have_area())
            newscan_current();
        return;
    }
    CLS();
    PIPEOUTLN(MYSTR->NEWSCANHDRMSG.view());
    const int areas = count_areas();
    for (int n = 1; n <= areas; ++n) {
        BOARDREC a{};
        if (!read_area(n, a) || !CHECKACCESS(a.FLAGS.view()))
            continue;
        CHANGEAREA(n, true);
        if (newscan_current() == Leave::Quit)
            break;
    }
    CHANGEAREA(1, false);
}
