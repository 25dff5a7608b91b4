#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace wickspin::idp {

// One HTTP exchange as the provider sees it.
struct Request {
    std::string method;
    std::string target; // path and query
    std::string content_type;
    std::string authorization;
    std::string body;
};

struct Response {
    unsigned status = 200;
    std::string content_type = "application/json";
    std::string body;
    std::string location; // set for a redirect
};

struct TestUser {
    std::string id;
    std::string first_name;
    std::string last_name;
    std::vector<std::string> friends; // ids
};

// The stand-in for the social network's public protocol, for tests and the local demo: OAuth 2.0
// authorization codes with PKCE for loopback redirect URIs, the token endpoint, the Graph paths
// /me, /me/permissions and /me/friends, token inspection with /debug_token and an application's
// token, and the share and game request dialogs. It holds a few test users ("Anna" first) and
// records what the dialogs sent and which friends lists were read, for tests to look at under
// /_stand-in/. Everything lives in memory. Safe to call from several threads.
class StandInProvider {
public:
    // `apps`: application id to application secret.
    explicit StandInProvider(std::map<std::string, std::string> apps);
    Response Handle(const Request& request);

    static const std::vector<TestUser>& Users();

private:
    struct Grant {
        std::string app_id, user_id, redirect_uri, challenge;
        std::vector<std::string> scopes;
        std::int64_t expires_at = 0;
    };
    struct Token {
        std::string app_id, user_id;
        std::vector<std::string> scopes;
        std::int64_t issued_at = 0, expires_at = 0;
    };
    using Fields = std::map<std::string, std::string>;

    Response AuthorizationPage(const Fields& query);
    Response Consent(const Fields& form);
    Response ExchangeCode(const Fields& fields);
    Response Graph(const std::string& path, const Fields& query, const Request& request);
    Response DebugToken(const Fields& query);
    Response DialogPage(const std::string& kind, const Fields& query);
    Response DialogSubmit(const std::string& kind, const std::vector<std::pair<std::string, std::string>>& form);
    Response MintToken(const Fields& form);
    // Why an authorization or dialog request cannot go on, or empty.
    std::string RefuseClient(const std::string& app_id, const std::string& redirect_uri) const;
    std::string IssueToken(const std::string& app_id, const std::string& user_id, std::vector<std::string> scopes,
                           std::int64_t lifetime_s);
    const Token* ValidToken(const std::string& token) const;
    void Record(nlohmann::json entry);

    std::mutex mutex_;
    std::map<std::string, std::string> apps_;
    std::map<std::string, Grant> codes_;
    std::map<std::string, Token> tokens_;
    nlohmann::json records_ = nlohmann::json::array();
};

// The application every stand-in knows, so that a client and a backend pointed at one with no
// further settings work together. Its secret guards nothing real: it is valid only here.
inline constexpr const char* kDemoAppId = "wickspin-local";
inline constexpr const char* kDemoAppSecret = "stand-in-demo-application";

} // namespace wickspin::idp
