#pragma once

#include <memory>
#include <optional>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "server/api/api_server.h"
#include "server/common/role.h"

namespace wickspin::console {

// Starts the operator console on [console] listen beside `backend` (its store, workers and
// connection threads), looking after the relays of [console] relays and `own_relay` (the relay this
// process runs, when it runs one). Throws when the address cannot be bound.
std::unique_ptr<server::Role> start_console(boost::asio::io_context& io, api::ApiServer& backend,
                                            std::optional<boost::asio::ip::tcp::endpoint> own_relay);

} // namespace wickspin::console
