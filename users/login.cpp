#include "users/login.h"

#include <algorithm>
#include <string>

#include "core/gensubs.h"
#include "core/recfile.h"
#include "core/startup.h"
#include "core/stats.h"
#include "core/vars.h"
#include "multinode/nodes.h"
#include "platform/console.h"
#include "term/input.h"
#include "term/output.h"
#include "term/pipes.h"
#include "users/services.h"
#include "users/users.h"

namespace {

bool is_number(std::string_view s)
{
    if (s.empty())
        return false;
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

bool hotkeys() { return user_record().MENUTYPE == 1; }

// Keys a terminal sent back in answer to a probe, after the given wait.
std::string collect_answer(int ms)
{
    CONDELAY(ms);
    std::string got;
    while (KEYWAITING() && got.size() < 256)
        got += static_cast<char>(WAITKEY());
    return got;
}

}  // namespace

void LOGINUSER(std::string_view listname)
{
    // Wrong passwords this call: the third ends it.
    static int failed_passwords = 0;
    constexpr int max_failed_passwords = 3;

    if (!OPENUSERS(listname))
        return;
    RESETUSER();
    INPUT = PROMPTLINE(MYSTR->GETHANDLE.view(), 25, false);
    std::string typed = INPUT.str();
    if (!VALIDHANDLE(typed)) {
        CLOSEUSERS();
        return;
    }
    int n = VALU(typed);
    int who = (is_number(typed) && n > 0 && n <= LASTUSERNUMBER()) ? n : FINDUSER(typed);
    if (who == -1) {
        RESETUSER();
        CLOSEUSERS();
        return;
    }
    SEEKUSER(who);
    UNUM = static_cast<std::int16_t>(READUSER(*UREC));
    if (UREC->HANDLE.empty()) {
        RESETUSER();
        CLOSEUSERS();
        return;
    }
    std::string handle = UREC->HANDLE.str();
    // One account, one session: a second login while the account is on-line
    // on another node would have two nodes saving one record over each other.
    if (on_line_elsewhere(handle)) {
        RESETUSER();
        CLOSEUSERS();
        PIPEOUTLN("|12" + handle + " is on-line on another node right now.", TextFrom::Caller);
        WRITELOG("|12" + handle + " tried to log in twice at once");
        return;
    }
    NODEUPDATE(handle, "Logging In", NodeOp::Add);
    if (!ASKPASSWORD(UREC->PASSWORD[0].view())) {
        RESETUSER();
        CLOSEUSERS();
        NODEUPDATE("", "", NodeOp::Remove);
        // A short wait makes guessing slow; the log names the handle tried,
        // never what was typed.
        CONDELAY(2000);
        if (++failed_passwords >= max_failed_passwords) {
            WRITELOG("|12" + std::to_string(max_failed_passwords) + " wrong passwords for " + handle +
                     "; the call ends");
            HALTNODE(0);
        }
        return;
    }
    SEEKUSER(UNUM);
    READUSER(*UREC);
    set_logged_in(listname);
    if (DATEPART(UREC->LASTCALL) != DATEPART(NOW()))
        UREC->TIMELEFT = UREC->TIMELIMIT;
    ++UREC->NUMCALLS;
    const bool sysop = CNF && MATCH(handle, CNF->SYSOPNAME.view());
    update_stats([sysop](STATUSREC& s) {
        ++s.CALLSTODAY;
        ++s.TOTALCALLS;
        if (sysop)
            s.NEWCALLS = 0;
    });
    NODEUPDATE(handle, "Logged In", NodeOp::Update);
    WRITELOG("|15*** " + handle + " Logged in. ***");
    FIXUSERPREFS();
    ADDLASTCALLER(handle);
    CLOSEUSERS();
}

namespace {

// A line saying what an answer must look like, shown before the question is
// asked again.
void ask_again(std::string_view why)
{
    PIPEOUTLN("|12" + std::string(why));
}

bool all_digits(std::string_view s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string trimmed(std::string_view s)
{
    std::size_t a = s.find_first_not_of(' ');
    if (a == std::string_view::npos)
        return {};
    std::size_t b = s.find_last_not_of(' ');
    return std::string(s.substr(a, b - a + 1));
}

// MM/DD/YY (one-digit month and day too) naming a day that exists.
bool valid_birth_date(std::string_view s)
{
    std::size_t a = s.find('/'), b = a == std::string_view::npos ? a : s.find('/', a + 1);
    if (b == std::string_view::npos)
        return false;
    std::string_view m = s.substr(0, a), d = s.substr(a + 1, b - a - 1), y = s.substr(b + 1);
    if (!all_digits(m) || !all_digits(d) || !all_digits(y) || m.size() > 2 || d.size() > 2 || y.size() != 2)
        return false;
    int mm = VALU(m), dd = VALU(d);
    static constexpr int days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return mm >= 1 && mm <= 12 && dd >= 1 && dd <= days[mm - 1];
}

// Asks until check accepts the answer; check returns the complaint, or an
// empty text for a good answer.
template <class Check>
std::string ask_until(std::string_view prompt, int maxlen, Check&& check)
{
    for (;;) {
        std::string answer = PROMPTLINE(prompt, maxlen, false);
        std::string why = check(answer);
        if (why.empty())
            return answer;
        ask_again(why);
    }
}

}  // namespace

void APPLYUSER(std::string_view listname)
{
    if (!OPENUSERS(listname))
        return;
    RESETUSER();
    std::string handle;
    for (int i = 0; i < 6; ++i) {
        handle = trimmed(PROMPTLINE(MYSTR->NEWHANDLE.view(), 25, false));
        // A handle of digits alone would be taken for a user number at login.
        if (all_digits(handle)) {
            ask_again("A handle needs at least one character that is not a digit.");
            continue;
        }
        if (YESNO(handle + " is your current login ID, is this correct:", true, TextFrom::Caller))
            break;
    }
    if (!VALIDHANDLE(handle) || all_digits(handle)) {
        CLOSEUSERS();
        return;
    }
    if (HANDLEEXISTS(handle)) {
        PIPEOUTLN(MYSTR->DUPHANDLE.view());
        CONDELAY(2000);
        CLOSEUSERS();
        return;
    }
    RESETUSER();
    UREC->HANDLE = handle;
    DOTS = true;
    // The record keeps 10 characters of a password: a longer one could never
    // be typed back at login, so it is refused rather than cut. An empty one
    // would never be asked for.
    constexpr std::size_t password_room = UREC->PASSWORD[0].capacity();
    std::string first;
    for (;;) {
        first = PROMPTLINE(MYSTR->NEWPASSWORD.view(), 25, false);
        if (first.empty()) {
            ask_again("A password is needed.");
            continue;
        }
        if (first.size() > password_room) {
            ask_again("A password has at most " + std::to_string(password_room) + " characters.");
            continue;
        }
        std::string again = PROMPTLINE(MYSTR->REENTERPWPRMPT.view(), 25, false);
        if (MATCH(again, first))
            break;
        ask_again("The two did not match; please choose it again.");
    }
    UREC->PASSWORD[0] = first;
    DOTS = false;
    UREC->REALNAME = trimmed(PROMPTLINE(MYSTR->GETREALNAME.view(), 25, false));
    UREC->AGE = ask_until(MYSTR->BIRTHDATE.view(), 8, [](const std::string& a) {
        return valid_birth_date(a) ? std::string() : std::string("Please give the date as MM/DD/YY, for example 07/27/75.");
    });
    std::string gender = ask_until(MYSTR->GENDERPROMPT.view(), 1, [](const std::string& a) {
        std::string g = UPSTRING(a);
        return g == "M" || g == "F" ? std::string() : std::string("Please answer M or F.");
    });
    UREC->GENDER = UPSTRING(gender)[0];
    UREC->PHONE[0] = ask_until(MYSTR->GETPHONE.view(), 13, [](const std::string& a) {
        return all_digits(a) && a.size() >= 7 && a.size() <= 10 ? std::string()
                                                                  : std::string("Please type 7 to 10 digits, nothing else.");
    });
    std::string lines = ask_until(MYSTR->SCRLEN.view(), 2, [](const std::string& a) {
        int n = all_digits(a) ? VALU(a) : 0;
        return n >= 15 && n <= 50 ? std::string() : std::string("Please type a number from 15 to 50 (24 fits most screens).");
    });
    UREC->SCRNLENGTH = static_cast<std::uint8_t>(VALU(lines));
    UREC->USERNOTE = PROMPTLINE("User Note: ", 25, false);
    UREC->MSGHEADER = 1;
    UREC->DEFPROTOCOL = 1;
    UREC->LVL = 0;
    UREC->XLVL = 0;
    UREC->LASTCALL = NOW();
    UREC->USERVERSION = 65;
    set_new_user_colours(*UREC);
    set_new_user_file_columns(*UREC);
    WRITELOG("**** " + handle + " Applied For Access ****");
    CLOSEUSERS();
    // Checked and added under the list's lock: two callers applying on two
    // nodes at the same moment get two numbers, and one handle never twice.
    int n = add_new_user(listname, *UREC);
    if (n < 0) {
        PIPEOUTLN(MYSTR->DUPHANDLE.view());
        CONDELAY(2000);
        RESETUSER();
        return;
    }
    UNUM = static_cast<std::int16_t>(n);
    set_logged_in(listname);
    NODEUPDATE(handle, "Logged In", NodeOp::Add);
}

void CHECKUSER(std::string_view listname)
{
    if (!OPENUSERS(listname))
        return;
    RESETUSER();
    INPUT = PROMPTLINE(MYSTR->GETHANDLE.view(), 25, false);
    std::string typed = INPUT.str();
    if (VALIDHANDLE(typed)) {
        WRITELOG(typed + " Checked for access");
        int n = FINDUSER(typed);
        if (n != -1) {
            USERREC u{};
            SEEKUSER(n);
            READUSER(u);
            if (u.LVL >= CNF->SECCALLLVL)
                PIPEOUTLN("You are a validated user!");
            else
                PIPEOUTLN(MYSTR->USRNOTVALIDATED.view());
            RESETUSER();
        }
    }
    CLOSEUSERS();
}

void ADDLASTCALLER(std::string_view handle)
{
    if (!CNF || MATCH(handle, CNF->SYSOPNAME.view()))
        return;
    RecordFile<LASTREC> f(host_path(CNF->DATADIR.view()) + "callers.dat", OpenMode::Update);
    if (!f.is_open())
        return;
    // Two nodes logging in at once must not interleave their shifts.
    f.lock_exclusive();
    LASTREC list[21]{};
    f.seek(0);
    long n = f.read_many(list, 20);
    LASTREC top{};
    top.NAME = handle;
    top.CALLNUM = n > 0 ? list[0].CALLNUM : 0;
    top.WHEN = NOW();
    top.LASTBPS = BAUDRATE;
    LASTREC out[21]{};
    out[0] = top;
    for (long i = 0; i < n; ++i)
        out[i + 1] = list[i];
    f.seek(0);
    for (long i = 0; i <= n; ++i)
        f.write(out[i]);
    f.unlock();
}

void ASKEMULATION()
{
    PIPEOUTLN(MYSTR->DETECTANSI.view());
    EMULATION = Emulation::None;
    PIPEOUTLN(MYSTR->NOANSI.view());
    OUTLN("");
    HEADER("Terminal Emulation");
    std::string k = UPSTRING(PROMPTLINE(MYSTR->ASKANSI.view(), 1, hotkeys()));
    char c = k.empty() ? '\0' : k[0];
    switch (c) {
    case 'M': EMULATION = Emulation::Mono; break;
    case 'N': EMULATION = Emulation::None; break;
    case 'R': EMULATION = Emulation::Rip; break;
    default: EMULATION = Emulation::Ansi; break;
    }
}

void PROBERIP()
{
    PIPEOUTLN(MYSTR->CHKRIP.view());
    // The probe's bytes go to the terminal exactly as they are: a RIP
    // terminal knows them only whole, with nothing between ESC and "[!" and
    // three real backspaces.
    con_raw_bytes("\x1b[!\b\b\b");
    if (collect_answer(3500).find("RIPSCRIP") != std::string::npos) {
        PIPEOUTLN(MYSTR->HAVERIP.view());
        EMULATION = Emulation::Rip;
    }
}

void PROBETESSERA()
{
    con_raw_bytes("\x1b\x15");
    CONDELAY(2000);
    PIPEOUTLN("|11Tessera |09Emulation Check...");
    con_raw_bytes("\x15v\b\b");
    if (collect_answer(3000).find("TESS") != std::string::npos) {
        PIPEOUTLN("Ok!");
        EMULATION = Emulation::Tess;
    }
}
