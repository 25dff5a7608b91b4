#pragma once

#include <string>
#include <string_view>

namespace wickspin::server {

// Text from outside (a player's name, a room's name, a reported id) made safe to print on an
// operator's terminal or in a tab-separated listing: control characters (C0, DEL) and bytes that are
// no UTF-8 are written as \xNN, the C1 controls and the invisible direction and line-separator
// characters as \uNNNN, the backslash as two. A name then cannot move the cursor, recolour the
// screen, reorder what follows it or forge a line or a column.
std::string terminal_safe(std::string_view text);

// The same text as one value of a key=value log line: escaped as above, and quoted (a quote inside
// written \") when it is empty or holds a space, a quote or '=', so it cannot forge another key.
std::string log_value(std::string_view text);

} // namespace wickspin::server
