#include "users/sysop_tools.h"

#include <unistd.h>

#include <string>

#include "core/cnfgrec.h"
#include "core/gensubs.h"
#include "core/recfile.h"
#include "core/shared_files.h"
#include "core/vars.h"
#include "term/input.h"
#include "term/output.h"
#include "term/pipes.h"

namespace {

// The list is written in place, never replaced, so it carries its own lock:
// two nodes adding at once must not take the same free record.
constexpr const char* LIST = BLACKLIST_FILE;

std::string todays_log() { return CNF ? host_path(CNF->SYSLOGDIR.view()) + log_file_name(NOW()) : std::string(); }

}  // namespace

bool add_blacklist_entry(const std::string& file, const BLACKLISTREC& rec)
{
    if (rec.HANDLE.empty())
        return false;
    RecordFile<BLACKLISTREC> f(file, OpenMode::Update);
    // Another writer may be filling the same free record: without the lock
    // nothing is written.
    if (!f.is_open() || !f.lock_exclusive())
        return false;
    // The first free record after record 0 (a freed record 0 is never used
    // again), else the end.
    long at = f.count();
    f.walk([&](long n, const BLACKLISTREC& r) {
        if (n == 0 || !r.HANDLE.empty())
            return false;
        at = n;
        return true;
    });
    bool ok = f.write_at(at, rec);
    f.unlock();
    return ok;
}

void ADDBLACKLIST(std::string_view handle)
{
    BLACKLISTREC rec{};
    rec.BYWHO = user_record().HANDLE.view();
    rec.HANDLE = handle.empty() ? PROMPTLINE("Handle: ", 25, false) : std::string(handle);
    rec.WHEN = NOW();
    rec.HOWLONG = VALU(PROMPTLINE("How Long (Days): ", 3, false));
    // The log and the SysOp learn only of an entry that was written.
    if (!add_blacklist_entry(LIST, rec)) {
        PIPEOUTLN("|12Nothing was added to the blacklist.");
        return;
    }
    WRITELOG("Blacklisting: " + rec.HANDLE.str() + " for " + std::to_string(rec.HOWLONG) + " day(s)");
}

void REMOVEBLACKLIST()
{
    std::string who = PROMPTLINE("User to remove: ", 25, false);
    RecordFile<BLACKLISTREC> f(LIST, OpenMode::ReadWrite);
    if (!f.is_open() || !f.lock_exclusive())
        return;
    static const BLACKLISTREC empty{};
    for (long n = 0, total = f.count(); n < total; ++n) {
        BLACKLISTREC r;
        if (f.read_at(n, r) && !r.HANDLE.empty() && MATCH(r.HANDLE.view(), who)) {
            f.write_at(n, empty);
            WRITELOG("Removed from Blacklist: " + who);
        }
    }
    f.unlock();
}

void LISTBLACKLIST()
{
    RecordFile<BLACKLISTREC> f(LIST, OpenMode::Read);
    if (!f.is_open())
        return;
    WRITELOG("Viewed Blacklist.");
    for (const BLACKLISTREC& r : f.read_all())
        if (!r.HANDLE.empty())
            // Handles came from callers: their colours, nothing else.
            PIPEOUTLN(r.HANDLE.str() + " Blacklisted by " + r.BYWHO.str() + " on " + DATESTR(r.WHEN) + " For " +
                          std::to_string(r.HOWLONG) + " Days",
                      TextFrom::Caller);
}

void VIEWSYSLOG()
{
    std::string path = todays_log();
    if (path.empty() || !EXIST(path))
        return;
    WRITELOG("|14Reading System log.");
    std::string text;
    if (!read_whole_file(path, text))
        return;
    SETCOLOR(7);
    int shown = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t nl = text.find('\n', pos);
        std::string_view line = std::string_view(text).substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        pos = nl == std::string::npos ? text.size() : nl + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // The log holds what callers typed (handles, reasons): its colour
        // codes are the board's own, every other code is shown as text.
        show_colours_only(line);
        OUTLN("");
        if (++shown % 21 == 0 && pos < text.size()) {
            SETCOLOR(7);
            if (!YESNO("More: ", true))
                break;
        }
    }
}

void DELETESYSLOG()
{
    std::string path = todays_log();
    if (path.empty() || !EXIST(path))
        return;
    if (!YESNO("Delete Syslog: ", false))
        return;
    unlink(path.c_str());
    WRITELOG("|12System log delete!");
}
