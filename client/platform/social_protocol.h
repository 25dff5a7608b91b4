#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "client/game/platform/social_client.h"

namespace wickspin::app {

// Where the provider's application lives. Only public values: a client holds no secret.
struct SocialSettings {
    std::string app_id;     // empty: the social login is not set up
    std::string dialog_url; // base of the authorization page and of the share and request dialogs
    std::string token_url;  // the authorization code exchange
    std::string graph_url;  // base of the Graph API
    std::chrono::milliseconds browser_timeout = std::chrono::minutes(5); // a page left open this long counts as closed
};

// One answer of the provider, as any transport (libcurl, the page's fetch) received it.
struct ProviderAnswer {
    bool network_error = false;
    std::string error_message; // why no answer came, when network_error
    long status_code = 0;
    std::string body;
};

// The social network's protocol as the game's clients speak it, whatever carries it: the login
// page's address, and what its redirect, the code exchange and the Graph API answer mean.
game::SocialResult SocialFailure(std::string error, game::SocialProblem problem = game::SocialProblem::Other);
game::SocialResult SocialCancelled();
// Why the login cannot start with these settings (no application, an address unsafe for tokens), or empty.
std::string SocialLoginProblem(const SocialSettings& settings);
// The authorization page of a login (code flow); the PKCE challenge goes with it when given.
std::string LoginPageUrl(const SocialSettings& settings, const std::string& redirect_uri, const std::string& state,
                         const std::vector<std::string>& permissions, const std::string& challenge);
// What the login's redirect back ended with: nothing to go on with the query's `code`, or the
// result (a state this client did not ask for, a refusal, a cancel, no code).
std::optional<game::SocialResult> LoginRefusal(const std::map<std::string, std::string>& query, const std::string& state);
// The form of the code exchange (no client secret: the verifier proves the client).
std::vector<std::pair<std::string, std::string>> CodeExchangeForm(const SocialSettings& settings, const std::string& code,
                                                                  const std::string& redirect_uri, const std::string& verifier);
// The access token of the code exchange's answer, or why there is none.
std::variant<std::string, game::SocialResult> AccessTokenOf(const ProviderAnswer& answer);
// The result of a Graph answer: its members by the game's reading rules, or the provider's error.
game::SocialResult GraphResult(const ProviderAnswer& answer);
// The permissions a /me/permissions answer says were granted.
std::vector<std::string> GrantedPermissions(const std::string& body);

} // namespace wickspin::app
