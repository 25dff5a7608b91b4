#include "server/common/config_number.h"

#include <cmath>

namespace wickspin::server {

std::optional<std::int64_t> whole_number(const toml::node* node) {
    if (node == nullptr) return std::nullopt;
    if (const auto* real = node->as_floating_point()) {
        // -2^63 is a double exactly; 2^63 is the first double above int64's range.
        constexpr double low = -9223372036854775808.0;
        if (!std::isfinite(real->get()) || real->get() < low || real->get() >= -low) return std::nullopt;
    }
    return node->value<std::int64_t>();
}

} // namespace wickspin::server
