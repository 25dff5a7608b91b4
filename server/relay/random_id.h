#pragma once

#include <cstddef>
#include <span>
#include <string>

namespace wickspin::relay {

// `bytes` random bytes from libsodium, in hex: ids nobody can guess (seats, rejoin secrets, the
// relay's instance). libsodium must be initialised (the room directory does it).
std::string random_hex_id(std::size_t bytes);
// `bytes` in lowercase hex.
std::string hex_of(std::span<const unsigned char> bytes);

} // namespace wickspin::relay
