/*
 * Tries the possible sources of a node's name in turn, with a fixed word if the host name cannot
 * be read.
 */
#include "server/common/node_name.h"

#include <array>
#include <cstdlib>

#include <unistd.h>

namespace wickspin::server {

std::string node_name(const std::string& configured) {
    if (const char* node = std::getenv("WICKSPIN_NODE_NAME"); node && *node) return node;
    if (!configured.empty()) return configured;
    std::array<char, 256> name{};
    // The last byte of the zeroed buffer is held back, so the name always ends in NUL.
    if (gethostname(name.data(), name.size() - 1) != 0) return "node";
    return name.data();
}

} // namespace wickspin::server
