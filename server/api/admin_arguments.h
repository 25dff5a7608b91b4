#pragma once

#include <iostream>
#include <optional>
#include <string_view>

#include "server/common/outside_text.h"

namespace wickspin::api {

// An operator's argument that is to be stored or looked up: when it breaks `rule`, the problem is
// printed and the command exits with 2 (bad input), before anything is read or changed.
inline std::optional<int> refuse_argument(std::string_view what, std::string_view text, server::TextRule rule) {
    const auto problem = server::text_problem(what, text, rule);
    if (!problem) return std::nullopt;
    std::cerr << *problem << "\n";
    return 2;
}

} // namespace wickspin::api
