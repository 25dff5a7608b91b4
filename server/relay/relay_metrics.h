#pragma once

#include <string>

#include "server/relay/relay_context.h"

namespace wickspin::relay {

// The relay's /metrics page in Prometheus text: the node's name, its rooms, connections,
// redirects and frames, so that a dashboard over several relay nodes can tell them apart.
std::string render_relay_metrics(const RelayContext& context);

} // namespace wickspin::relay
