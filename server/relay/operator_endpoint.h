#pragma once

#include <optional>
#include <string>

#include <boost/beast/http.hpp>

#include "server/relay/relay_context.h"

namespace wickspin::relay {

struct OperatorAnswer {
    unsigned status = 200;
    std::string body; // JSON
};

// The relay's endpoints for the operator console, on its own port, each with the service key as
// its bearer (none configured: refused): GET /operator/rooms lists the rooms and their seats;
// POST /operator/close_room {"room","message"} closes a room and removes its players; POST
// /operator/remove_player {"room","actor","message"} removes one. nullopt: not an operator path.
std::optional<OperatorAnswer> answer_operator(const boost::beast::http::request<boost::beast::http::string_body>& request,
                                              RelayContext& context);

} // namespace wickspin::relay
