#include "users/login.h"

#include <string>

#include "core/gensubs.h"
#include "core/recfile.h"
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
    NODEUPDATE(handle, "Logging In", NodeOp::Add);
    if (!ASKPASSWORD(UREC->PASSWORD[0].view())) {
        RESETUSER();
        CLOSEUSERS();
        return;
    }
    SEEKUSER(UNUM);
    READUSER(*UREC);
    if (DATEPART(UREC->LASTCALL) != DATEPART(NOW()))
        UREC->TIMELEFT = UREC->TIMELIMIT;
    ++UREC->NUMCALLS;
    ++SYSSTATS.CALLSTODAY;
    ++SYSSTATS.TOTALCALLS;
    if (CNF && MATCH(handle, CNF->SYSOPNAME.view()))
        SYSSTATS.NEWCALLS = 0;
    SAVESTATS();
    NODEUPDATE(handle, "Logged In", NodeOp::Update);
    WRITELOG("|15*** " + handle + " Logged in. ***");
    FIXUSERPREFS();
    ADDLASTCALLER(handle);
    CLOSEUSERS();
}

void APPLYUSER(std::string_view listname)
{
    if (!OPENUSERS(listname))
        return;
    RESETUSER();
    std::string handle;
    for (int i = 0; i < 6; ++i) {
        handle = PROMPTLINE(MYSTR->NEWHANDLE.view(), 25, false);
        if (YESNO(handle + " is your current login ID, is this correct:", true, TextFrom::Caller))
            break;
    }
    if (!VALIDHANDLE(handle)) {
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
    std::string first;
    for (int i = 0; i < 6; ++i) {
        first = PROMPTLINE(MYSTR->NEWPASSWORD.view(), 25, false);
        UREC->PASSWORD[0] = PROMPTLINE(MYSTR->REENTERPWPRMPT.view(), 25, false);
        if (MATCH(UREC->PASSWORD[0].view(), first))
            break;
    }
    UREC->PASSWORD[0] = first;
    DOTS = false;
    UREC->REALNAME = PROMPTLINE(MYSTR->GETREALNAME.view(), 25, false);
    UREC->AGE = PROMPTLINE(MYSTR->BIRTHDATE.view(), 8, false);
    std::string gender = PROMPTLINE(MYSTR->GENDERPROMPT.view(), 1, false);
    UREC->GENDER = gender.empty() ? '\0' : UPSTRING(gender)[0];
    UREC->PHONE[0] = PROMPTLINE(MYSTR->GETPHONE.view(), 13, false);
    UREC->SCRNLENGTH = static_cast<std::uint8_t>(VALU(PROMPTLINE(MYSTR->SCRLEN.view(), 2, false)));
    UREC->USERNOTE = PROMPTLINE("User Note: ", 25, false);
    UREC->MSGHEADER = 1;
    UREC->DEFPROTOCOL = 1;
    UREC->LVL = 0;
    UREC->XLVL = 0;
    UREC->LASTCALL = NOW();
    UREC->USERVERSION = 65;
    set_new_user_colours(*UREC);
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
    OUTRAW("\x1b[!\b\b\b");
    if (collect_answer(3500).find("RIPSCRIP") != std::string::npos) {
        PIPEOUTLN(MYSTR->HAVERIP.view());
        EMULATION = Emulation::Rip;
    }
}

void PROBETESSERA()
{
    OUTRAW("\x1b\x15");
    CONDELAY(2000);
    PIPEOUTLN("|11Tessera |09Emulation Check...");
    OUTRAW("\x15v\b\b");
    if (collect_answer(3000).find("TESS") != std::string::npos) {
        PIPEOUTLN("Ok!");
        EMULATION = Emulation::Tess;
    }
}
