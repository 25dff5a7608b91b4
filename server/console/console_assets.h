#pragma once

#include <string_view>

namespace wickspin::console {

// The console's stylesheet and script (server/console/assets/), built into the binary.
extern const std::string_view console_css;
extern const std::string_view console_js;

} // namespace wickspin::console
