#include "server/api/api_role.h"

#include <spdlog/spdlog.h>

namespace wickspin::api {

namespace {
class PendingApi final : public server::Role {
public:
    void stop() override {}
};
} // namespace

std::unique_ptr<server::Role> start_api(boost::asio::io_context& /*io*/, const server::ServerConfig& /*config*/) {
    spdlog::warn("api role not built yet");
    return std::make_unique<PendingApi>();
}

int run_admin(const server::ServerConfig& /*config*/, const std::vector<std::string>& /*args*/) {
    spdlog::error("admin commands not built yet");
    return 2;
}

} // namespace wickspin::api
