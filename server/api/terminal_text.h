#pragma once

#include <string>
#include <string_view>

namespace wickspin::api {

// Text from outside (a player's name, a reported id) made safe to print on an operator's terminal:
// control characters (C0, DEL, C1) and backslashes are written as escapes, so a name cannot move the
// cursor, recolour the screen or forge a column of tab-separated output.
std::string terminal_safe(std::string_view text);

} // namespace wickspin::api
