/*
 * Reads and writes files of fixed-size records by record number. open() sets the record size, and
 * pos_ times that size gives the byte offset handed to pread and pwrite, so the descriptor's own
 * offset plays no part. A failed read, write or seek leaves a run-time error number in error_; a
 * later success does not clear it, but open() does. The free functions at the end handle whole
 * files without a RecFile.
 */
#include "core/recfile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

int runtime_error_from_errno(int err, bool writing)
{
    switch (err) {
    case ENOENT: return 2;
    case ENOTDIR: return 3;
    case EMFILE:
    case ENFILE: return 4;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return 5;
    case EBADF: return 6;
    // A full disk (ENOSPC) has no case of its own, so it gives 101 when writing.
    default: return writing ? 101 : 100;
    }
}

RecFile::RecFile(RecFile&& o) noexcept
    : fd_(std::exchange(o.fd_, -1)), recsize_(o.recsize_), pos_(o.pos_), error_(o.error_)
{
}

RecFile& RecFile::operator=(RecFile&& o) noexcept
{
    // Without this test, assigning an object to itself would close the descriptor it is about to
    // keep.
    if (this != &o) {
        close();
        fd_ = std::exchange(o.fd_, -1);
        recsize_ = o.recsize_;
        pos_ = o.pos_;
        error_ = o.error_;
    }
    return *this;
}

bool RecFile::open(const std::string& path, std::size_t recsize, OpenMode mode, Perms perms)
{
    close();
    recsize_ = recsize;
    pos_ = 0;
    error_ = 0;
    int flags = O_CLOEXEC;
    switch (mode) {
    case OpenMode::Read: flags |= O_RDONLY; break;
    case OpenMode::ReadWrite: flags |= O_RDWR; break;
    case OpenMode::Create: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
    case OpenMode::Update: flags |= O_RDWR | O_CREAT; break;
    }
    // The permissions count only when the call creates the file, and the umask narrows them.
    fd_ = ::open(path.c_str(), flags, perms == Perms::OwnerOnly ? 0600 : 0644);
    if (fd_ < 0) {
        error_ = runtime_error_from_errno(errno, false);
        return false;
    }
    struct stat st;
    // A directory can be opened read-only, so it is caught here and gets the number EISDIR has
    // above.
    if (fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd_);
        fd_ = -1;
        error_ = 5;
        return false;
    }
    return true;
}

void RecFile::close()
{
    if (fd_ >= 0) {
        ::close(fd_);  // also drops any fcntl lock this process holds on the file
        fd_ = -1;
    }
}

long RecFile::count() const
{
    if (fd_ < 0 || recsize_ == 0)
        return 0;
    struct stat st;
    if (fstat(fd_, &st) != 0)
        return 0;
    // An incomplete record at the end is not counted: 250 bytes in records of 100 give 2.
    return static_cast<long>(st.st_size / static_cast<off_t>(recsize_));
}

bool RecFile::seek(long recno)
{
    if (fd_ < 0) {
        error_ = 103;
        return false;
    }
    if (recno < 0) {
        error_ = 100;  // a negative record number reads as a disk read error
        return false;
    }
    // A position beyond the end is accepted; a read there then fails with 100, and a write extends
    // the file.
    pos_ = recno;
    return true;
}

static bool read_full(int fd, void* buf, std::size_t n, off_t off, std::size_t& got)
{
    // Reaching the end of the file is still success: the caller has to compare got with n.
    got = 0;
    auto* p = static_cast<char*>(buf);
    while (got < n) {
        ssize_t r = pread(fd, p + got, n - got, off + static_cast<off_t>(got));
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (r == 0)
            break;
        got += static_cast<std::size_t>(r);
    }
    return true;
}

static bool write_full(int fd, const void* buf, std::size_t n, off_t off)
{
    const auto* p = static_cast<const char*>(buf);
    std::size_t done = 0;
    while (done < n) {
        ssize_t r = pwrite(fd, p + done, n - done, off + static_cast<off_t>(done));
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<std::size_t>(r);
    }
    return true;
}

bool RecFile::read(void* rec)
{
    if (fd_ < 0) {
        error_ = 103;
        return false;
    }
    return read_many(rec, 1) == 1;
}

long RecFile::read_many(void* buf, long n)
{
    if (fd_ < 0) {
        error_ = 103;
        return 0;
    }
    if (n <= 0)
        return 0;
    std::size_t want = recsize_ * static_cast<std::size_t>(n);
    std::size_t got = 0;
    if (!read_full(fd_, buf, want, static_cast<off_t>(pos_) * static_cast<off_t>(recsize_), got)) {
        error_ = runtime_error_from_errno(errno, false);
        return 0;
    }
    // Only whole records count: asked for 3 of 100 bytes with 250 left, this returns 2, sets error
    // 100 and moves pos_ by 2. An I/O error above returns 0 and leaves pos_ alone.
    long whole = static_cast<long>(got / recsize_);
    if (whole < n)
        error_ = 100;
    pos_ += whole;
    return whole;
}

bool RecFile::write(const void* rec)
{
    if (fd_ < 0) {
        error_ = 103;
        return false;
    }
    if (!write_full(fd_, rec, recsize_, static_cast<off_t>(pos_) * static_cast<off_t>(recsize_))) {
        error_ = runtime_error_from_errno(errno, true);
        return false;
    }
    ++pos_;
    return true;
}

bool RecFile::append(const void* rec)
{
    if (fd_ < 0) {
        error_ = 103;
        return false;
    }
    // Counts whole records, so an incomplete one at the end is overwritten. Size and write are
    // separate steps: nodes that share the file must hold the exclusive lock across both.
    pos_ = count();
    return write(rec);
}

bool RecFile::truncate(long n)
{
    if (fd_ < 0) {
        error_ = 103;
        return false;
    }
    // An n above the current count makes the file longer, filled with zero bytes.
    if (ftruncate(fd_, static_cast<off_t>(n) * static_cast<off_t>(recsize_)) != 0) {
        error_ = runtime_error_from_errno(errno, true);
        return false;
    }
    if (pos_ > n)
        pos_ = n;
    return true;
}

static bool set_lock(int fd, short type)
{
    struct flock fl{};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    // Length 0 means up to the end of the file however far it grows, so the whole file is locked.
    fl.l_len = 0;
    while (fcntl(fd, F_SETLKW, &fl) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

// F_WRLCK needs a descriptor open for writing, so this fails on a file opened with OpenMode::Read.
bool RecFile::lock_exclusive() { return fd_ >= 0 && set_lock(fd_, F_WRLCK); }
bool RecFile::lock_shared() { return fd_ >= 0 && set_lock(fd_, F_RDLCK); }
void RecFile::unlock()
{
    if (fd_ >= 0)
        set_lock(fd_, F_UNLCK);
}

bool read_whole_file(const std::string& path, std::string& out)
{
    out.clear();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char buf[65536];
    for (;;) {
        ssize_t r = ::read(fd, buf, sizeof buf);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            ::close(fd);
            // out keeps whatever was read before the error, so it means nothing after false.
            return false;
        }
        if (r == 0)
            break;
        out.append(buf, static_cast<std::size_t>(r));
    }
    ::close(fd);
    return true;
}

bool write_file_replacing(const std::string& path, const void* data, std::size_t size, Perms perms)
{
    // Beside the target, because rename cannot cross file systems; the process number keeps two
    // nodes from sharing one temporary file.
    std::string tmp = path + ".new." + std::to_string(getpid());
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, perms == Perms::OwnerOnly ? 0600 : 0644);
    if (fd < 0)
        return false;
    // The data must reach the disk before the rename, or a crash could leave path naming an
    // incomplete file. On failure the old file stays as it was.
    bool ok = write_full(fd, data, size, 0) && fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (ok && rename(tmp.c_str(), path.c_str()) == 0)
        return true;
    unlink(tmp.c_str());
    return false;
}
