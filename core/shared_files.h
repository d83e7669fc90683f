// The files every node names without a directory and that all nodes must
// share: the node table, the blacklist and the staff list. In a node's
// working directory they are links to the board's own; whoever replaces one
// by renaming must rename over the real file, so the links keep naming it.
#pragma once

constexpr const char* NODE_TABLE_FILE = "online.dat";
constexpr const char* BLACKLIST_FILE = "BLACKLST.DAT";
constexpr const char* STAFF_LIST_FILE = "sysop.lst";
constexpr const char* SHARED_NODE_FILES[] = {NODE_TABLE_FILE, BLACKLIST_FILE, STAFF_LIST_FILE};
