/*
 * Opens a file through RecFile and locks it; failures go through failed(), which clears held_ and,
 * under Fatal, calls runtime_error_exit.
 */
#include "core/lockfile.h"

#include <cerrno>

#include "core/startup.h"

LockFile::LockFile(const std::string& path, LockKind kind, LockFailure on_failure) : on_failure_(on_failure)
{
    if (!f_.open(path, 1, OpenMode::Update) && !(kind == LockKind::Shared && f_.open(path, 1, OpenMode::Read))) {
        failed(f_.error());
        return;
    }
    held_ = kind == LockKind::Exclusive ? f_.lock_exclusive() : f_.lock_shared();
    if (!held_)
        failed(runtime_error_from_errno(errno, true));
}

void LockFile::make_exclusive()
{
    // After a failed open there is nothing to lock; held_ is already false and failed() has
    // already run.
    if (!f_.is_open())
        return;
    f_.unlock();
    held_ = f_.lock_exclusive();
    if (!held_)
        failed(runtime_error_from_errno(errno, true));
}

void LockFile::failed(int error)
{
    held_ = false;
    if (on_failure_ == LockFailure::Fatal)
        runtime_error_exit(error != 0 ? error : 100);
}
