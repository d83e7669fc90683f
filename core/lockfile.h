// A lock file: a small file beside shared data whose fcntl lock serialises
// the nodes that read and change that data. The data itself cannot carry the
// lock when it is ever replaced whole (a pack, a removal from the node table,
// a compacted area list): a lock on the old inode would not stop a node that
// opens the new one. The lock file is never replaced, so every node locks the
// same inode.
//
// fcntl locks belong to the process and vanish when any descriptor of the
// locked file is closed: an operation takes its LockFile once and the helpers
// it calls never open the lock file again.
#pragma once

#include <string>

#include "core/recfile.h"

enum class LockKind { Shared, Exclusive };

// What happens when the lock file cannot be opened or locked.
enum class LockFailure {
    // The node ends at once with the run-time error number, as the data's
    // own file operations do: for shared tables that must never be changed
    // unguarded, where a lost update would show every node a wrong table
    // (the node table, the area lists).
    Fatal,
    // The operation goes on unguarded: for data whose own files decide
    // whether the work can be done at all, such as a message base in a
    // read-only directory, which can still be read.
    Proceed,
    // The caller is told (held() is false) and gives up the operation: for
    // changes that are better not made than made unguarded.
    Refuse,
};

class LockFile {
public:
    // Opens (creating it when missing) and locks path. A shared lock on a
    // file that cannot be created is tried read-only.
    LockFile(const std::string& path, LockKind kind, LockFailure on_failure);
    LockFile(const LockFile&) = delete;
    LockFile& operator=(const LockFile&) = delete;

    bool held() const { return held_; }
    // Lets go and takes the lock exclusively. Let go first: two nodes that
    // both held it shared and both asked to convert would wait for each
    // other. The caller looks again at whatever made it ask, since another
    // node may have done it meanwhile.
    void make_exclusive();
    // The lock file's descriptor (to give it the permissions of the data).
    int fd() const { return f_.fd(); }

private:
    void failed(int error);

    RecFile f_;
    LockFailure on_failure_;
    bool held_ = false;
};
