// The working directories of nodes 2 to MAXNODES: BOARD/nodes/N/ with a copy
// of the board's config.dat that carries the node's own NODENUMBER and SYSDIR,
// and links to the files every node shares.
#pragma once

#include <string>
#include <vector>

#include "core/cnfgrec.h"

// After a change to the board's record: every node's copy takes it, keeping
// its own number and working directory. Returns the nodes written.
std::string update_node_configs(const CONFIGREC& board, std::string& err);

// The verb: node add N, node list.
int cmd_node(const std::vector<std::string>& args);
