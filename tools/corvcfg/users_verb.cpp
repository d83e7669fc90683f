/*
 * Carries out list, show, set and delete on one users list of the board. cmd_users checks the
 * command line, loads the configuration, opens the list and hands over to one routine, which works
 * on the list opened there. The verbs that name a user look it up through find_user; set and
 * delete then change the record through update_user_at, with a callback that compares the handle
 * once more, because a question on the terminal may have taken time in between. The exit status is
 * 0 on success, 1 for a failure or a declined deletion, and 2 with the usage text.
 */
#include "tools/corvcfg/users_verb.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>

#include "core/cnfgrec.h"
#include "core/gensubs.h"
#include "core/records.h"
#include "core/shared_files.h"
#include "core/vars.h"
#include "platform/charset.h"
#include "tools/corvcfg/tool.h"
#include "users/sysop_tools.h"
#include "users/users.h"

namespace fs = std::filesystem;

namespace {

// ---- Asking a password on the terminal ----
//
// Read from /dev/tty with echo off, so that it shows nowhere and never
// stands in the shell's history or the process list. A signal while echo is
// off puts the terminal back before the tool ends.

int tty_fd = -1;
// The settings the signal handler puts back. They count only while tty_fd is not negative, so
// ask_on_tty fills both before it installs the handler.
termios tty_saved{};

void restore_tty_and_die(int sig)
{
    if (tty_fd >= 0)
        tcsetattr(tty_fd, TCSANOW, &tty_saved);
    // With the default action back in place, raise ends the process by the same signal, so the
    // shell sees an interrupted command. The signal is blocked while its handler runs and takes
    // effect on return.
    signal(sig, SIG_DFL);
    raise(sig);
}

// False when there is no terminal to ask on.
bool ask_on_tty(const char* prompt, std::string& out)
{
    out.clear();
    // Opened by name, so the question reaches the terminal even when standard input or output is
    // redirected.
    int fd = open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    termios saved;
    if (tcgetattr(fd, &saved) != 0) {
        close(fd);
        return false;
    }
    tty_fd = fd;
    tty_saved = saved;
    struct sigaction sa{}, old_int{}, old_term{}, old_hup{}, old_quit{};
    sa.sa_handler = restore_tty_and_die;
    sigemptyset(&sa.sa_mask);
    // The former handlers are kept and put back after the terminal is restored, so these signals
    // find either this handler or a terminal that echoes again.
    sigaction(SIGINT, &sa, &old_int);
    sigaction(SIGTERM, &sa, &old_term);
    sigaction(SIGHUP, &sa, &old_hup);
    sigaction(SIGQUIT, &sa, &old_quit);
    // Echo goes off before the prompt shows: whatever is typed once the
    // prompt stands is never echoed, and nothing typed is thrown away.
    termios quiet = saved;
    quiet.c_lflag &= static_cast<tcflag_t>(~(ECHO | ECHOE | ECHOK | ECHONL));
    // Canonical mode leaves backspace to the terminal driver, which hands over finished lines.
    quiet.c_lflag |= ICANON;
    tcsetattr(fd, TCSANOW, &quiet);
    (void)!write(fd, prompt, std::strlen(prompt));
    char c;
    bool got_line = false;
    // One byte at a time, so nothing after the line end is taken from the terminal.
    while (read(fd, &c, 1) == 1) {
        if (c == '\n' || c == '\r') {
            got_line = true;
            break;
        }
        out += c;
    }
    tcsetattr(fd, TCSANOW, &saved);
    (void)!write(fd, "\n", 1);
    sigaction(SIGINT, &old_int, nullptr);
    sigaction(SIGTERM, &old_term, nullptr);
    sigaction(SIGHUP, &old_hup, nullptr);
    sigaction(SIGQUIT, &old_quit, nullptr);
    tty_fd = -1;
    close(fd);
    // End of input before Enter drops the half-typed text but still counts as asked: the caller
    // gets an empty password, which password_fault refuses as too short.
    if (!got_line)
        out.clear();
    return true;
}

// The rule the board keeps for passwords a SysOp gives: 4 to 10 plain
// printable ASCII characters (callers type code page 437; the record keeps
// 10, and the node's own password change wants more than 3).
std::string password_fault(const std::string& pw)
{
    // The size is in bytes, which equals characters once the loop below has passed, since it
    // accepts ASCII alone.
    if (pw.size() < 4 || pw.size() > 10)
        return "a password is 4 to 10 characters long";
    for (unsigned char c : pw)
        if (c < 0x20 || c > 0x7e)
            return "a password holds only plain printable ASCII characters";
    return {};
}

// The new password: asked twice on the terminal, or read from the first line
// of standard input. False with the reason in err.
bool new_password(bool from_stdin, std::string& pw, std::string& err)
{
    if (from_stdin) {
        if (!std::getline(std::cin, pw)) {
            err = "no password on standard input";
            return false;
        }
        // Input with CR LF line ends leaves the CR behind, which would otherwise be refused as
        // unprintable.
        if (!pw.empty() && pw.back() == '\r')
            pw.pop_back();
    } else {
        std::string again;
        if (!ask_on_tty("New password: ", pw)) {
            err = "there is no terminal to ask the password on; give it on standard input with --password-stdin "
                  "(never on the command line)";
            return false;
        }
        // A first entry that already breaks the rule is not asked for again; it falls through to
        // the check below, which gives the reason.
        if (password_fault(pw).empty() && (!ask_on_tty("Type it again: ", again) || again != pw)) {
            err = "the two passwords differ";
            return false;
        }
    }
    err = password_fault(pw);
    return err.empty();
}

// ---- The list ----

std::string text(std::string_view cp437) { return cp437_to_utf8(cp437, true); }

std::string padded(std::string s, std::size_t width)
{
    // Columns count characters, not the bytes of their UTF-8 form.
    std::size_t chars = 0;
    // Bytes of the form 10xxxxxx continue a character and are not counted, so an é is two bytes
    // but one column. A text wider than the column is not cut.
    for (unsigned char c : s)
        chars += (c & 0xC0) != 0x80;
    if (chars < width)
        s.append(width - chars, ' ');
    return s;
}

std::string date_or_none(std::int32_t t)
{
    std::string d = DATESTR(t);
    return d == "0/0/80" ? "-" : d;
}

bool all_digits(std::string_view s)
{
    // all_of is true for an empty range, so emptiness is tested apart.
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The user a WHO argument names on the open list: a number 1..last, else a
// handle (any case). -1 with the reason in err.
int find_user(const std::string& who, USERREC& u, std::string& err)
{
    std::string handle;
    // Handles are kept in code page 437, so the name is converted before it is compared with them.
    if (!utf8_to_cp437(who, handle)) {
        err = "'" + who + "' holds a character the board cannot store";
        return -1;
    }
    int n = -1;
    // A number past the last user is tried as a handle: with 40 users, 12 means user 12, while
    // 1999 is searched for by name.
    if (all_digits(handle) && handle.size() <= 5 && VALU(handle) > 0 && VALU(handle) <= LASTUSERNUMBER())
        n = VALU(handle);
    else
        n = FINDUSER(handle);
    if (n > 0) {
        SEEKUSER(n);
        // The record read must be the wanted slot and in use; users_delete leaves a slot with an
        // empty handle.
        if (READUSER(u) == n && !u.HANDLE.empty())
            return n;
    }
    err = "no user '" + who + "' in the list";
    return -1;
}

// Options of the form --name VALUE, and bare flags.
struct Options {
    std::string list = "users";
    std::string who;
    // Optional, so that a level of 0 or an empty flags text can be told from an option that was
    // not given.
    std::optional<int> level, file_level, blacklist_days;
    std::optional<std::string> flags;
    bool password = false, password_stdin = false, yes = false;
};

bool parse_level(const std::string& s, int& out)
{
    // Five digits at most keep stoi from overflowing: 99999 still fits an int and is refused by
    // the range below. A plus sign is no digit, so +5 is refused.
    std::string digits = !s.empty() && s[0] == '-' ? s.substr(1) : s;
    if (!all_digits(digits) || digits.size() > 5)
        return false;
    out = std::stoi(s);
    // This range lets users_set narrow the value to 16 bits without loss.
    return out >= -32767 && out <= 32767;
}

bool parse_options(const std::vector<std::string>& args, Options& o, std::string& err)
{
    // args[0] is the verb, which cmd_users has already checked.
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the next argument whatever it begins with, so "--level -5" and "--flags -C" work.
        // i moves past the value, while a still refers to the option for the messages.
        auto value = [&](std::string& v) {
            if (i + 1 >= args.size()) {
                err = a + " needs a value";
                return false;
            }
            v = args[++i];
            return true;
        };
        std::string v;
        if (a == "--list") {
            if (!value(o.list))
                return false;
            if (!is_bare_name(o.list)) {
                err = "'" + o.list + "' is not the name of a users list";
                return false;
            }
        } else if (a == "--level" || a == "--file-level") {
            int n = 0;
            if (!value(v))
                return false;
            if (!parse_level(v, n)) {
                err = a + " " + v + ": a level is a whole number from -32767 to 32767";
                return false;
            }
            (a == "--level" ? o.level : o.file_level) = n;
        } else if (a == "--flags") {
            if (!value(v))
                return false;
            o.flags = v;
        } else if (a == "--blacklist") {
            int n = 0;
            if (!value(v))
                return false;
            // The size is tested before stoi runs, so 999 is the highest value; the last test
            // refuses 0 and 000.
            if (!all_digits(v) || v.size() > 3 || (n = std::stoi(v)) < 1) {
                err = "--blacklist " + v + ": the days are a number from 1 to 999";
                return false;
            }
            o.blacklist_days = n;
        } else if (a == "--password") {
            o.password = true;
        } else if (a == "--password-stdin") {
            o.password_stdin = true;
        } else if (a == "--yes") {
            o.yes = true;
        } else if (a.starts_with("--") || !o.who.empty()) {
            // A second bare word ends here just as an unknown option does, since a verb takes one
            // WHO.
            err = "'" + a + "' is not an option of 'users " + args[0] + "'";
            return false;
        } else {
            o.who = a;
        }
    }
    return true;
}

// The flags a --flags value leaves: "ABC" sets them, "+AB" adds, "-C" takes
// away; letters A to Y in either case. Empty text sets none.
bool apply_flags(std::string_view change, std::string_view held, std::string& out, std::string& err)
{
    // Without a sign the held flags are left out and the letters replace them. With ABD held,
    // "+ce" gives ABCDE, "-b" gives AD and "cab" gives ABC.
    char mode = !change.empty() && (change[0] == '+' || change[0] == '-') ? change[0] : '=';
    std::string_view letters = mode == '=' ? change : change.substr(1);
    bool set[25] = {};
    if (mode != '=')
        for (char c : held)
            if (c >= 'A' && c <= 'Y')
                set[c - 'A'] = true;
    for (char c : letters) {
        char u = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
        if (u < 'A' || u > 'Y') {
            err = std::string("--flags: '") + c + "' is no access flag; the flags are the letters A to Y";
            return false;
        }
        set[u - 'A'] = mode != '-';
    }
    out.clear();
    // Walking the array puts the flags in alphabetical order and drops letters given twice.
    for (int i = 0; i < 25; ++i)
        if (set[i])
            out += static_cast<char>('A' + i);
    return true;
}

int users_list(const Options&)
{
    // The wide text columns go through padded because printf counts a width in bytes.
    std::printf("%-5s%s%6s %5s  %s%s\n", "Num", padded("Handle", 26).c_str(), "Level", "File",
                padded("Flags", 26).c_str(), "Last on");
    for (int n = 1; n <= LASTUSERNUMBER(); ++n) {
        USERREC u;
        SEEKUSER(n);
        // Free slots are passed over but keep their number, so the numbers shown can have gaps and
        // are the ones find_user takes.
        if (READUSER(u) != n || u.HANDLE.empty())
            continue;
        std::printf("%-5d%s%6d %5d  %s%s\n", n, padded(text(u.HANDLE.view()), 26).c_str(), u.LVL, u.XLVL,
                    padded(std::string(u.ACCESSFLAGS.view()), 26).c_str(), date_or_none(u.LASTCALL).c_str());
    }
    return 0;
}

void print_user(int n, const USERREC& u)
{
    auto line = [](const char* label, const std::string& value) {
        std::printf("%-15s %s\n", label, value.c_str());
    };
    line("Number", std::to_string(n));
    line("Handle", text(u.HANDLE.view()));
    line("Real name", text(u.REALNAME.view()));
    // Tells whether a password is set without printing it.
    line("Password", u.PASSWORD[0].empty() ? "(none: anybody may log in as this user)" : "(set)");
    line("Phone", text(u.PHONE[0].view()));
    line("User note", text(u.USERNOTE.view()));
    line("SysOp note", text(u.SYSOPNOTE.view()));
    // SysOp is tested first; a level from SECCALLLVL up to just below SYSOPLVL gets no remark.
    line("Level", std::to_string(u.LVL) +
                      (CNF && u.LVL >= CNF->SYSOPLVL ? " (SysOp)"
                       : CNF && u.LVL < CNF->SECCALLLVL ? " (not validated)" : ""));
    line("File level", std::to_string(u.XLVL));
    line("Flags", std::string(u.ACCESSFLAGS.view()));
    line("File points", std::to_string(u.FILEPTS));
    line("Time left", std::to_string(u.TIMELEFT));
    line("Time limit", std::to_string(u.TIMELIMIT));
    line("Time bank", std::to_string(u.TIMEBANK));
    line("Logins", std::to_string(u.NUMCALLS));
    line("Posts", std::to_string(u.POSTS));
    line("Uploads", std::to_string(u.UPLOADS) + " (" + std::to_string(u.UPK) + " KB)");
    line("Downloads", std::to_string(u.DOWNLOADS) + " (" + std::to_string(u.DOWNK) + " KB)");
    line("Ratios", "up/down " + std::to_string(u.UP_DOWN_RATIO) + ", KB " + std::to_string(u.UP_DOWN_K_RATIO) +
                       ", post/call " + std::to_string(u.PCR));
    line("Last on", date_or_none(u.LASTCALL));
    line("Expires", date_or_none(u.EXPDATE));
    line("Birth date", text(u.AGE.view()));
    line("Gender", u.GENDER ? text(std::string(1, u.GENDER)) : std::string());
}

int users_show(const Options& o)
{
    USERREC u;
    std::string err;
    int n = find_user(o.who, u, err);
    if (n < 0)
        return fail(err);
    print_user(n, u);
    return 0;
}

int users_set(const Options& o)
{
    if (!o.level && !o.file_level && !o.flags && !o.password && !o.password_stdin) {
        usage();
        return 2;
    }
    if (o.password && o.password_stdin)
        return fail("--password asks on the terminal, --password-stdin reads standard input: give one of them");
    USERREC u;
    std::string err;
    int n = find_user(o.who, u, err);
    if (n < 0)
        return fail(err);
    std::string flags;
    // Flags and password are settled before update_user_at is called, so a failure up to here
    // leaves the record as it was and no question holds up the write.
    if (o.flags && !apply_flags(*o.flags, u.ACCESSFLAGS.view(), flags, err))
        return fail(err + "; nothing was changed");
    std::string pw;
    if ((o.password || o.password_stdin) && !new_password(o.password_stdin, pw, err))
        return fail(err + "; nothing was changed");
    // Copied out because the callback overwrites u.
    const std::string handle(u.HANDLE.view());
    UserWrite w = update_user_at(n, [&](USERREC& rec) {
        // The user read above, still: not a slot freed and taken again
        // meanwhile.
        if (!MATCH(rec.HANDLE.view(), handle))
            return false;
        // Only the fields asked for are set on the record handed in; the older copy in u is not
        // written back over it.
        if (o.level)
            rec.LVL = static_cast<std::int16_t>(*o.level);
        if (o.file_level)
            rec.XLVL = static_cast<std::int16_t>(*o.file_level);
        if (o.flags)
            rec.ACCESSFLAGS = flags;
        // Empty means no new password was asked for, since password_fault lets nothing shorter
        // than 4 characters through.
        if (!pw.empty())
            rec.PASSWORD[0] = pw;
        // Hands the changed record back, so the closing line reports what it now holds.
        u = rec;
        return true;
    });
    if (w != UserWrite::Written)
        return fail("user " + std::to_string(n) + " changed meanwhile (deleted?); nothing was changed");
    WRITELOG("corvcfg: Changes Saved to: " + handle);
    std::printf("%s (user %d): level %d, file level %d, flags \"%s\"%s\n", text(handle).c_str(), n, u.LVL, u.XLVL,
                std::string(u.ACCESSFLAGS.view()).c_str(), pw.empty() ? "" : ", new password");
    return 0;
}

int users_delete(const Options& o)
{
    USERREC u;
    std::string err;
    int n = find_user(o.who, u, err);
    if (n < 0)
        return fail(err);
    // Needed after the record is emptied, for the log, the message and the blacklist.
    const std::string handle(u.HANDLE.view());
    if (!o.yes) {
        // With standard input redirected nobody can be asked, so the deletion is refused.
        if (!isatty(STDIN_FILENO))
            return fail("deleting asks first; give --yes to delete without the question");
        std::printf("Delete user %d, %s%s? (y/N) ", n, text(handle).c_str(),
                    o.blacklist_days ? " (and blacklist the handle)" : "");
        // The prompt has no line end and could stay in the buffer without the flush.
        std::fflush(stdout);
        std::string answer;
        std::getline(std::cin, answer);
        // Any other answer declines, a bare Enter and end of input included.
        if (answer != "y" && answer != "Y" && answer != "yes") {
            std::printf("Nothing was deleted.\n");
            return 1;
        }
    }
    UserWrite w = update_user_at(n, [&](USERREC& rec) {
        if (!MATCH(rec.HANDLE.view(), handle))
            return false;
        // The slot is emptied, not removed, so the users after it keep their numbers.
        rec = USERREC{};
        return true;
    });
    if (w != UserWrite::Written)
        return fail("user " + std::to_string(n) + " changed meanwhile; nothing was deleted");
    WRITELOG("|12corvcfg: Deleted user: " + handle);
    std::printf("Deleted user %d, %s\n", n, text(handle).c_str());
    // Runs once the deletion is written; a failure here gives status 1 although the user is gone,
    // and the message says so.
    if (o.blacklist_days) {
        BLACKLISTREC b{};
        b.BYWHO = CNF->SYSOPNAME.view();
        b.HANDLE = handle;
        b.WHEN = NOW();
        // parse_options allows at most 999 days, which fits 16 bits.
        b.HOWLONG = static_cast<std::int16_t>(*o.blacklist_days);
        std::string file = (fs::path(board_dir) / BLACKLIST_FILE).string();
        if (!add_blacklist_entry(file, b))
            return fail("the user is deleted, but " + file + " could not be written");
        WRITELOG("Blacklisting: " + handle + " for " + std::to_string(*o.blacklist_days) + " day(s)");
        std::printf("Blacklisted %s for %d day%s\n", text(handle).c_str(), *o.blacklist_days,
                    *o.blacklist_days == 1 ? "" : "s");
    }
    return 0;
}

}  // namespace

int cmd_users(const std::vector<std::string>& args)
{
    static const std::string verbs[] = {"list", "show", "set", "delete"};
    if (args.empty() || std::find(std::begin(verbs), std::end(verbs), args[0]) == std::end(verbs)) {
        usage();
        return 2;
    }
    Options o;
    std::string err;
    if (!parse_options(args, o, err))
        return fail(err);
    // True when list is given a WHO or another verb lacks one.
    if ((args[0] == "list") != o.who.empty()) {
        usage();
        return 2;
    }
    if (args[0] != "delete" && (o.blacklist_days || o.yes)) {
        usage();
        return 2;
    }
    // Comes after the option checks, so a mistyped command is answered without reading the board.
    if (!load_config(err))
        return fail(err);
    SessionRecords records;  // released on every way out, the configuration with them
    if (!users_list_exists(o.list)) {
        // A mistyped list name must not create a list, so only the default one is made here.
        if (o.list != "users")
            return fail("the board has no users list '" + o.list + "'");
        // A board no node has run on yet: the list is made as a node makes
        // it at start-up (the SysOp's account with the board's SysOp password).
        INITUSERLIST("users");
    }
    // Declared after records, so it is destroyed before them on the way out.
    OpenUsers open(o.list);
    if (!open)
        return fail("the users list '" + o.list + "' cannot be opened");
    if (args[0] == "list")
        return users_list(o);
    if (args[0] == "show")
        return users_show(o);
    if (args[0] == "set")
        return users_set(o);
    // The verb was checked at the top, so what is left here is delete.
    return users_delete(o);
}
