/*
 * Makes random ids by filling a buffer from libsodium and writing it as hex, two characters per
 * byte.
 */
#include "server/relay/random_id.h"

#include <vector>

#include <sodium.h>

namespace wickspin::relay {

std::string random_hex_id(std::size_t bytes) {
    std::vector<unsigned char> random(bytes);
    randombytes_buf(random.data(), random.size());
    return hex_of(random);
}

std::string hex_of(std::span<const unsigned char> bytes) {
    // sodium_bin2hex also writes a terminating zero, hence the extra place, dropped again below:
    // 16 bytes need 33 and return 32 characters.
    std::string hex(2 * bytes.size() + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), bytes.data(), bytes.size());
    hex.pop_back();
    return hex;
}

} // namespace wickspin::relay
