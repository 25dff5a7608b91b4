#pragma once

#include <string>

#include "server/relay/relay_context.h"

namespace wickspin::relay {

// The relay's /metrics page in Prometheus text: the node's name, its rooms, connections,
// redirects and frames, so that a dashboard over several relay nodes can tell them apart.
std::string render_relay_metrics(const RelayContext& context);
// The relay's own series (no node name, no process figures): for the api's /metrics when both roles
// run in one process.
std::string render_relay_series(const RelayContext& context);

} // namespace wickspin::relay
