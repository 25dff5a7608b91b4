#pragma once

#include <string>

namespace wickspin::server {

// The name a node goes by on its /metrics page, so that a dashboard over several nodes can tell
// them apart: WICKSPIN_NODE_NAME when set, else `configured` ([api] node_name), else the host name.
std::string node_name(const std::string& configured);

} // namespace wickspin::server
