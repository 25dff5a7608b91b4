#pragma once

#include <memory>
#include <optional>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "server/common/role.h"
#include "server/common/server_config.h"
#include "server/relay/relay_server.h"

namespace wickspin::relay {

// The [relay] table of `config` over the defaults. Throws std::runtime_error on a bad value.
RelaySettings relay_settings_of(const server::ServerConfig& config);

// Starts the realtime room service on config.relay_listen with `settings` (relay_settings_of).
// Session tokens are checked with the api at [relay] backend, else at `own_api` (the api this
// process runs), else at config.api_listen. Throws when the settings are bad or the address cannot
// be bound. Match stakes are taken with [relay] service_key, else config.service_key (the
// environment's or [api]'s key, or the one the process made for its own api).
std::unique_ptr<RelayServer> start_relay(boost::asio::io_context& io, const server::ServerConfig& config, RelaySettings settings,
                                         std::optional<boost::asio::ip::tcp::endpoint> own_api = std::nullopt);

} // namespace wickspin::relay
