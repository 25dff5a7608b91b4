#pragma once

#include <memory>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>

#include "server/common/role.h"
#include "server/common/server_config.h"

namespace wickspin::api {

// Starts the game backend on config.api_listen; its [api] table holds its settings.
std::unique_ptr<server::Role> start_api(boost::asio::io_context& io, const server::ServerConfig& config);

// `wickspin-server admin ARGS...`: operator commands on the backend's storage. Returns the exit code.
int run_admin(const server::ServerConfig& config, const std::vector<std::string>& args);

} // namespace wickspin::api
