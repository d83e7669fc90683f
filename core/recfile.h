// The one way to reach a record file: a plain sequence of fixed-size records
// with no header, record k at byte k * size. Every module goes through here.
//
// Failures are reported by return values; error() then holds the run-time
// error number (2 file not found, 5 access denied, 100 disk read error, 101
// disk write error, 103 file not open) for modules that end the node on a
// failed file operation.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

// Who may read a file this process creates. Files that hold secrets (the
// users list with its passwords, config.dat with the SysOp's, drop files)
// are created for their owner alone; everything else as the umask allows.
enum class Perms { Shared, OwnerOnly };

enum class OpenMode {
    Read,       // existing file, read only
    ReadWrite,  // existing file
    Create,     // create or truncate, read and write
    Update,     // read and write, created empty when missing
};

class RecFile {
public:
    RecFile() = default;
    RecFile(const std::string& path, std::size_t recsize, OpenMode mode, Perms perms = Perms::Shared)
    {
        open(path, recsize, mode, perms);
    }
    ~RecFile() { close(); }
    RecFile(const RecFile&) = delete;
    RecFile& operator=(const RecFile&) = delete;
    RecFile(RecFile&& o) noexcept;
    RecFile& operator=(RecFile&& o) noexcept;

    // perms apply when the file is created (Create, Update); an existing
    // file keeps what it has.
    bool open(const std::string& path, std::size_t recsize, OpenMode mode, Perms perms = Perms::Shared);
    void close();
    bool is_open() const { return fd_ >= 0; }

    // Whole records in the file; a torn tail (a partly written last record)
    // does not count.
    long count() const;
    bool seek(long recno);
    long pos() const { return pos_; }

    // Reads the record at the position and moves past it. A short read (past
    // the end or a torn tail) fails with error 100 and leaves rec untouched.
    bool read(void* rec);
    // Reads up to n records from the position into buf; returns how many.
    long read_many(void* buf, long n);
    bool write(const void* rec);
    bool append(const void* rec);
    // Keeps the first n records.
    bool truncate(long n);

    // Advisory whole-file lock (fcntl), held until unlock() or close().
    // Writers on several nodes take it around read-modify-write sequences.
    bool lock_exclusive();
    bool lock_shared();
    void unlock();

    int error() const { return error_; }
    int fd() const { return fd_; }
    std::size_t recsize() const { return recsize_; }

private:
    int fd_ = -1;
    std::size_t recsize_ = 0;
    long pos_ = 0;
    int error_ = 0;
};

// Typed view of a record file.
template <class T>
class RecordFile : public RecFile {
public:
    RecordFile() = default;
    RecordFile(const std::string& path, OpenMode mode, Perms perms = Perms::Shared)
        : RecFile(path, sizeof(T), mode, perms)
    {
    }
    bool open(const std::string& path, OpenMode mode, Perms perms = Perms::Shared)
    {
        return RecFile::open(path, sizeof(T), mode, perms);
    }
    bool read(T& rec) { return RecFile::read(&rec); }
    bool write(const T& rec) { return RecFile::write(&rec); }
    bool append(const T& rec) { return RecFile::append(&rec); }
    bool read_at(long n, T& rec) { return seek(n) && read(rec); }
    bool write_at(long n, const T& rec) { return seek(n) && write(rec); }

    // Records moved per system call by walk: about 128 KB, at least one.
    static constexpr long default_block = std::max<long>(1, 131072 / static_cast<long>(sizeof(T)));

    // Calls fn(recno, rec) for the records from first up to (not including)
    // last, in order; a negative last walks to the end. The file is read in
    // blocks, so a walk over thousands of records costs a few dozen reads.
    // Only whole records are visited: a torn tail is not. fn may return a
    // bool: true ends the walk there (a search that found its record).
    // Returns false when a block could not be read whole (the walk stops
    // there, error() tells why), true otherwise.
    template <class F>
    bool walk(F&& fn, long first = 0, long last = -1, long block = default_block)
    {
        long end = count();
        if (last >= 0 && last < end)
            end = last;
        if (first < 0)
            first = 0;
        if (first >= end)
            return true;
        block = std::max<long>(1, std::min(block, end - first));
        std::unique_ptr<T[]> buf(new T[static_cast<std::size_t>(block)]);  // every record used is read first
        for (long start = first; start < end; start += block) {
            long want = std::min(block, end - start);
            if (!seek(start) || read_many(buf.get(), want) != want)
                return false;
            for (long i = 0; i < want; ++i) {
                const T& rec = buf[static_cast<std::size_t>(i)];
                if constexpr (std::is_same_v<std::invoke_result_t<F&, long, const T&>, bool>) {
                    if (fn(start + i, rec))
                        return true;
                } else {
                    fn(start + i, rec);
                }
            }
        }
        return true;
    }

    // Every whole record of a small table, in order (fewer when a read fails).
    std::vector<T> read_all()
    {
        std::vector<T> out(static_cast<std::size_t>(count()));
        if (!seek(0))
            return {};
        out.resize(static_cast<std::size_t>(std::max<long>(read_many(out.data(), static_cast<long>(out.size())), 0)));
        return out;
    }
};

// errno to the run-time error numbers the node exits with.
int runtime_error_from_errno(int err, bool writing);

// Whole-file helpers for text and small files.
bool read_whole_file(const std::string& path, std::string& out);
// Writes beside the target and renames over it: readers see the old file or
// the new one, never a half-written one.
bool write_file_replacing(const std::string& path, const void* data, std::size_t size,
                          Perms perms = Perms::Shared);
