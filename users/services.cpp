#include "users/services.h"

#include <cerrno>
#include <cstring>
#include <sys/wait.h>

#include <algorithm>
#include <string>

#include "core/cnfgrec.h"
#include "core/gensubs.h"
#include "core/stats.h"
#include "core/vars.h"
#include "platform/console.h"
#include "platform/process.h"
#include "term/input.h"
#include "term/output.h"
#include "term/pipes.h"
#include "users/users.h"

namespace {

const STRINGREC& strings()
{
    static const STRINGREC empty{};
    return MYSTR ? *MYSTR : empty;
}

// A masked answer: the typed characters are echoed from PWSTRING only.
std::string ask_masked(std::string_view prompt, int maxlen)
{
    DOTS = true;
    std::string answer = PROMPTLINE(prompt, maxlen, false);
    DOTS = false;
    return answer;
}

// Why a program could not be run, in the words the node log has always used
// (the old DOS error numbers SysOps look up).
std::string start_failure_text(int err)
{
    switch (err) {
    case ENOENT: return "(2) File not found";
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG: return "(3) Path not found";
    case EACCES:
    case EPERM:
    case ETXTBSY:
    case EISDIR: return "(5) Access denied";
    case EBADF:
    case ECHILD: return "(6) Invalid handle";
    case ENOMEM:
    case EAGAIN: return "(8) Not enough memory";
    case E2BIG: return "(10) Invalid environment";
    case ENOEXEC:
    case ELIBBAD: return "(11) Invalid format";
    case EMFILE:
    case ENFILE: return "(18) No more files";
    default: return std::string("Could not run: ") + std::strerror(err);
    }
}

}  // namespace

int run_shell_command(std::string_view command)
{
    RunResult res = run_through_interpreter(std::string(command));
    if (res.start_errno != 0) {
        WRITELOG(start_failure_text(res.start_errno));
        return -1;
    }
    return WIFEXITED(res.status) ? WEXITSTATUS(res.status) : -1;
}

bool ASKPASSWORD(std::string_view password)
{
    if (password.empty())
        return true;
    INPUT = ask_masked(strings().GETPASSWORD.view().substr(0, 80), 25);
    bool ok = MATCH(INPUT.view(), password);
    // The typed password must not linger in the session's input variable,
    // where a later field that starts from INPUT would show it in clear.
    INPUT.clear();
    return ok;
}

void PAGESYSOP()
{
    int rounds = 0;
    // Kept for the SysOp's screens of every node, in the statistics.
    std::string reason = PROMPTLINE("Reason: ", 40, false);
    SYSSTATS.LASTCHATREASON = reason;
    update_stats([&reason](STATUSREC& s) { s.LASTCHATREASON = reason; });
    OUTSTR("Paging " + (CNF ? CNF->SYSOPNAME.str() : std::string()));
    do {
        ++rounds;
        CONDELAY(2000);
        PAGESIREN();
        OUTSTR(".");
    } while (!KEYWAITING() && rounds < 15);
    // A key that ended the page stays waiting for whatever comes next.
}

void PAGESIREN()
{
    // Two sweeps, rising then falling, each step a burst of tones ending in
    // the step's own pitch held 7 ms. This platform's tone routine is silent,
    // so only the pacing remains: 54 steps up and 54 down, about 0.76 s.
    for (int i = 0; i < 800; i += 15)
        CONDELAY(7);
    for (int i = 800; i > 0; i -= 15)
        CONDELAY(7);
}

void CHANGEPASSWORD()
{
    if (UREC == nullptr)
        return;
    if (!ASKPASSWORD(UREC->PASSWORD[0].view())) {
        PIPEOUTLN(strings().WRONGPW.view());
        return;
    }
    std::string fresh = ask_masked("Enter new password: ", 25);
    if (fresh.size() <= 3) {
        PIPEOUTLN("No change.");
        return;
    }
    // The confirmation is kept as the record keeps a password, so a new one
    // longer than 10 characters can never be confirmed.
    std::string again = ask_masked(strings().REENTERPWPRMPT.view(), 25).substr(0, 10);
    if (MATCH(fresh, again)) {
        UREC->PASSWORD[0] = fresh;
        SAVEUSER(*UREC);
        PIPEOUTLN("Password changed.");
        WRITELOG("Changed password.");  // never the password itself
    } else {
        PIPEOUTLN(strings().PWDONTMATCHSTR.view());
    }
}

void RANGEPROMPT(std::int16_t& first, std::int16_t& last)
{
    const std::int16_t max = last;
    std::string answer = PROMPTLINE("|09Range |01[|11" + STRR(first) + "|13..|11" + STRR(last) +
                                        "|01]|03 |08(|07CR/All|08)|07: ",
                                    11, false);
    if (!answer.empty() && (answer[0] == 'Q' || answer[0] == 'q')) {
        first = -1;
        last = -1;
        return;
    }
    if (VALU(answer) > max)
        answer = STRR(max);
    if (answer.empty())
        return;
    if (answer[0] == '-')
        answer.erase(0, 1);

    std::int16_t a, b;
    std::size_t dash = answer.find('-');
    if (!answer.empty() && answer.back() == '-') {
        a = VALU(std::string_view(answer).substr(0, answer.size() - 1));
        a = a == 0 ? 1 : a;
        b = max;
    } else if (dash != std::string::npos) {
        a = VALU(std::string_view(answer).substr(0, dash));
        b = VALU(std::string_view(answer).substr(dash + 1));
        a = a == 0 ? 1 : a;
        b = b == 0 ? max : b;
    } else {
        std::int16_t n = VALU(answer);
        a = n == 0 ? 1 : n;
        b = a;
    }
    // The readers take the range as it comes: it never leaves 1..max and
    // never runs backwards. With nothing to choose from (max below 1) the
    // defaults stay.
    if (max < 1)
        return;
    a = std::clamp<std::int16_t>(a, 1, max);
    b = std::clamp<std::int16_t>(b, 1, max);
    first = std::min(a, b);
    last = std::max(a, b);
}

std::string expand_external(std::string_view command_template)
{
    std::string cmd;
    for (std::size_t i = 0; i < command_template.size(); ++i) {
        char c = command_template[i];
        if (c != '%') {
            cmd += c;
            continue;
        }
        // "%" takes the next character with it; a "%" at the very end has
        // nothing to name and goes alone.
        if (++i >= command_template.size())
            break;
        switch (command_template[i]) {
        case '1': cmd += std::to_string(CNF ? CNF->MODEMPORT : 0); break;
        case '2': cmd += std::to_string(BAUDRATE); break;
        case '3':
            cmd += "@" + (CNF ? host_path(CNF->WORKDIR.view()) : std::string()) + "download." +
                   std::to_string(NODE);
            break;
        default: break;
        }
    }
    return cmd;
}

bool RUNEXTERNAL(std::string_view command_template)
{
    // The template is the board's own protocol command line and the values
    // put into it are numbers and a path from the configuration, never text
    // a caller typed, so the line can go to a shell as it stands: running
    // it through the shell is the whole point.
    std::string command = expand_external(command_template);
    WARNLINE(command, 3);

    RunResult res = run_through_interpreter(command);

    if (res.start_errno != 0)
        WRITELOG(start_failure_text(res.start_errno));
    OUTLN("");
    if (res.start_errno != 0)
        return false;

    if (!WIFEXITED(res.status))
        return false;
    int code = WEXITSTATUS(res.status);
    switch (code) {
    case 1: WRITELOG("(1) Ctrl-C"); break;
    case 2: WRITELOG("(2) Device error"); break;
    case 3: WRITELOG("(3) Keep procedure"); break;
    default: break;
    }
    return code == 0;
}
