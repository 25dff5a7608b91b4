#pragma once

#include <optional>

#include "server/api/api_settings.h"
#include "server/common/server_config.h"
#include "server/relay/relay_settings.h"

namespace wickspin::server {

// The settings of the roles a process runs, read from its config.
struct RoleSettings {
    std::optional<api::ApiSettings> api;
    std::optional<relay::RelaySettings> relay;
};

// Reads the tables of the roles asked for (both for `check-config`). A bad value stops it with
// std::runtime_error "FILE:LINE:COLUMN: [table] key: expected ..., found ...".
RoleSettings read_role_settings(const ServerConfig& config, bool api, bool relay);

} // namespace wickspin::server
