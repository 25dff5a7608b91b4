#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "server/api/circuit_breaker.h"
#include "server/api/identity_verifier.h"

namespace wickspin::api {

// Where the social network's token inspection is and which application asks.
struct ProviderSettings {
    std::string graph_url; // https://...; http:// only on the loopback interface (the stand-in)
    std::string app_id;
    std::string app_secret;         // never logged
    std::int64_t timeout_ms = 5000; // a whole call, connecting included
    // The circuit opens after this many failures in a row (unreachable, timed out, a refusal of the
    // application itself) and stays open so long: every call meanwhile is refused at once.
    int failures_to_open = 5;
    std::int64_t open_ms = 30'000;
};

// Checks a player's access token with the provider's token inspection (GET /debug_token with the
// application's own token): valid, not expired, issued for this application, and for the user id the
// player claims. Blocks on the network for at most the settings' time-out, so it runs on the outside
// calls' own threads; a provider that keeps failing is left alone for a while (the circuit).
class ProviderTokenVerifier final : public IdentityVerifier {
public:
    // Throws std::invalid_argument for a graph URL that is neither https nor loopback http.
    explicit ProviderTokenVerifier(ProviderSettings settings, std::function<std::int64_t()> now_s = {});
    std::optional<VerifiedIdentity> verify(const std::string& social_id, const std::string& access_token) override;

private:
    // The provider's inspection of the token: its "data", or nullopt when the provider could not be
    // asked or refused the application (a failure of the provider, for the circuit).
    std::optional<nlohmann::json> inspect(const std::string& access_token);

    ProviderSettings settings_;
    std::function<std::int64_t()> now_s_;
    CircuitBreaker circuit_;
};

// True for http(s) URLs whose host is 127.0.0.0/8, localhost or [::1].
bool is_loopback_url(const std::string& url);

} // namespace wickspin::api
