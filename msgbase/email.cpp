#include "msgbase/email.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/cnfgrec.h"
#include "core/gensubs.h"
#include "core/recfile.h"
#include "core/stats.h"
#include "core/vars.h"
#include "msgbase/areas.h"
#include "msgbase/base_screens.h"
#include "msgbase/display.h"
#include "msgbase/editor.h"
#include "msgbase/messages.h"
#include "msgbase/reader.h"
#include "msgbase/storage.h"
#include "multinode/nodes.h"
#include "term/input.h"
#include "term/lightbar.h"
#include "term/output.h"
#include "term/pipes.h"
#include "users/services.h"
#include "users/users.h"

namespace {

const USERREC& user() { return user_record(); }
std::string_view handle() { return user().HANDLE.view(); }
bool is_sysop() { return CNF && user().LVL >= CNF->SYSOPLVL; }
bool is_sysop_name(std::string_view who) { return CNF && MATCH(who, CNF->SYSOPNAME.view()); }

MsgBase mail_base() { return MsgBase::email(); }

bool addressed_to_caller(const MSGHDR& h) { return !h.DELETED && MATCH(h.SENDTO.view(), handle()); }

std::int16_t range_top(std::size_t n) { return static_cast<std::int16_t>(std::min<std::size_t>(n, 32767)); }

void set_last_email(std::size_t n)
{
    if (UREC)
        UREC->LASTEMAIL = static_cast<std::uint16_t>(std::min<std::size_t>(n, 65535));
}

// A handle that passes the users list's test and is in the current list.
bool is_user(std::string_view who)
{
    if (who.empty() || !VALIDHANDLE(who))
        return false;
    OpenUsers users(CURUFILE.empty() ? std::string_view("users") : CURUFILE.view());
    return users && FINDUSER(who) != -1;
}

void count_mail_to(std::string_view who)
{
    if (is_sysop_name(who))
        update_stats([](STATUSREC& s) { ++s.NEWMAIL; });
}

void reading_mail()
{
    if (is_sysop_name(handle()))
        update_stats([](STATUSREC& s) { s.NEWMAIL = 0; });
}

// The posting form for a mail that leaves the board: the editor, then
// MAIL.TXT instead of the e-mail base.
bool internet_posting_form(MSGHDR& h, MSGTXT& text)
{
    text = MSGTXT{};
    NODEUPDATE(handle(), "Posting Message", NodeOp::Update);
    if (!message_editor(text, h))
        return false;
    if (write_internet_mail(internet_mail_file, h, text))
        return true;
    // Said rather than passed over: the caller would otherwise believe the
    // mail on its way.
    PIPEOUT2LN("|12The mail could not be written for sending; nothing was sent.|RE");
    WRITELOG("|12Could not write " + std::string(internet_mail_file));
    return false;
}

// Record r into the message buffers and on the screen as number c of
// total; the read count rises (and in newscan the caller's index entry
// follows). False when the record cannot be read or no longer holds mail
// the caller may see.
bool show_mail(long r, int c, int total, bool newscan, bool& noted)
{
    if (!noted) {
        NODEUPDATE(handle(), "Reading Message", NodeOp::Update);
        noted = true;
    }
    if (!read_message(mail_base(), MHDR, MSG, r) || !addressed_to_caller(MHDR))
        return false;
    show_message(MHDR, MSG, CURMSGAREANAME.view(), c, total);
    MSGHDR counted = MHDR;
    MARKREAD(mail_base(), counted, r, newscan, false);
    return true;
}

// A reply to the mail on screen (record r), to its author. An anonymous
// mail's author is not shown: the reply reaches him all the same.
void reply_to_mail(long r)
{
    const MSGHDR answered = MHDR;
    HEADER("Reply To E-Mail");
    QHDR = MHDR;
    QMSG = MSG;
    MSGHDR h = answered;
    h.SENDTO = answered.FROM;
    PIPEOUT(MYSTR->POSTTOPROMPT.view());
    if (answered.ANON)
        PIPEOUTLN(MYSTR->ANONYMOUSSTR.view());
    else
        PIPEOUTLN(h.SENDTO.view(), TextFrom::Caller);
    const std::string title = answered.TITLE.str();
    if (title.rfind("Re:", 0) != 0)
        h.TITLE = "Re: " + title;
    PIPEOUT(MYSTR->TITLEPROMPT.view());
    PIPEOUTLN(h.TITLE.view(), TextFrom::Caller);
    h.ANON = false;
    h.MSGTYPE = 1;
    h.FROM = handle();
    sysop_from(h, "Reply");
    h.REALNAME = user().REALNAME;
    h.NUMREAD = 0;
    h.NUMREPLY = 0;
    h.DELETED = false;
    h.BACK = answered.ID;
    if (!post_mail(h))
        return;
    MSGHDR counted = answered;
    MARKREAD(mail_base(), counted, r, false, true);
}

// Lowers the addressee's LASTEMAIL to the mail he has left: the caller's
// own in UREC (saved by the menu), anyone else's in the users list.
void lower_last_email_of(std::string_view who)
{
    const long remaining = static_cast<long>(mail_catalogue(who).size());
    if (MATCH(who, handle())) {
        if (UREC)
            UREC->LASTEMAIL = lowered_last_email(UREC->LASTEMAIL, remaining);
        return;
    }
    OpenUsers users(CURUFILE.empty() ? std::string_view("users") : CURUFILE.view());
    const int n = users ? FINDUSER(who) : -1;
    if (n <= 0)
        return;
    update_user_at(n, [remaining](USERREC& u) {
        const std::uint16_t lowered = lowered_last_email(u.LASTEMAIL, remaining);
        if (lowered == u.LASTEMAIL)
            return false;
        u.LASTEMAIL = lowered;
        return true;
    });
}

}  // namespace

std::vector<long> mail_catalogue(std::string_view who)
{
    std::vector<long> cat;
    const std::vector<MSGHDR> heads = read_headers(mail_base());
    for (std::size_t r = 0; r < heads.size(); ++r)
        if (!heads[r].DELETED && MATCH(heads[r].SENDTO.view(), who))
            cat.push_back(static_cast<long>(r));
    return cat;
}

bool is_internet_address(std::string_view to) { return to.find('@') != std::string_view::npos; }

bool arrived_since(PACKEDTIME when, PACKEDTIME last_call)
{
    return static_cast<std::uint32_t>(when) >= static_cast<std::uint32_t>(last_call);
}

std::uint16_t lowered_last_email(std::uint16_t last_email, long remaining)
{
    if (remaining < 0)
        remaining = 0;
    return remaining < last_email ? static_cast<std::uint16_t>(remaining) : last_email;
}

std::string internet_mail_text(const MSGHDR& hdr, const MSGTXT& txt)
{
    std::string s = "To: " + hdr.SENDTO.str() + "\n";
    s += "Subject: " + hdr.TITLE.str() + "\n";
    const int lines = std::clamp<int>(txt.NUMLINES, 0, MAXMESSAGESIZE);
    for (int i = 0; i < lines; ++i)
        s += txt.TEXT[i].str() + "\n";
    s += "\r\r\r---[Corvantis Internet-Mail]---\n";
    return s;
}

bool write_internet_mail(const std::string& path, const MSGHDR& hdr, const MSGTXT& txt)
{
    const std::string text = internet_mail_text(hdr, txt);
    return write_file_replacing(path, text.data(), text.size());
}

MENUBARREC email_bar(std::string_view title)
{
    return make_bar(title, {" Next ", " Reply ", " Again ", " Back ", " Send ", " Quit "}, "NRABSQ?");
}

bool post_mail(MSGHDR& h)
{
    if (!posting_form(mail_base(), h, MSG))
        return false;
    count_mail_to(h.SENDTO.view());
    return true;
}

void send_email()
{
    MHDR = MSGHDR{};
    MSG = MSGTXT{};
    clear_quote();
    HEADER("Send E-Mail");
    const std::string to = PROMPTLINE(MYSTR->EMAIL_TO.view(), 25, false);
    const bool internet = is_internet_address(to);
    if (!internet && !is_user(to)) {
        OUTLN("User Not found!");
        return;
    }
    MSGHDR& h = MHDR;
    h.SENDTO = to;
    const std::string title = PROMPTLINE(MYSTR->TITLEPROMPT.view(), 40, false);
    h.TITLE = title.empty() ? std::string("[ Untitled ]") : title;
    std::string copy_to;
    if (!internet) {
        h.ANON = YESNO(MYSTR->ANONPROMPT.view(), false);
        h.CERTIFIED = YESNO(MYSTR->CERTIFIED.view(), false);
        // A copy goes to one more user, asked before the text is written
        // so that a wrong name costs nothing.
        copy_to = PROMPTLINE(MYSTR->CARBONCOPY.view(), 25, false);
        if (!copy_to.empty() && !is_user(copy_to)) {
            OUTLN("User Not found!");
            return;
        }
    }
    h.MSGTYPE = 1;
    h.FROM = handle();
    h.REALNAME = user().REALNAME;
    h.DELETED = false;
    const bool saved = internet ? internet_posting_form(h, MSG) : post_mail(h);
    if (!saved)
        return;
    if (!copy_to.empty()) {
        MSGHDR copy = h;
        copy.SENDTO = copy_to;
        if (APPENDMSG(mail_base(), copy, MSG) >= 0)
            count_mail_to(copy_to);
        else
            PIPEOUT2LN("|12The carbon copy could not be stored.|RE");
    }
    OUTLN("E-Mail Sent!");
}

void read_email()
{
    const std::vector<long> cat = mail_catalogue(handle());
    HEADER("Read E-Mail");
    set_last_email(cat.size());
    if (cat.empty()) {
        OUTLN("No Messages!");
        return;
    }
    const int total = range_top(cat.size());
    std::int16_t first = 1, last = static_cast<std::int16_t>(total);
    RANGEPROMPT(first, last);
    if (first < 1 || last < first)
        return;
    long i = first - 1;
    int c = first;
    bool noted = false;
    while (i <= last - 1) {
        reading_mail();
        if (!show_mail(cat[static_cast<std::size_t>(i)], c, total, false, noted)) {
            ++i;
            ++c;
            continue;
        }
        MENUBARREC bar = email_bar("Read Messages");
        const char key = LIGHTBAR(bar);
        if (key == 'R' || key == 'S')
            noted = false;
        switch (key) {
        case 'N':
            ++i;
            ++c;
            break;
        case 'R': reply_to_mail(cat[static_cast<std::size_t>(i)]); break;
        case 'B':
            if (i > 0) {
                --i;
                --c;
            }
            break;
        case 'S': send_email(); break;
        case 'Q': return;
        default: break;  // A, ?: the mail again
        }
    }
}

void email_newscan()
{
    set_last_email(mail_catalogue(handle()).size());
    const std::vector<MSGHDR> heads = read_headers(mail_base());
    // Numbered by record among all the records, deleted ones included, so
    // that a number is never above the total beside it.
    const int total = range_top(heads.size());
    const PACKEDTIME since = user().LASTCALL;
    auto wanted = [&](long r) {
        const MSGHDR& h = heads[static_cast<std::size_t>(r)];
        return addressed_to_caller(h) && arrived_since(h.WHEN, since);
    };
    bool noted = false;
    for (long r = 0; r < static_cast<long>(heads.size()); ++r) {
        if (!wanted(r))
            continue;
        for (bool next = false; !next;) {
            if (!show_mail(r, static_cast<int>(r) + 1, total, true, noted))
                break;
            MENUBARREC bar = email_bar("Newscan Messages");
            const char key = LIGHTBAR(bar);
            if (key == 'R' || key == 'S')
                noted = false;
            switch (key) {
            case 'N': next = true; break;
            case 'R': reply_to_mail(r); break;
            case 'B':
                for (long k = r - 1; k >= 0; --k)
                    if (wanted(k)) {
                        r = k;
                        break;
                    }
                break;
            case 'S': send_email(); break;
            case 'Q': return;
            default: break;  // A, ?: the mail again
            }
        }
    }
}

void delete_email()
{
    MHDR = MSGHDR{};
    MSG = MSGTXT{};
    HEADER("Delete E-Mail");
    const MsgBase base = mail_base();
    if (COUNTMSGS(base, false) == 0) {
        OUTLN("No Messages!");
        return;
    }
    // The range runs over every record, deleted ones included: the records
    // keep their places, so a count without them would leave the newest
    // mail out of reach.
    const std::vector<MSGHDR> heads = read_headers(base);
    const int total = range_top(heads.size());
    std::int16_t first = 1, last = static_cast<std::int16_t>(total);
    RANGEPROMPT(first, last);
    if (first < 1 || last > total || last < first)
        return;
    const bool sysop = is_sysop();
    for (long r = first - 1; r <= last - 1; ++r) {
        const MSGHDR& listed = heads[static_cast<std::size_t>(r)];
        if (!sysop && !MATCH(listed.SENDTO.view(), handle()))
            continue;
        if (!read_message(base, MHDR, MSG, r) || (!sysop && !MATCH(MHDR.SENDTO.view(), handle())))
            continue;
        show_message(MHDR, MSG, CURMSGAREANAME.view(), static_cast<int>(r) + 1, total);
        if (!YESNO("Delete this Message:", false))
            continue;
        // Read again: a reply on another node meanwhile keeps its count.
        const std::vector<MSGHDR> now = read_headers(base, r, 1);
        if (now.empty() || !same_message(now[0], MHDR))
            continue;
        MSGHDR h = now[0];
        h.DELETED = true;
        const MsgWrite w = rewrite_header(base, h, r);
        if (w != MsgWrite::Ok) {
            PIPEOUT2LN("|12That mail could not be changed; nothing was deleted.|RE");
            continue;
        }
        MHDR = h;
        OUTLN("Message Deleted");
        lower_last_email_of(h.SENDTO.view());
    }
}

void scan_email()
{
    if (mail_catalogue(handle()).size() > user().LASTEMAIL)
        PIPEOUTLN("You have new mail.");
}
