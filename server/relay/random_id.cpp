#include "server/relay/random_id.h"

#include <vector>

#include <sodium.h>

namespace wickspin::relay {

std::string random_hex_id(std::size_t bytes) {
    std::vector<unsigned char> random(bytes);
    randombytes_buf(random.data(), random.size());
    std::string hex(2 * bytes + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), random.data(), random.size());
    hex.pop_back();
    return hex;
}

} // namespace wickspin::relay
