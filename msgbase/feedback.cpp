/*
 * Stores a caller's message in the feedback base and lets the SysOp work through that base record
 * by record. post_feedback fills the shared MHDR and MSG through the posting form; READFEEDBACK
 * reads records back into the same buffers, and its reply, delete and user-editor helpers act on
 * what they hold. The helpers therefore need a message read first, with r the record it came from.
 * NEWFEEDBACK joins the two sides: a saved message raises it, reading sets it to zero.
 */
#include "msgbase/feedback.h"

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "core/cnfgrec.h"
#include "core/gensubs.h"
#include "core/shared_files.h"
#include "core/stats.h"
#include "core/vars.h"
#include "msgbase/areas.h"
#include "msgbase/base_screens.h"
#include "msgbase/display.h"
#include "msgbase/editor.h"
#include "msgbase/email.h"
#include "msgbase/messages.h"
#include "msgbase/reader.h"
#include "msgbase/storage.h"
#include "multinode/nodes.h"
#include "term/input.h"
#include "term/lightbar.h"
#include "term/output.h"
#include "term/pipes.h"
#include "users/services.h"
#include "users/user_editor.h"

namespace {

const USERREC& user() { return user_record(); }
std::string_view handle() { return user().HANDLE.view(); }
// Without a loaded configuration nobody counts as SysOp, so the reader stays shut.
bool is_sysop() { return CNF && user().LVL >= CNF->SYSOPLVL; }

MsgBase feedback_base() { return MsgBase::feedback(); }

// Record counts are int but RANGEPROMPT works on 16-bit numbers: 40000 records give 32767 instead
// of wrapping negative.
std::int16_t range_top(int n) { return static_cast<std::int16_t>(std::clamp(n, 0, 32767)); }

// The staff of "sysop.lst": the first 25 characters of each line.
std::vector<std::string> staff_list()
{
    std::vector<std::string> staff;
    // Binary mode can leave a CR at the end of a line, so it is dropped before the cut to 25. A
    // blank line stays an entry and takes a number.
    std::ifstream in(STAFF_LIST_FILE, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        staff.push_back(line.substr(0, 25));
    }
    return staff;
}

// An answer by e-mail to the feedback on screen (record r), to its author.
void reply_to_feedback(long r)
{
    // Copied because the author, title and ID are needed after post_mail, which has the editor
    // write into MSG; the quote buffers are filled before that for the same reason.
    const MSGHDR answered = MHDR;
    HEADER("Reply To Feedback");
    QHDR = MHDR;
    QMSG = MSG;
    MSGHDR h{};
    h.SENDTO = answered.FROM;
    PIPEOUT(MYSTR->POSTTOPROMPT.view());
    PIPEOUTLN(h.SENDTO.view(), TextFrom::Caller);
    const std::string title = answered.TITLE.str();
    // A title with "Re:" anywhere in it is kept, so answering an answer does not stack prefixes:
    // "Door bug" becomes "Re: Door bug" and then stays so.
    h.TITLE = title.find("Re:") == std::string::npos ? "Re: " + title : title;
    PIPEOUT(MYSTR->TITLEPROMPT.view());
    PIPEOUTLN(h.TITLE.view(), TextFrom::Caller);
    h.MSGTYPE = 1;
    h.FROM = handle();
    sysop_from(h, "Reply");
    h.REALNAME = user().REALNAME;
    h.DELETED = false;
    h.BACK = answered.ID;
    if (!post_mail(h))
        return;
    OUTLN("E-Mail Sent!");
    // The reply is counted only once the mail is stored. MHDR takes the new header only when the
    // write succeeded.
    MSGHDR counted = answered;
    if (MARKREAD(feedback_base(), counted, r, false, true) == MsgWrite::Ok)
        MHDR = counted;
}

void delete_feedback(long r)
{
    if (!YESNO(MYSTR->MSGDELPROMPT.view(), false))
        return;
    // The header as stored now: its counts may have risen since it was
    // shown (a reply), and they stay.
    const std::vector<MSGHDR> now = read_headers(feedback_base(), r, 1);
    // Empty when the record can't be read; same_message guards against flagging another message
    // that now sits at r.
    if (now.empty() || !same_message(now[0], MHDR)) {
        PIPEOUT2LN("|12That message could not be changed; nothing was deleted.|RE");
        return;
    }
    MSGHDR h = now[0];
    h.DELETED = true;
    if (rewrite_header(feedback_base(), h, r) != MsgWrite::Ok) {
        PIPEOUT2LN("|12That message could not be changed; nothing was deleted.|RE");
        return;
    }
    MHDR = h;
    OUTLN("Message Deleted");
}

// The second bar until Quit: Edit User opens the user editor on the
// author; Forward and Download do nothing.
void other_commands()
{
    // Taken once, so that each Edit User from this bar opens the same author, whatever happens to
    // MHDR meanwhile.
    const std::string author = MHDR.FROM.str();
    for (;;) {
        MENUBARREC bar = feedback_other_bar();
        const char k = LIGHTBAR(bar);
        if (k == 'Q')
            return;
        if (k == 'E')
            edit_user_named(CURUFILE.empty() ? std::string_view("users") : CURUFILE.view(), author);
    }
}

}  // namespace

// The letters stand in the order of the choices, and READFEEDBACK switches on them. A new choice
// needs its letter at the same place and a case there, or it merely shows the message again.
MENUBARREC feedback_bar()
{
    // One letter for each choice, Delete's included, and ? for help.
    return make_bar("Read Feedback",
                    {" Next ", " Reply ", " Again ", " Back ", " Delete ", " Goto ", " Other ", " Quit "},
                    "NRABDGOQ?");
}

MENUBARREC feedback_other_bar()
{
    return make_bar("+Read Feedback", {" Edit User", " Forward ", " Download ", " Quit "}, "EFDQ?");
}

void READFEEDBACK()
{
    if (!is_sysop())
        return;
    HEADER("Read Feedback");
    WRITELOG("Reading Feedback...");
    const MsgBase base = feedback_base();
    if (COUNTMSGS(base, false) == 0) {
        OUTLN("No Messages!");
        return;
    }
    // Ranges count every record, deleted ones included: deleted feedback
    // keeps its place, and the newest would otherwise be out of reach.
    const int total = range_top(COUNTMSGS(base, true));
    // RANGEPROMPT changes both values; a start below 1 or an end before the start leaves without
    // reading.
    std::int16_t first = 1, last = total;
    RANGEPROMPT(first, last);
    if (first < 1 || last < first)
        return;
    bool noted = false;
    // No step in the loop header: the commands move r themselves. Records count from 0 and the
    // prompt from 1, so the range 3 to 5 reads r = 2, 3 and 4.
    for (long r = first - 1; r <= last - 1;) {
        // Done only once a range was accepted, so leaving at the prompt keeps the count of new
        // feedback.
        update_stats([](STATUSREC& s) { s.NEWFEEDBACK = 0; });
        if (!noted) {
            NODEUPDATE(handle(), "Reading Message", NodeOp::Update);
            noted = true;
        }
        if (!read_message(base, MHDR, MSG, r)) {
            ++r;
            continue;
        }
        show_message(MHDR, MSG, CURMSGAREANAME.view(), static_cast<int>(r) + 1, total);
        MSGHDR counted = MHDR;
        MARKREAD(base, counted, r, false, false);
        // Commands that set again leave this inner loop and the record at r is read and shown
        // anew; after Reply and Delete only the bar returns.
        for (bool again = false; !again;) {
            MENUBARREC bar = feedback_bar();
            const char key = LIGHTBAR(bar);
            switch (key) {
            case 'N':
                ++r;
                again = true;
                break;
            case 'R':
                reply_to_feedback(r);
                noted = false;
                break;
            case 'B':
                if (r > 0)
                    --r;
                again = true;
                break;
            case 'D': delete_feedback(r); break;
            case 'G': {
                std::int16_t a = 1, b = total;
                RANGEPROMPT(a, b);
                // Reading goes on from there, also past the end of the
                // range first asked.
                if (a >= 1) {
                    // With a range of 1 to 5, going to 8 sets r to 7 and last to 8, so the outer
                    // loop does not end at once.
                    r = a - 1;
                    last = std::max(last, a);
                }
                again = true;
                break;
            }
            case 'O':
                other_commands();
                again = true;
                break;
            case 'Q': return;
            default: again = true; break;  // A, ?: the message again
            }
        }
    }
}

void post_feedback(std::string_view to)
{
    MHDR = MSGHDR{};
    MSG = MSGTXT{};
    clear_quote();
    HEADER("Post FeedBack");
    // Entry 0 is the recipient finally used: the SysOp unless `to` or a staff choice replaces it.
    std::vector<std::string> recipients{CNF ? CNF->SYSOPNAME.str() : std::string()};
    if (!to.empty())
        recipients[0] = std::string(to);
    if (to.empty() && EXIST(STAFF_LIST_FILE)) {
        for (const std::string& line : staff_list()) {
            recipients.push_back(line);
            // The size is taken after the push, so the first staff line is shown as 2 and 1 stands
            // for the SysOp. Choosing 2 picks recipients[1].
            PIPEOUTLN("|08[|11" + std::to_string(recipients.size()) + "|08] |09" + line);
        }
        const int n = VALU(PROMPTLINE("FeedBack to who: ", 2, false));
        if (n >= 1 && n <= static_cast<int>(recipients.size()))
            recipients[0] = recipients[static_cast<std::size_t>(n - 1)];
    }
    MSGHDR& h = MHDR;
    h.SENDTO = recipients[0];
    const std::string title = PROMPTLINE(MYSTR->TITLEPROMPT.view(), 40, false);
    if (title.empty())
        return;
    h.TITLE = title;
    h.ANON = false;
    h.MSGTYPE = 3;
    h.FROM = handle();
    // A caller whose user record has no handle is asked for a name.
    if (h.FROM.empty())
        h.FROM = PROMPTLINE(MYSTR->GETHANDLE.view(), 40, false);
    h.REALNAME = user().REALNAME;
    h.DELETED = false;
    if (!posting_form(feedback_base(), h, MSG)) {
        OUTLN("Message Aborted!");
        return;
    }
    OUTLN("Message Saved!");
    update_stats([](STATUSREC& s) { ++s.NEWFEEDBACK; });
}
