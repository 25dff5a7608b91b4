#pragma once

#include <string>
#include <string_view>

namespace wickspin::console {

// Text from anywhere (a player's name, a room's, an operator's note) as HTML text or an attribute
// value: & < > " ' escaped, and bytes that are no UTF-8 or control characters shown as the
// operator's terminal shows them (\xNN), so a name can neither add markup nor hide itself.
std::string html(std::string_view text);

// The cookie `name` of a Cookie header ("a=1; b=2"); empty when it has none.
std::string cookie_value(std::string_view header, std::string_view name);

} // namespace wickspin::console
