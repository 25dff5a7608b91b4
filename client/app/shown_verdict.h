#pragma once

#include <optional>
#include <string>

namespace wickspin::app {

// "win" or "loss" once the result popup of the match scene shows one.
std::optional<std::string> ShownVerdict();

} // namespace wickspin::app
