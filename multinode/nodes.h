// The node table "online.dat": who is on-line and what they are doing,
// shared by every node.
#pragma once

#include <string_view>

// Module start: the record buffer is cleared.
void init_nodes();
// What NODEUPDATE does with the table. The letters are the ones the board
// has always passed for them.
enum class NodeOp : char { Add = 'A', Update = 'U', Remove = 'D' };

void NODEUPDATE(std::string_view who, std::string_view activity, NodeOp op);
void WHO();
void WHOIS();
void AVAIL();
