#include "filebase/batch.h"

#include <unistd.h>

#include <charconv>
#include <cstdio>

#include "core/cnfgrec.h"
#include "core/gensubs.h"
#include "core/recfile.h"
#include "core/vars.h"
#include "filebase/fareas.h"
#include "term/input.h"
#include "term/output.h"
#include "term/pipes.h"

namespace {

std::string work_dir() { return CNF ? host_path(CNF->WORKDIR.view()) : std::string(); }

bool blank(const BATCHREC& e) { return e.PATH.empty(); }

// A stored path as the host opens it; a relative one is taken from the
// node's working directory, which the protocol program does not run in.
std::string host_file(std::string_view stored)
{
    std::string p = host_path(stored);
    if (!p.empty() && p[0] != '/') {
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd))
            p = std::string(cwd) + "/" + p;
    }
    return p;
}

}  // namespace

std::string batch_path() { return work_dir() + "batch." + std::to_string(NODE); }
std::string batch_compaction_path() { return work_dir() + "batch.X" + std::to_string(NODE); }
std::string download_list_path() { return work_dir() + "download." + std::to_string(NODE); }

bool batch_exists()
{
    RecordFile<BATCHREC> f(batch_path(), OpenMode::Read);
    return f.is_open();
}

std::vector<BATCHREC> batch_entries()
{
    RecordFile<BATCHREC> f(batch_path(), OpenMode::Read);
    return f.is_open() ? f.read_all() : std::vector<BATCHREC>{};
}

void batch_append(const BATCHREC& e)
{
    RecordFile<BATCHREC> f(batch_path(), OpenMode::Update);
    if (f.is_open())
        f.append(e);
}

void batch_compact()
{
    if (!batch_exists())
        return;
    std::string keep;
    for (const BATCHREC& e : batch_entries())
        if (!blank(e))
            keep.append(reinterpret_cast<const char*>(&e), sizeof e);
    // Written beside the queue and renamed over it: the queue is never seen
    // half-copied.
    const std::string tmp = batch_compaction_path();
    {
        RecFile out(tmp, sizeof(BATCHREC), OpenMode::Create);
        if (!out.is_open())
            return;
        for (std::size_t at = 0; at < keep.size(); at += sizeof(BATCHREC))
            if (!out.write(keep.data() + at))
                return;
    }
    std::rename(tmp.c_str(), batch_path().c_str());
}

void batch_clear() { std::remove(batch_path().c_str()); }

void batch_remove(int n)
{
    if (n < 1)
        return;
    {
        RecordFile<BATCHREC> f(batch_path(), OpenMode::ReadWrite);
        // Past the end nothing is written: a write there would add a blank
        // entry rather than remove one.
        if (!f.is_open() || n > f.count())
            return;
        BATCHREC zero{};
        if (!f.write_at(n - 1, zero))
            return;
    }
    batch_compact();
}

int write_download_list(bool (*allowed)(const BATCHREC&))
{
    if (!batch_exists())
        return 0;
    std::string text;
    int n = 0;
    for (const BATCHREC& e : batch_entries()) {
        if (blank(e) || (allowed && !allowed(e)))
            continue;
        std::string p = host_file(e.PATH.view());
        // One path per line: a path that holds a line end cannot be written
        // as one.
        if (p.find_first_of("\r\n") != std::string::npos)
            continue;
        text += p + "\n";
        ++n;
    }
    write_file_replacing(download_list_path(), text.data(), text.size());
    return n;
}

std::string size_text(long long k) { return std::string(SizeText(k).view()); }

SizeText::SizeText(long long k)
{
    char* const end = text_ + sizeof text_;
    char* p;
    if (k < 1024) {
        p = std::to_chars(text_, end - 1, k).ptr;
        *p++ = 'k';
    } else {
        // Megabytes with one decimal: the tenths of the remainder, rounded down.
        p = std::to_chars(text_, end - 3, k / 1024).ptr;
        *p++ = '.';
        *p++ = static_cast<char>('0' + (k % 1024) * 10 / 1024);
        *p++ = 'm';
    }
    len_ = static_cast<std::size_t>(p - text_);
}

void list_batch()
{
    if (!batch_exists())
        return;
    int n = 0;
    for (const BATCHREC& e : batch_entries()) {
        if (blank(e)) {
            OUTLN("oopsie");
            continue;
        }
        ++n;
        OUTSTR(PADTEXT(std::to_string(n), 3));
        OUTSTR(PADTEXT(name_part(e.PATH.view()), 15));
        OUTSTR(PADTEXT(size_text(e.SIZE), 4));
        OUTLN(std::to_string(e.COST));
    }
}

void remove_from_batch()
{
    INPUT.clear();
    std::string answer = PROMPTLINE("Remove which file: ", 1, false);
    if (answer.empty() || VALU(answer) == 0)
        return;
    batch_remove(VALU(answer));
}
