#include "server/relay/relay_role.h"

#include "server/common/listen_address.h"
#include "server/relay/relay_settings.h"
#include "server/relay/user_verifier.h"

namespace wickspin::relay {

std::unique_ptr<RelayServer> start_relay(boost::asio::io_context& io, const server::ServerConfig& config) {
    const auto* table = config.file["relay"].as_table();
    auto settings = read_relay_settings(table ? *table : toml::table{});
    // Until the backend issues session tokens, the user id of a hello is taken as given.
    return std::make_unique<RelayServer>(io, server::parse_listen_address(config.relay_listen), std::move(settings),
                                         std::make_unique<ClaimedUserIdVerifier>());
}

} // namespace wickspin::relay
