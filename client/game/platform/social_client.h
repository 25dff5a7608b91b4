#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace wickspin::game {

// Why a call to the social network could not even start, so the player can be told.
enum class SocialProblem {
    Other,    // it started and failed on the way (refused, unreachable, a bad answer)
    NotSetUp, // this device has no application of the network set up (or an unsafe address)
    NoBrowser // no browser could be started, or it could not show the provider's page
};

// What one call to the social network ended with. `error` is empty on success; `members` are the
// answer's top-level members (values as their JSON text, strings unquoted), `raw` the answer's text.
struct SocialResult {
    std::string error;
    bool cancelled = false; // the player closed or refused the provider's page
    std::map<std::string, std::string> members;
    std::string raw;
    SocialProblem problem = SocialProblem::Other; // with `error`: why
};

// The access token of the current login: the provider's user id it was issued for, the
// permissions the player granted, and the token itself for the backend to verify.
struct SocialToken {
    std::string userId;
    std::vector<std::string> permissions;
    std::string token;
};

// A link post: the page it points to, a title, a description and a picture.
struct SocialShare {
    std::string contentUrl;
    std::string title;
    std::string description;
    std::string pictureUrl;
};

// An invitation to play, sent to friends the player picks on the provider's page.
struct SocialGameRequest {
    std::string message;
    std::string data;
    std::string title;
};

using SocialCallback = std::function<void(const SocialResult&)>;

// The game's seam to the social network. Every callback arrives on the main thread during a frame.
// While the provider's own pages cover the game, `on_hide` is called with false, and with true once
// the game shows again.
class SocialClient {
public:
    virtual ~SocialClient() = default;
    // Prepares the client; `on_ready` follows once it can tell whether a login is current.
    virtual void Initialise(std::function<void()> on_ready, std::function<void(bool isGameShown)> on_hide) = 0;
    [[nodiscard]] virtual bool IsLoggedIn() const = 0;
    // Asks the player to log in and grant `permissions`; `done` gets the outcome.
    virtual void LogIn(const std::vector<std::string>& permissions, SocialCallback done) = 0;
    virtual void LogOut() = 0;
    // A GET of the provider's Graph API by path (with its query), as the current login.
    virtual void GraphGet(const std::string& path, SocialCallback done) = 0;
    // The current login's token; empty fields when no login is current.
    [[nodiscard]] virtual SocialToken CurrentToken() const = 0;
    virtual void ShareLink(const SocialShare& share) = 0;
    virtual void SendGameRequest(const SocialGameRequest& request) = 0;
};

} // namespace wickspin::game
