/*
 * Picks which parameter of a command holds its value; the returned references point into that
 * command.
 */
#include "core/commands.h"

#include "core/gensubs.h"

bool is_marker(std::string_view p) { return MATCH(p, "AUTO") || MATCH(p, "EVERY"); }

const std::string& marked_value(const Command& c) { return is_marker(c.p1) ? c.p2 : c.p1; }

const std::string& auto_value(const Command& c) { return MATCH(c.p1, "AUTO") ? c.p2 : c.p1; }
