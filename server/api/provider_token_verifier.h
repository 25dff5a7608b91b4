#pragma once

#include <functional>
#include <string>

#include "server/api/identity_verifier.h"

namespace wickspin::api {

// Where the social network's token inspection is and which application asks.
struct ProviderSettings {
    std::string graph_url; // https://...; http:// only on the loopback interface (the stand-in)
    std::string app_id;
    std::string app_secret; // never logged
};

// Checks a player's access token with the provider's token inspection (GET /debug_token with the
// application's own token): valid, not expired, issued for this application, and for the user id the
// player claims. Blocks on the network, so it runs on the worker pool like the database work.
class ProviderTokenVerifier final : public IdentityVerifier {
public:
    // Throws std::invalid_argument for a graph URL that is neither https nor loopback http.
    explicit ProviderTokenVerifier(ProviderSettings settings, std::function<std::int64_t()> now_s = {});
    std::optional<VerifiedIdentity> verify(const std::string& social_id, const std::string& access_token) override;

private:
    ProviderSettings settings_;
    std::function<std::int64_t()> now_s_;
};

// True for http(s) URLs whose host is 127.0.0.0/8, localhost or [::1].
bool is_loopback_url(const std::string& url);

} // namespace wickspin::api
