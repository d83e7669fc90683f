// A plan of files to install: every source is read and compiled into it
// first, and only a plan without faults is written, so that a faulty source
// leaves the board as it was. The board install and each compile verb fill
// one; the record of what the tool installed lives here too.
#pragma once

#include <string>
#include <vector>

#include "core/cnfgrec.h"

// Files to be written, all read or compiled before the first is written.
struct InstallPlan {
    struct File {
        std::string path, bytes, from;
    };
    std::vector<File> files;
    int menus = 0, screens = 0, bars = 0, includes = 0, areas = 0;
    std::vector<std::string> kept;      // area lists left as the board had them
    std::vector<std::string> warnings;  // what the SysOp should know; nothing refused

    bool add(std::string path, std::string bytes, const std::string& from, std::string& err);
};

// How write_plan treats a file that is there already.
enum class Replace {
    // Written over: a new board, or a file the SysOp compiles himself.
    Always,
    // Written over only while it is what the tool itself last installed
    // there; a file the SysOp changed (or made) is kept and named in kept.
    Untouched,
};

// The record of what the tool installed: DATADIR/installed.lst, one line per
// file, the hash of its bytes and its path.
std::string manifest_path(const CONFIGREC& c);

// Writes the plan's files. With a manifest path, the manifest records what
// was written by an install (Replace::Untouched, or a new board) and forgets
// what the SysOp compiled himself (Replace::Always on an existing board).
bool write_plan(const InstallPlan& plan, std::string& err, Replace replace = Replace::Always,
                const std::string& manifest = {}, std::vector<std::string>* kept = nullptr,
                bool record_installed = false);
std::string plan_summary(const InstallPlan& p);
// The plan's warnings on standard error.
void print_warnings(const InstallPlan& plan);

