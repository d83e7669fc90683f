// The node table "online.dat": who is on-line and what they are doing,
// shared by every node.
#pragma once

#include <string_view>

// Module start: the record buffer is cleared, and the process's exit takes
// this node's entry out of the table (unless it hands the caller to a door).
void init_nodes();

// At the start of a session, once NODE is known: this process runs node NODE
// (the claim other nodes see while it lives), and whatever the node left in
// the table when it last ended without leaving is taken out.
void claim_node();

// Is a caller of this handle on-line on another node that is running now?
bool on_line_elsewhere(std::string_view handle);

// What NODEUPDATE does with the table. The letters are the ones the board
// has always passed for them.
enum class NodeOp : char { Add = 'A', Update = 'U', Remove = 'D' };

// Add: this node's entry (replacing any it had) for who, with the activity.
// Update: this node's entry takes who and the activity. Remove: this node's
// entry goes (who is not looked at). Every node touches its own entry only.
void NODEUPDATE(std::string_view who, std::string_view activity, NodeOp op);
void WHO();
void WHOIS();
void AVAIL();
