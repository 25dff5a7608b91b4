#pragma once

#include <memory>

#include <boost/asio/io_context.hpp>

#include "server/common/role.h"
#include "server/common/server_config.h"

namespace wickspin::relay {

// Starts the realtime room service on config.relay_listen; its [relay] table holds its settings.
std::unique_ptr<server::Role> start_relay(boost::asio::io_context& io, const server::ServerConfig& config);

} // namespace wickspin::relay
