/*
 * A role not asked for keeps an empty optional and its reader is not called, so bad values in its
 * table go unreported here.
 */
#include "server/role_settings.h"

#include "server/common/config_error.h"
#include "server/relay/relay_role.h"

namespace wickspin::server {

RoleSettings read_role_settings(const ServerConfig& config, bool api, bool relay) {
    RoleSettings settings;
    read_located(config.file, [&] {
        if (api) settings.api = api::read_api_settings(config);
        if (relay) settings.relay = relay::relay_settings_of(config);
        return 0;
    });
    return settings;
}

} // namespace wickspin::server
