// Installing the readable board sources: everything a source tree holds is
// read and compiled into a plan first, and only a plan without faults is
// written, so that a faulty source leaves the board as it was. Used by
// `init`, `board install` and the compile verbs.
#pragma once

#include <filesystem>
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

// Reads and compiles language sources; err has every fault found.
bool compile_sources(const std::vector<std::string>& files, std::string& bytes, std::string& err);
// The shipped language sources, english first.
std::vector<std::string> shipped_languages();
// Compiles menu sources into the plan (both files of each menu, .dat first).
void plan_menus(const std::vector<std::string>& sources, const std::string& menudata, InstallPlan& plan,
                std::string& err);
// Compiles area sources into the plan; with keep_existing a conference that
// has an area list keeps it.
void plan_areas(const std::vector<std::string>& sources, const std::string& msgdir, bool keep_existing,
                InstallPlan& plan, std::string& err);
// The shipped display screens, with the board's name filled in.
void plan_screens(const CONFIGREC& c, InstallPlan& plan, std::string& err);
// Everything the readable board sources install into the board configured in c.
bool plan_install(const CONFIGREC& c, bool keep_areas, InstallPlan& plan, std::string& err);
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

// The verbs: init DIR ..., board install [--areas].
int cmd_init(const std::vector<std::string>& args);
int cmd_board(const std::vector<std::string>& args);
