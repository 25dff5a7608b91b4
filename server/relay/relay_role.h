#pragma once

#include <memory>

#include <boost/asio/io_context.hpp>

#include "server/common/role.h"
#include "server/common/server_config.h"
#include "server/relay/relay_server.h"

namespace wickspin::relay {

// Starts the realtime room service on config.relay_listen; its [relay] table holds its settings.
// Throws when the settings are bad or the address cannot be bound.
std::unique_ptr<RelayServer> start_relay(boost::asio::io_context& io, const server::ServerConfig& config);

} // namespace wickspin::relay
