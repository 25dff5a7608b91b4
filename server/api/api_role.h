#pragma once

#include <memory>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>

#include "server/api/api_settings.h"
#include "server/common/role.h"
#include "server/common/server_config.h"

namespace wickspin::api {

// Starts the game backend with `settings` (read_api_settings of the server config).
std::unique_ptr<server::Role> start_api(boost::asio::io_context& io, ApiSettings settings);

// `wickspin-server admin ARGS...`: operator commands on the backend's storage. Returns the exit code.
int run_admin(const server::ServerConfig& config, const std::vector<std::string>& args);

} // namespace wickspin::api
