#include "filebase/transfers.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <sys/stat.h>

#include "core/cnfgrec.h"
#include "core/gensubs.h"
#include "core/recfile.h"
#include "core/vars.h"
#include "filebase/batch.h"
#include "filebase/farea_list.h"
#include "filebase/fareas.h"
#include "platform/console.h"
#include "term/input.h"
#include "term/lightbar.h"
#include "term/output.h"
#include "term/pipes.h"
#include "users/access.h"
#include "users/services.h"

namespace {

// The directory of the running program (for the protocol wrappers beside it).
std::string own_directory()
{
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return {};
    std::string p(buf, static_cast<std::size_t>(n));
    std::size_t slash = p.rfind('/');
    return slash == std::string::npos ? std::string() : p.substr(0, slash);
}

// Anything at all under that name: a file, a directory, a link.
bool name_taken(const std::string& p)
{
    struct stat st;
    return lstat(p.c_str(), &st) == 0;
}

bool is_directory(const std::string& p)
{
    struct stat st;
    return !p.empty() && stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The current area's directory as the host names it; empty when it is none.
std::string area_directory()
{
    if (!file_area_entered())
        return {};
    std::string d = host_path(current_file_area().PATH.view());
    return is_directory(d) ? d : std::string();
}

MENUBARREC download_bar(bool queue_exists)
{
    MENUBARREC bar{};
    bar.MENUNAME = "Download Option";
    const char* fresh[] = {" Now ", " Batch ", " Abort "};
    const char* more[] = {" Now ", " Add ", " Quit "};
    bar.NUMCHOICES = 3;
    for (int i = 0; i < 3; ++i) {
        bar.CHOICE[i] = queue_exists ? more[i] : fresh[i];
        bar.HIGHCHR[i] = 1;
    }
    bar.DEFCHOICE = 1;
    bar.KEYCMDS = queue_exists ? "NAQ" : "NBA";
    return bar;
}

// A queued path goes out only when it is listed in an area this caller may
// download from. The queue outlasts the call, so it may hold what an
// earlier caller of the node queued.
bool listed_for_caller(const BATCHREC& e)
{
    const std::vector<FAREAREC> areas = all_fareas();
    const std::string want = host_path(e.PATH.view());
    for (std::size_t i = 0; i < areas.size(); ++i) {
        const FAREAREC& a = areas[i];
        if (farea_deleted(a) || !CHECKACCESS(a.FLAGS.view()) || !may_download_from(a))
            continue;
        RecordFile<FFILEREC> f(file_list_path(static_cast<int>(i) + 1, CURCONF), OpenMode::Read);
        bool found = false;
        if (f.is_open())
            f.walk([&](long, const FFILEREC& r) { return found = host_path(r.PATH.view()) == want; });
        if (found)
            return true;
    }
    WRITELOG("|12Not sent, not listed in an area the caller may download from: " + e.PATH.str());
    return false;
}

// Asks for a file name and looks it up: in the current area or, on yes, in
// every area the caller may see; only where the caller may download.
std::string ask_download_name()
{
    INPUT.clear();
    OUTSTR("File name to download: ");
    std::string name;
    FIELDEDIT(name, CONCOL(), CONROW(), 12);
    OUTLN("");
    bool all = YESNO("Search All areas: ", false);
    FoundFile f = find_file_entry(name, all, may_download_from);
    return f.area ? f.entry.PATH.str() : std::string();
}

void send_queue(std::string_view command_template)
{
    if (write_download_list(listed_for_caller) == 0) {
        OUTLN("Nothing to send.");
        return;
    }
    std::string dir = area_directory();
    if (dir.empty() && CNF)
        dir = host_path(CNF->WORKDIR.view());
    run_protocol(command_template, dir);
}

void queue_path(const std::string& path)
{
    BATCHREC e{};
    e.PATH = path;
    batch_append(e);
}

}  // namespace

bool is_upload_name(std::string_view name)
{
    if (name.empty() || name.size() > 12 || name[0] == '-' || name.find("..") != std::string_view::npos)
        return false;
    for (char c : name)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
              c == '-'))
            return false;
    return true;
}

bool run_protocol(std::string_view command_template, const std::string& dir)
{
    // The program runs in the area's directory, so whatever it receives lands
    // there and nowhere near the node's own files.
    int back = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (back < 0 || !is_directory(dir) || chdir(dir.c_str()) != 0) {
        if (back >= 0)
            ::close(back);
        WRITELOG("|12Transfer not started: no directory " + dir);
        OUTLN("");
        return false;
    }
    const char* old = std::getenv("PATH");
    const std::string old_path = old ? old : "/usr/local/bin:/usr/bin:/bin";
    const std::string mine = own_directory();
    if (!mine.empty())
        setenv("PATH", (mine + ":" + old_path).c_str(), 1);
    bool ok = RUNEXTERNAL(command_template);
    // A protocol's last words (ZMODEM's "OO", a cancel sequence) may reach
    // the line after the program has ended, and the program on the caller's
    // side may still be reading for a moment: after a short pause what came
    // in is dropped, so that it is neither taken for keys nor does it swallow
    // what the node shows next.
    CONDELAY(500);
    while (KEYWAITING())
        WAITKEY();
    if (old)
        setenv("PATH", old, 1);
    else
        unsetenv("PATH");
    if (fchdir(back) != 0)
        WRITELOG("|12Cannot return to the node's directory after a transfer");
    ::close(back);
    return ok;
}

void DNLOD(std::string_view command_template)
{
    bool keep = false;
    if (!batch_exists()) {
        std::string path = ask_download_name();
        if (!path.empty()) {
            queue_path(path);
            MENUBARREC bar = download_bar(false);
            switch (LIGHTBAR(bar)) {
            case 'N': send_queue(command_template); break;
            case 'B': keep = true; break;
            case 'A':
                keep = true;
                OUTLN("Download process aborted!");
                break;
            default: break;
            }
        }
    } else {
        MENUBARREC bar = download_bar(true);
        switch (LIGHTBAR(bar)) {
        case 'N': send_queue(command_template); break;
        case 'A': {
            keep = true;
            std::string path = ask_download_name();
            if (!path.empty())
                queue_path(path);
            break;
        }
        case 'Q': keep = true; break;
        default: break;
        }
    }
    if (!keep)
        batch_clear();
}

void UPLOD(std::string_view command_template)
{
    INPUT.clear();
    OUTSTR("File name to upload: ");
    std::string name;
    FIELDEDIT(name, CONCOL(), CONROW(), 12);
    INPUT = name;
    OUTLN("");
    const FAREAREC area = current_file_area();
    if (!file_area_entered() || !may_upload_to(area)) {
        PIPEOUTLN(MYSTR->NOULAREASTR.view());
        return;
    }
    const std::string dir = area_directory();
    if (dir.empty()) {
        OUTLN("This area has no directory for uploads.");
        return;
    }
    // The name becomes a file in the area's directory: a plain name only.
    if (!is_upload_name(name)) {
        OUTLN("Invalid file name.");
        return;
    }
    const std::string target = dir + (dir.back() == '/' ? "" : "/") + name;
    if (!FINDFILE(name, true).empty() || name_taken(target)) {
        OUTLN("File already exists!");
        return;
    }
    if (!run_protocol(command_template, dir)) {
        OUTLN("File upload error!");
        return;
    }
    FFILEREC e{};
    e.FROM = UREC->HANDLE.view();
    e.WHEN = e.WHENRATED = NOW();
    e.FILENAME = name;
    std::string stored = area.PATH.str();
    if (!stored.empty() && stored.back() != '\\' && stored.back() != '/')
        stored += '/';
    e.PATH = stored + name;
    e.POINTS = 0;
    // Measured where the protocol program put it: the area's directory.
    const long long bytes = file_size_bytes(target);
    e.FSIZE = static_cast<std::int32_t>(bytes > 0 ? bytes / 1024 : 0);
    OUTLN("Description: ");
    std::string desc;
    FIELDEDIT(desc, CONCOL(), CONROW(), 40);
    e.DESCRIPTION = desc;
    OUTLN("");
    e.DOWNLOADED = 0;
    e.NEWFILE = true;
    e.SPECIALFILE = e.ABORTED = e.CRASHED = false;
    if (e.FSIZE > 1)
        append_file_entry(current_file_list(), e);
    else
        OUTLN("File upload aborted!");
}
