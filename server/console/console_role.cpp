/*
 * Runs the operator console as one of the server's roles: it gathers the relays to look after,
 * builds a router on the backend's services and opens an HTTP listener that feeds it. The listener
 * shares the backend's connection threads but has its own connection budget. Settings are read
 * once, at the start. On the way down the listener has to stop before the router goes, since
 * requests end up there.
 */
#include "server/console/console_role.h"

#include <limits>

#include <spdlog/spdlog.h>

#include "server/api/http_listener.h"
#include "server/common/listen_address.h"
#include "server/common/ready_file.h"
#include "server/console/console_router.h"

namespace wickspin::console {

namespace {

class ConsoleRole final : public server::Role {
public:
    // The router is built first because the listener is handed a reference to it and may receive
    // requests as soon as start() returns.
    ConsoleRole(boost::asio::io_context& io, api::ApiServer& backend, std::shared_ptr<RelayNodes> relays)
        : router_(backend, std::move(relays), backend.settings().console.session_ttl_ms) {
        const auto& settings = backend.settings();
        const auto endpoint = server::parse_listen_address(settings.console.listen);
        // Few operators: a small budget, no per-address limit beyond it.
        const auto budget = server::ConnectionBudget::create(256, 0);
        api::SessionLimits limits{settings.max_body_bytes, std::chrono::milliseconds(settings.idle_timeout_ms),
                                  std::make_shared<api::TrustedProxies>(settings.trusted_proxies)};
        listener_ = std::make_shared<api::HttpListener>(io, backend.connections(), endpoint, router_, limits, budget);
        listener_->start();
        // The address is read back after binding, since a configured port of 0 lets the system
        // choose one; the log and the port file need the real number.
        const auto bound = listener_->local_endpoint();
        spdlog::info("console event=listening address={}", server::address_text(bound));
        if (!settings.console.port_file.empty()) server::write_ready_file(settings.console.port_file, bound);
        if (!bound.address().is_loopback()) {
            spdlog::warn("console event=beyond_loopback address={}: operators sign in over plain HTTP; put a TLS proxy in "
                         "front or keep it on the loopback interface",
                         server::address_text(bound));
        }
    }
    // Also runs after an earlier stop(), so the listener is stopped twice in that case.
    ~ConsoleRole() override { listener_->stop(); }
    ConsoleRole(const ConsoleRole&) = delete;
    ConsoleRole& operator=(const ConsoleRole&) = delete;

    void stop() override { listener_->stop(); }
    boost::asio::ip::tcp::endpoint local_endpoint() const override { return listener_->local_endpoint(); }
    // A reload changes nothing here; new console settings take effect when the role is started
    // again.
    void reload(const server::ServerConfig& /*config*/) override {}

private:
    // Declared before listener_ and therefore destroyed after it; its destructor then waits for
    // requests still being worked on.
    ConsoleRouter router_;
    std::shared_ptr<api::HttpListener> listener_;
};

} // namespace

std::unique_ptr<server::Role> start_console(boost::asio::io_context& io, api::ApiServer& backend,
                                            std::optional<boost::asio::ip::tcp::endpoint> own_relay) {
    auto relays = std::make_shared<RelayNodes>(backend.settings().console.relays, backend.settings().service_key);
    // Added before the role exists, so the list is complete when the first request arrives.
    if (own_relay) relays->add("http://" + server::address_text(server::reachable(*own_relay)));
    return std::make_unique<ConsoleRole>(io, backend, std::move(relays));
}

} // namespace wickspin::console
