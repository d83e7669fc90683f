// What a file area record means outside the area list: the defaults of a new
// area and the names of the conference's list and of an area's file list.
// Header-only, so that the board tool shares them without linking the node's
// modules.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "core/records.h"

// A new area with the defaults the editor starts from; subop is its
// sub-operator.
inline FAREAREC new_farea_defaults(std::string_view subop)
{
    FAREAREC a{};
    a.AREA = "New";
    a.SUBOP = subop;
    a.DESCRIPTION = "New File Area";
    a.UPLOAD = false;
    a.DOWNLOAD = true;
    a.FLAGS = "(x1)";
    a.DOWNFLAG = "(x1)";
    a.UPFLAG = "(x100)";
    a.NUMFILES = 0;
    return a;
}

// The file area list of a conference: "farea001.dat" for conference 1.
inline std::string farea_list_name(int conf)
{
    char buf[24];
    std::snprintf(buf, sizeof buf, "farea%03d.dat", conf % 1000);
    return buf;
}

// The file list of an area: "ffile012.003" for area 12 of conference 3.
inline std::string file_list_name(int area, int conf)
{
    char buf[24];
    std::snprintf(buf, sizeof buf, "ffile%03d.%03d", area % 1000, conf % 1000);
    return buf;
}

// An area record whose name is empty is a deleted one: it is neither listed
// nor entered.
inline bool farea_deleted(const FAREAREC& a) { return a.AREA.empty(); }
