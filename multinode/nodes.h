// The node table "online.dat": who is on-line and what they are doing,
// shared by every node.
#pragma once

#include <string_view>

// Module start: the record buffer is cleared.
void init_nodes();
// op 'A' add an entry, 'U' update the entries of who, 'D' remove them.
void NODEUPDATE(std::string_view who, std::string_view activity, char op);
void WHO();
void WHOIS();
void AVAIL();
