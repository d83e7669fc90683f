// Installing the readable board sources: everything a source tree holds is
// read and compiled into a plan first, and only a plan without faults is
// written, so that a faulty source leaves the board as it was. Used by
// `init`, `board install` and the compile verbs.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/cnfgrec.h"
#include "tools/corvcfg/install_plan.h"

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
// The verbs: init DIR ..., board install [--areas].
int cmd_init(const std::vector<std::string>& args);
int cmd_board(const std::vector<std::string>& args);
