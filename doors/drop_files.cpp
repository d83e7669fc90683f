#include "doors/drop_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>
#include <string_view>
#include <vector>

#include "core/config_options.h"
#include "core/gensubs.h"
#include "core/vars.h"

namespace {

// Lines of a drop file: each ended by the platform's line end. Numbers go
// out in decimal without padding, texts as their stored bytes.
class Lines {
public:
    Lines& operator<<(std::string_view s)
    {
        text_.append(s);
        text_ += '\n';
        return *this;
    }
    Lines& operator<<(long n) { return *this << std::string_view(std::to_string(n)); }
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

// A gender byte of zero (a record nobody filled in) would put a NUL into a
// text file; the line stays empty instead.
std::string gender_text(char g) { return g == '\0' ? std::string() : std::string(1, g); }

}  // namespace

const char* drop_file_name(std::uint8_t doortype)
{
    switch (doortype) {
    case 1: return "DORINFO1.DEF";
    case 3: return "CHAIN.TXT";
    case 6: return "CALLINFO.BBS";
    default: return nullptr;
    }
}

std::string short_time(std::int32_t when) { return TIMESTR(when).substr(0, 7); }

// DORINFO1.DEF, 13 lines:
//
//   1  FULLSYSNAME              8  " "
//   2  SYSOPNAME                9  "MyTown, USA"
//   3  " "                     10  "1"
//   4  MODEMPORT               11  the caller's LVL
//   5  DEFBAUDRATE " BAUD N,8,1" 12  the caller's TIMELEFT (user record)
//   6  "0"                     13  "0"
//   7  the caller's HANDLE
std::string dorinfo_text(const CONFIGREC& cnf, const USERREC& user)
{
    Lines l;
    l << cnf.FULLSYSNAME.view() << cnf.SYSOPNAME.view() << " " << long{cnf.MODEMPORT}
      << (std::to_string(cnf.DEFBAUDRATE) + " BAUD N,8,1") << "0" << user.HANDLE.view() << " " << "MyTown, USA"
      << "1" << long{user.LVL} << long{user.TIMELEFT} << "0";
    return l.text();
}

// CHAIN.TXT, 31 lines:
//
//   1  UNUM                    12-13  "0" "0"       23  FULLSYSNAME
//   2  HANDLE                  14  "1"              24  SYSOPNAME
//   3  REALNAME                15  "0"              25  NOW as a number
//   4  "XYZZY"                 16  TIMELEFT (user)  26  NOW - TIMELIMIT
//   5  UAGE of AGE             17  MENUDIR          27  UPK
//   6  GENDER                  18  DATADIR          28  UPLOADS
//   7  FILEPTS                 19  WORKDIR          29  DOWNK
//   8  LASTCALL as a number    20  WORKDIR          30  DOWNLOADS
//   9  "80"                    21  BAUDRATE         31  "8N1"
//  10  SCRNLENGTH              22  MODEMPORT
//  11  LVL
//
// A packed date-time "as a number" is its 32-bit value in decimal.
std::string chain_text(const CONFIGREC& cnf, const USERREC& user, int unum, std::uint16_t baud, std::int32_t now)
{
    Lines l;
    l << long{unum} << user.HANDLE.view() << user.REALNAME.view() << "XYZZY" << long{UAGE(user.AGE.view())}
      << gender_text(user.GENDER) << long{user.FILEPTS} << long{user.LASTCALL} << "80" << long{user.SCRNLENGTH}
      << long{user.LVL} << "0" << "0" << "1" << "0" << long{user.TIMELEFT} << cnf.MENUDIR.view()
      << cnf.DATADIR.view() << cnf.WORKDIR.view() << cnf.WORKDIR.view() << long{baud} << long{cnf.MODEMPORT}
      << cnf.FULLSYSNAME.view() << cnf.SYSOPNAME.view() << long{now} << long{now} - long{user.TIMELIMIT}
      << long{user.UPK} << long{user.UPLOADS} << long{user.DOWNK} << long{user.DOWNLOADS} << "8N1";
    return l.text();
}

// CALLINFO.BBS, 36 lines (T: the short time, D: DATESTR of NOW):
//
//   1  HANDLE                  13-16  "0" x4          27  "8"
//   2  "5"                     17  PHONE[0]           28  "REMOTE"
//   3  " "                     18  D T                29  "COM" MODEMPORT
//   4  LVL                     19  "EXPERT"           30  AGE (birth date)
//   5  TIMELEFT (user)         20  "ALL"              31  DEFBAUDRATE
//   6  "COLOR"                 21  D                  32  "TRUE"
//   7  password, or empty      22  NUMCALLS           33  "Normal Connection"
//   8  UNUM                    23  SCRNLENGTH         34  empty
//   9  NOW as a number         24  "1"                35  "1"
//  10  T                       25  UPLOADS            36  "0"
//  11  T D                     26  DOWNLOADS
//  12  "ABCDEF"
//
// The login password (PASSWORD[0]) is the one secret a drop file could
// carry, and any door program can read it: line 7 carries it only when the
// SysOp turned CALLINFOPASSWORD on; otherwise it is empty and every other
// line keeps its place.
std::string callinfo_text(const CONFIGREC& cnf, const USERREC& user, int unum, std::int32_t now)
{
    const std::string t = short_time(now), d = DATESTR(now);
    std::string_view password = callinfo_password_allowed(cnf) ? user.PASSWORD[0].view() : std::string_view();
    Lines l;
    l << user.HANDLE.view() << "5" << " " << long{user.LVL} << long{user.TIMELEFT} << "COLOR" << password
      << long{unum} << long{now} << t << t + d << "ABCDEF" << "0" << "0" << "0" << "0" << user.PHONE[0].view()
      << d + t << "EXPERT" << "ALL" << d << long{user.NUMCALLS} << long{user.SCRNLENGTH} << "1"
      << long{user.UPLOADS} << long{user.DOWNLOADS} << "8" << "REMOTE" << "COM" + std::to_string(cnf.MODEMPORT)
      << user.AGE.view() << long{cnf.DEFBAUDRATE} << "TRUE" << "Normal Connection" << "" << "1" << "0";
    return l.text();
}

std::string drop_file_text(std::uint8_t doortype, const CONFIGREC& cnf, const USERREC& user, int unum,
                           std::uint16_t baud, std::int32_t now)
{
    switch (doortype) {
    case 1: return dorinfo_text(cnf, user);
    case 3: return chain_text(cnf, user, unum, baud, now);
    case 6: return callinfo_text(cnf, user, unum, now);
    default: return {};
    }
}

// DOOR.BAT, 4 lines:
//
//   1  "CD " DOORPATH
//   2  "CALL " BATCHNAME
//   3  "CD " SYSDIR
//   4  "CVPRO.BAT /U " UNUM " /LOCAL /ANSI /M DOOR" (local caller)
//      "CVPRO.BAT /U " UNUM " /REMOTE /ANSI /M DOOR" (otherwise)
std::string door_batch_text(const DOORREC& door, const CONFIGREC& cnf, int unum, bool local)
{
    Lines l;
    l << "CD " + door.DOORPATH.str() << "CALL " + door.BATCHNAME.str() << "CD " + cnf.SYSDIR.str()
      << "CVPRO.BAT /U " + std::to_string(unum) + (local ? " /LOCAL" : " /REMOTE") + " /ANSI /M DOOR";
    return l.text();
}

// As the start script reads it: the first four lines (a CR before the line
// end dropped), the fourth split at blanks, the word after the first "/U" or
// "-U" (any case), 1 to 5 digits of a number from 1 to 32767.
int door_batch_user(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; lines.size() < 4 && std::getline(in, line);)
        lines.push_back(line);
    if (lines.size() < 4)
        return -1;
    std::istringstream words(lines[3]);
    std::vector<std::string> w;
    for (std::string s; words >> s;)
        w.push_back(s);
    for (std::size_t i = 0; i + 1 < w.size(); ++i) {
        if (!MATCH(w[i], "/U") && !MATCH(w[i], "-U"))
            continue;
        const std::string& n = w[i + 1];
        if (n.empty() || n.size() > 5 || n.find_first_not_of("0123456789") != std::string::npos)
            return -1;
        int v = std::stoi(n);
        return v >= 1 && v <= 32767 ? v : -1;
    }
    return -1;
}

// Drop files name the caller, and CALLINFO.BBS may carry his password: they
// are created for their owner only, and a file left by an earlier door gets
// the same mode before it is filled again.
bool write_private_file(const std::string& path, const std::string& text)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    struct stat st;
    if (fstat(fd, &st) == 0 && (st.st_mode & 07777) != 0600 && st.st_uid == geteuid())
        fchmod(fd, 0600);
    bool ok = true;
    std::size_t done = 0;
    while (ok && done < text.size()) {
        ssize_t w = ::write(fd, text.data() + done, text.size() - done);
        if (w < 0 && errno == EINTR)
            continue;
        ok = w > 0;
        if (ok)
            done += static_cast<std::size_t>(w);
    }
    ok = (::close(fd) == 0) && ok;
    return ok;
}

bool write_drop_file(const DOORREC& door)
{
    const char* name = drop_file_name(door.DOORTYPE);
    if (!name || !CNF || !UREC)
        return false;
    std::string text = drop_file_text(door.DOORTYPE, *CNF, *UREC, UNUM, BAUDRATE, NOW());
    return write_private_file(host_path(door.DOORPATH.view()) + name, text);
}

bool write_door_batch(const DOORREC& door)
{
    if (!CNF)
        return false;
    return write_private_file(DOOR_BATCH_FILE, door_batch_text(door, *CNF, UNUM, LOCALLOGIN));
}
