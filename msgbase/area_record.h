// What an area record means outside the area list: the defaults of a new
// area and the name its message files carry. Header-only, so that the board
// tool shares them without linking the node's modules.
#pragma once

#include <string>
#include <string_view>

#include "core/gensubs.h"
#include "core/records.h"

// A new area with the defaults the editor starts from; subop is its
// sub-operator.
inline BOARDREC new_area_defaults(std::string_view subop)
{
    BOARDREC a{};
    a.AREACMD = "New";
    a.AREANAME = "New Area";
    a.DESCRIPTION = "New Message Area";
    a.SUBOP = subop;
    a.FLAGS = "(s1)";
    a.POSTFLAGS = "(s1)";
    a.MAXMSGS = 100;
    a.NUMTODEL = 25;
    a.NETTYPE = 1;
    return a;
}

// The name an area's message files carry before their extensions: the first
// 10 characters of its name made fit for a file name. Areas whose names agree
// there share their files; the header file and the last-read index carry no
// conference number, so they are shared across conferences too.
inline std::string area_file_base(std::string_view area_name) { return VALIDFILENAME(area_name.substr(0, 10)); }
inline std::string area_file_base(const BOARDREC& area) { return area_file_base(area.AREANAME.view()); }
