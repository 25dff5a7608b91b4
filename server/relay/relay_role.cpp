#include "server/relay/relay_role.h"

#include <spdlog/spdlog.h>

namespace wickspin::relay {

namespace {
class PendingRelay final : public server::Role {
public:
    void stop() override {}
};
} // namespace

std::unique_ptr<server::Role> start_relay(boost::asio::io_context& /*io*/, const server::ServerConfig& /*config*/) {
    spdlog::warn("relay role not built yet");
    return std::make_unique<PendingRelay>();
}

} // namespace wickspin::relay
