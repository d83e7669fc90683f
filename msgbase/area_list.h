// The message areas of a conference as a file: "mareaNNN.dat" in MSGDIR, one
// BOARDREC per area, area n at record n - 1.
#pragma once

#include <string_view>

#include "core/records.h"

// A new area with the defaults the editor starts from; subop is its
// sub-operator. Inline so that the board tool shares the defaults without
// linking the node.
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
