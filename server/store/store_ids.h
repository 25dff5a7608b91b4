#pragma once

#include <cstdint>

namespace wickspin::store {

using AccountId = std::int64_t;
using TimeMs = std::int64_t; // milliseconds since the Unix epoch

// The user id the game sends for the computer opponent; a reserved account that cannot sign in.
constexpr AccountId computer_account_id = 1;

} // namespace wickspin::store
