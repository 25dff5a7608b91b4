#pragma once

#include <memory>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>

#include "server/api/api_server.h"
#include "server/api/api_settings.h"
#include "server/common/role.h"
#include "server/common/server_config.h"

namespace wickspin::api {

// The game backend as a role of the server binary.
class ApiRole final : public server::Role {
public:
    ApiRole(boost::asio::io_context& io, ApiSettings settings) : server_(io, std::move(settings)) {}
    void stop() override { server_.stop(); }
    void drain(std::function<void()> done) override { server_.drain(std::move(done)); }
    boost::asio::ip::tcp::endpoint local_endpoint() const override { return server_.local_endpoint(); }
    void reload(const server::ServerConfig& config) override { server_.reload(read_api_settings(config)); }
    ApiServer& server() { return server_; }

private:
    ApiServer server_;
};

// Starts the game backend with `settings` (read_api_settings of the server config).
std::unique_ptr<ApiRole> start_api(boost::asio::io_context& io, ApiSettings settings);

// `wickspin-server admin ARGS...`: operator commands on the backend's storage. Returns the exit code.
int run_admin(const server::ServerConfig& config, const std::vector<std::string>& args);

} // namespace wickspin::api
