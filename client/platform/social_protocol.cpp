/*
 * Builds the requests of an OAuth code login and turns the provider's replies into plain values,
 * leaving windows and network traffic to the caller. A login runs through it in order:
 * SocialLoginProblem vets the settings, LoginPageUrl makes the address, LoginRefusal judges the
 * redirect, CodeExchangeForm and AccessTokenOf frame the token request, and GraphResult and
 * GrantedPermissions read the Graph replies. The functions keep no state between calls, so the
 * caller must carry the same state text, redirect address and verifier from step to step.
 */
#include "client/platform/social_protocol.h"

#include <nlohmann/json.hpp>

#include "client/net/oauth/url_query.h"

namespace wickspin::app {

namespace {
using game::SocialResult;
using nlohmann::json;

// The separator goes in only once out holds text, so {"email", "friends"} with ',' gives
// "email,friends" and an empty list gives "".
std::string Joined(const std::vector<std::string>& words, char separator) {
    std::string out;
    for (const auto& word : words) out += (out.empty() ? "" : std::string(1, separator)) + word;
    return out;
}

// The provider's own words for a refusal: {"error":{"message":...}} on the Graph, or the OAuth
// "error_description" / "error" members at the token endpoint.
std::string ProviderError(const json& answer) {
    // A body that failed to parse arrives as a discarded value, which is not an object, so it
    // yields no message and the caller falls back on its own wording.
    if (!answer.is_object()) return {};
    if (const auto it = answer.find("error"); it != answer.end()) {
        // An error object without a message is reported as its whole JSON text:
        // {"error":{"code":1}} gives {"code":1}.
        if (it->is_object()) return it->value("message", it->dump());
        if (it->is_string()) return answer.value("error_description", it->get<std::string>());
    }
    return {};
}
} // namespace

SocialResult SocialFailure(std::string error, game::SocialProblem problem) {
    SocialResult result;
    result.error = std::move(error);
    result.problem = problem;
    return result;
}

SocialResult SocialCancelled() {
    SocialResult result;
    result.cancelled = true;
    return result;
}

std::string SocialLoginProblem(const SocialSettings& settings) {
    if (settings.app_id.empty()) return "Facebook login is not set up: no application id in the settings";
    // Tokens, codes or the login page travel over each of these three addresses, so the first
    // unsuitable one stops the login before a window opens.
    for (const auto* url : {&settings.dialog_url, &settings.token_url, &settings.graph_url}) {
        if (!net::IsSafeForTokens(*url)) return "the social settings must use https (http only on this machine): " + *url;
    }
    return {};
}

std::string LoginPageUrl(const SocialSettings& settings, const std::string& redirect_uri, const std::string& state,
                         const std::vector<std::string>& permissions, const std::string& challenge) {
    net::QueryFields fields{{"client_id", settings.app_id},
                            {"redirect_uri", redirect_uri},
                            {"state", state},
                            {"response_type", "code"},
                            {"scope", Joined(permissions, ',')}};
    // Without a challenge both PKCE fields are left out together; a caller that passes none must
    // have the challenge added later if its code exchange sends a verifier.
    if (!challenge.empty()) {
        fields.emplace_back("code_challenge", challenge);
        fields.emplace_back("code_challenge_method", "S256");
    }
    return net::WithQuery(settings.dialog_url + "/dialog/oauth", fields);
}

// The order of the checks matters: the state is compared before anything else in the query is
// believed, so the error text of a foreign redirect is not shown. A query without a state reads as
// "" and fails against a non-empty expected one. A nullopt result guarantees a non-empty "code" in
// the query.
std::optional<SocialResult> LoginRefusal(const std::map<std::string, std::string>& query, const std::string& state) {
    const auto field = [&](const char* name) {
        const auto it = query.find(name);
        return it == query.end() ? std::string() : it->second;
    };
    // A redirect whose state is not ours was not asked for here: it may be forged.
    if (field("state") != state) return SocialFailure("the login came back with a state it did not ask for; it was not accepted");
    if (const auto error = field("error"); !error.empty()) {
        // The user declining on the provider's page counts as a cancel, with no error text, unlike
        // the other refusals.
        if (error == "access_denied") return SocialCancelled();
        const auto description = field("error_description");
        return SocialFailure("the login was refused: " + (description.empty() ? error : description));
    }
    if (field("code").empty()) return SocialFailure("the login came back without an authorization code");
    return std::nullopt;
}

// The redirect_uri must equal the one sent to the login page, since OAuth has the provider compare
// the two before it gives out a token.
std::vector<std::pair<std::string, std::string>> CodeExchangeForm(const SocialSettings& settings, const std::string& code,
                                                                  const std::string& redirect_uri, const std::string& verifier) {
    return {{"grant_type", "authorization_code"},
            {"client_id", settings.app_id},
            {"redirect_uri", redirect_uri},
            {"code_verifier", verifier},
            {"code", code}};
}

std::variant<std::string, SocialResult> AccessTokenOf(const ProviderAnswer& answer) {
    if (answer.network_error) return SocialFailure("the login could not reach the provider: " + answer.error_message);
    // With exceptions turned off, malformed JSON becomes a discarded value instead of a throw, and
    // ends below as a missing token.
    const auto body = json::parse(answer.body, nullptr, false);
    const auto token = body.is_object() ? body.value("access_token", json()) : json();
    // The token itself decides success, not the HTTP status. Without one, the provider's words are
    // preferred and the status stands in when there are none, as in "HTTP 502" for an HTML error
    // page.
    if (!token.is_string() || token.get<std::string>().empty()) {
        const auto why = ProviderError(body);
        return SocialFailure("the provider gave no access token: " +
                             (why.empty() ? "HTTP " + std::to_string(answer.status_code) : why));
    }
    return token.get<std::string>();
}

SocialResult GraphResult(const ProviderAnswer& answer) {
    if (answer.network_error) return SocialFailure("the Graph API did not answer: " + answer.error_message);
    SocialResult result;
    // The raw text is stored before any check, so a failed result still carries what the provider
    // sent.
    result.raw = answer.body;
    const auto body = json::parse(answer.body, nullptr, false);
    // The provider's message is looked for before the status, because it says more than a bare
    // code and counts as a failure even under a 200.
    if (auto error = ProviderError(body); !error.empty()) {
        result.error = std::move(error);
        return result;
    }
    if (answer.status_code < 200 || answer.status_code > 299) {
        result.error = "the Graph API answered HTTP " + std::to_string(answer.status_code);
        return result;
    }
    if (!body.is_object()) {
        result.error = "the Graph API's answer is not a JSON object";
        return result;
    }
    // Members become text: strings lose their quotes, booleans turn into "true" or "false", and
    // the rest keeps its JSON form, so 42 gives "42", null gives "null" and a nested list stays
    // readable as JSON.
    for (const auto& [key, value] : body.items()) {
        if (value.is_string()) {
            result.members[key] = value.get<std::string>();
        } else if (value.is_boolean()) {
            result.members[key] = value.get<bool>() ? "true" : "false";
        } else {
            result.members[key] = value.dump();
        }
    }
    return result;
}

// Entries with a status other than "granted", such as a declined one, are skipped; text that is
// not a JSON object gives an empty list.
std::vector<std::string> GrantedPermissions(const std::string& text) {
    std::vector<std::string> permissions;
    const auto body = json::parse(text, nullptr, false);
    if (!body.is_object()) return permissions;
    for (const auto& entry : body.value("data", json::array())) {
        if (entry.is_object() && entry.value("status", "") == "granted") permissions.push_back(entry.value("permission", ""));
    }
    return permissions;
}

} // namespace wickspin::app
