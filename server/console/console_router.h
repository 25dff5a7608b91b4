#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "server/api/api_server.h"
#include "server/api/request_handler.h"
#include "server/console/console_pages.h"
#include "server/console/operator_sessions.h"
#include "server/console/relay_nodes.h"

namespace wickspin::console {

// The console's pages and actions. Every page but the sign-in needs an operator's session (a
// cookie, HttpOnly and SameSite=Strict); every form carries the session's form token, and a form
// posted from another site (its Origin or Sec-Fetch-Site) is refused. Each action is written to
// the audit log with who and when. Work that blocks (the database, argon2id, the relays) runs on
// the backend's worker pool.
class ConsoleRouter final : public api::RequestHandler {
public:
    ConsoleRouter(api::ApiServer& backend, std::shared_ptr<RelayNodes> relays, std::int64_t session_ttl_ms);
    // Waits for the requests still on the worker pool, which use this router.
    ~ConsoleRouter() override;
    void dispatch(api::ApiRequest request, Done done) override;
    std::shared_ptr<api::Metrics> shared_metrics() const override { return metrics_; }

private:
    struct Signed {
        store::Operator who;
        std::string token;
        PageFrame frame(const char* section) const;
    };
    api::ApiResponse handle(const api::ApiRequest& request);
    api::ApiResponse sign_in_form(const api::ApiRequest& request, const std::string& problem, unsigned status);
    api::ApiResponse sign_in(const api::ApiRequest& request);
    api::ApiResponse get(const Signed& operator_, const api::ApiRequest& request);
    api::ApiResponse post(const Signed& operator_, const api::ApiRequest& request, const api::Form& form);
    api::ApiResponse account_action(const Signed& operator_, store::AccountId id, const std::string& action,
                                    const api::Form& form);
    api::ApiResponse relay_action(const Signed& operator_, const std::string& action, const api::Form& form);
    void audit(const Signed& operator_, const std::string& action, const std::string& target, const std::string& detail);

    api::ApiServer& backend_;
    store::Store& store_;
    std::shared_ptr<RelayNodes> relays_;
    api::PasswordHasher hasher_;
    OperatorSessions sessions_;
    std::shared_ptr<api::Metrics> metrics_;
    std::mutex in_flight_mutex_;
    std::condition_variable all_done_;
    int in_flight_ = 0;
};

} // namespace wickspin::console
