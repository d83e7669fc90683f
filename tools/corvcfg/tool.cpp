#include "tools/corvcfg/tool.h"

#include <cstdio>
#include <filesystem>

#include "core/cnfgrec.h"
#include "core/gensubs.h"

namespace fs = std::filesystem;

#ifndef CORV_BOARD_SOURCE
#define CORV_BOARD_SOURCE "board"
#endif

std::string board_dir = ".";
std::string board_source = CORV_BOARD_SOURCE;

int fail(const std::string& msg)
{
    std::fprintf(stderr, "corvcfg: %s\n", msg.c_str());
    return 1;
}

std::string config_path() { return (fs::path(board_dir) / "config.dat").string(); }

bool load_config(std::string& err)
{
    std::string p = config_path();
    if (!EXIST(p)) {
        err = "no board here: " + p + " not found (make one with 'corvcfg init DIR')";
        return false;
    }
    if (!READCONFIG(p)) {
        err = p + " is not a configuration file (shorter than one record)";
        return false;
    }
    return true;
}

std::string with_slash(std::string dir)
{
    if (dir.empty() || dir.back() != '/')
        dir += '/';
    return dir;
}
