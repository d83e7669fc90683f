/*
 * Reads and writes the conference's area list and the areas' file lists through RecordFile. Each
 * function opens the file for itself and keeps nothing between calls, so a reader sees what other
 * nodes have written. Writers to existing data take the exclusive lock before touching a record,
 * and callers pass either an area number from 1 or a record number from 0.
 */
#include "filebase/farea_list.h"

#include "core/cnfgrec.h"
#include "core/gensubs.h"
#include "core/recfile.h"
#include "core/vars.h"

namespace {

std::string upload_dir() { return CNF ? host_path(CNF->UPLOADDIR.view()) : std::string(); }

}  // namespace

std::string farea_list_path() { return upload_dir() + farea_list_name(CURCONF); }

std::string file_list_path(int area, int conf) { return upload_dir() + file_list_name(area, conf); }

bool create_farea_list_if_missing()
{
    const std::string path = farea_list_path();
    // Probing in Read mode first tells an existing list from a new one, as the Update open below
    // creates the file.
    RecordFile<FAREAREC> probe(path, OpenMode::Read);
    if (probe.is_open())
        return false;
    RecordFile<FAREAREC> f(path, OpenMode::Update);
    return f.is_open();
}

int farea_list_count()
{
    RecordFile<FAREAREC> f(farea_list_path(), OpenMode::Read);
    return f.is_open() ? static_cast<int>(f.count()) : 0;
}

bool read_farea(int n, FAREAREC& rec)
{
    // Area 1 is record 0, so a lower number would give a negative record.
    if (n < 1)
        return false;
    RecordFile<FAREAREC> f(farea_list_path(), OpenMode::Read);
    return f.is_open() && f.read_at(n - 1, rec);
}

std::vector<FAREAREC> all_fareas()
{
    RecordFile<FAREAREC> f(farea_list_path(), OpenMode::Read);
    return f.is_open() ? f.read_all() : std::vector<FAREAREC>{};
}

bool append_farea(const FAREAREC& a)
{
    RecordFile<FAREAREC> f(farea_list_path(), OpenMode::Update);
    return f.is_open() && f.lock_exclusive() && f.append(a);
}

bool rewrite_farea(int record, const FAREAREC& a)
{
    if (record < 0)
        return false;
    RecordFile<FAREAREC> f(farea_list_path(), OpenMode::ReadWrite);
    // Only over a record that is there: writing past the end would leave a
    // gap of zero records, areas nobody made.
    return f.is_open() && f.lock_exclusive() && record < f.count() && f.write_at(record, a);
}

bool raise_file_count(int record, std::string_view area_name, std::int16_t& now)
{
    RecordFile<FAREAREC> f(farea_list_path(), OpenMode::ReadWrite);
    FAREAREC there{};
    if (!f.is_open() || !f.lock_exclusive() || !f.read_at(record, there) || there.AREA.view() != area_name)
        return false;
    // At 32767 the count stays put instead of overflowing, and the call still succeeds.
    if (there.NUMFILES < INT16_MAX)
        ++there.NUMFILES;
    if (!f.write_at(record, there))
        return false;
    now = there.NUMFILES;
    return true;
}

bool append_file_entry(const std::string& list, const FFILEREC& e)
{
    RecordFile<FFILEREC> f(list, OpenMode::Update);
    return f.is_open() && f.lock_exclusive() && f.append(e);
}

void prepare_file_list(const std::string& list)
{
    RecordFile<FFILEREC> probe(list, OpenMode::Read);
    // The unnamed object is destroyed at once; opening it is what creates the file.
    if (!probe.is_open())
        RecordFile<FFILEREC>(list, OpenMode::Update);
}
