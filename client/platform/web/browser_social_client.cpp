/*
 * Carries out the social login, Graph reads and dialogs from inside a web page. OpenWindow files a
 * continuation under a flow id, wickspin_social_back hands the window's query to CameBack, and the
 * continuation then waits in later_ for Pump. A login goes on from there through BrowserHttp: code
 * exchange, user id, permissions, and only then the stored token. BrowserHttp must therefore be
 * pumped as well as this object, and both must outlive the requests under way, since the callbacks
 * capture this.
 */
#include "client/platform/web/browser_social_client.h"

#include <cstdlib>
#include <memory>
#include <random>
#include <variant>

#include <emscripten/emscripten.h>

#include "client/net/oauth/url_query.h"
#include "client/platform/web/page_platform.h"

namespace wickspin::app {

namespace {

using game::SocialResult;
BrowserSocialClient* attached = nullptr;

// An unguessable text for a login's state and its PKCE verifier: 32 bytes from the browser's
// crypto (std::random_device is crypto.getRandomValues in the page), in base64url.
std::string RandomText() {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::random_device device;
    std::string text;
    // Each character carries 6 bits, so 43 of them give 258 bits, and 43 is also the shortest
    // verifier PKCE accepts. 64 divides the device's 32-bit range evenly, so no character is
    // favoured.
    for (int i = 0; i < 43; ++i) text.push_back(alphabet[device() % 64]);
    return text;
}

// The bridge returns a malloc'ed string that the caller owns; the unique_ptr frees it after the
// copy, and a null pointer becomes an empty address.
std::string ReturnUrl() {
    const std::unique_ptr<char, decltype(&std::free)> url(wickspin_return_url(), &std::free);
    return url ? url.get() : "";
}

// The browser gives no reason for a failed fetch here, so a fixed text fills the error message
// that the protocol functions append to theirs.
ProviderAnswer AnswerOf(const game::WebAnswer& answer) {
    return {answer.isNetworkError, answer.isNetworkError ? "the browser could not fetch it" : "", answer.responseCode,
            answer.text};
}

} // namespace

BrowserSocialClient::BrowserSocialClient(SocialSettings settings, BrowserHttp& http, engine::Log& log)
    : settings_(std::move(settings)), http_(http), log_(log) {
    attached = this;
}

BrowserSocialClient::~BrowserSocialClient() {
    // Leaves the pointer alone when a newer client has already replaced this one.
    if (attached == this) attached = nullptr;
}

void BrowserSocialClient::Initialise(std::function<void()> on_ready, std::function<void(bool)> on_hide) {
    on_hide_ = std::move(on_hide);
    // Readiness is reported from the next Pump, not from inside this call, so the caller can
    // finish its own setup first.
    if (on_ready) Later(std::move(on_ready));
}

void BrowserSocialClient::Pump() {
    // Calls queued by the callbacks themselves land in the emptied queue and run at the next Pump,
    // which keeps this loop finite and its iterators valid.
    auto due = std::move(later_);
    later_.clear();
    for (auto& call : due) call();
}

void BrowserSocialClient::OpenWindow(const std::string& page, const std::string& verifier, Back back,
                                     const std::function<void(std::string)>& failed) {
    const int id = next_flow_++;
    const auto timeout_ms = static_cast<double>(settings_.browser_timeout.count());
    if (!wickspin_social_open(id, page.c_str(), verifier.c_str(), timeout_ms)) {
        // The failure is queued too, so a caller does not get its callback before its own call has
        // returned. No flow has been filed at this point, and the game is not paused.
        Later([failed] { failed("the browser did not open the login window (a blocked pop-up?)"); });
        return;
    }
    flows_.emplace(id, std::move(back));
    // The provider's window now covers the game: it stands still until the window comes back.
    if (flows_.size() == 1 && on_hide_) on_hide_(false);
}

void BrowserSocialClient::CameBack(int id, std::optional<std::string> query) {
    const auto it = flows_.find(id);
    // A flow is answered once: the entry is erased below, so a late or repeated report for the
    // same id is ignored.
    if (it == flows_.end()) return;
    auto back = std::move(it->second);
    flows_.erase(it);
    // Whether this was the last window is settled now, after the erase. With two windows open, the
    // first to return gives false and the game stays paused, the second gives true.
    Later([this, back = std::move(back), query = std::move(query), shown = flows_.empty()] {
        // The game is resumed before the continuation runs, so the login's or dialog's handler
        // already finds it awake.
        if (shown && on_hide_) on_hide_(true);
        if (!query) return back(std::nullopt);
        back(net::ParseQuery(*query));
    });
}

void BrowserSocialClient::LogIn(const std::vector<std::string>& permissions, game::SocialCallback done) {
    if (const auto problem = SocialLoginProblem(settings_); !problem.empty()) {
        Later([done, problem] { done(SocialFailure(problem, game::SocialProblem::NotSetUp)); });
        return;
    }
    // State and verifier are drawn separately because the state is visible in the addresses, while
    // the verifier must stay unknown until the code exchange.
    const auto state = RandomText();
    const auto verifier = RandomText();
    const auto redirect_uri = ReturnUrl();
    // The page adds the challenge of the verifier (SHA-256 is the browser's crypto).
    const auto page = LoginPageUrl(settings_, redirect_uri, state, permissions, {});
    // The lambda keeps copies of the state, verifier and redirect address, since the exchange must
    // use exactly the values this login began with.
    OpenWindow(
        page, verifier,
        [this, done, state, verifier, redirect_uri](std::optional<std::map<std::string, std::string>> query) {
            if (!query) return done(SocialCancelled()); // the window was closed, or left open too long
            if (auto refusal = LoginRefusal(*query, state)) return done(*refusal);
            // The at() cannot throw here: LoginRefusal returns nothing only when the query holds a
            // non-empty code.
            const auto form = CodeExchangeForm(settings_, query->at("code"), redirect_uri, verifier);
            http_.PostForm(settings_.token_url, net::EncodeQuery(net::QueryFields(form.begin(), form.end())), {},
                           [this, done](const game::WebAnswer& answer) {
                               auto token = AccessTokenOf(AnswerOf(answer));
                               if (const auto* failure = std::get_if<SocialResult>(&token)) return done(*failure);
                               ReadIdentity(std::get<std::string>(token), done);
                           });
        },
        [done](const std::string& error) { done(SocialFailure(error, game::SocialProblem::NoBrowser)); });
}

// The token's user id and granted permissions, as the Graph API tells them to the token itself.
void BrowserSocialClient::ReadIdentity(std::string access_token, game::SocialCallback done) {
    http_.Get(settings_.graph_url + "/me?fields=id", access_token, [this, done, access_token](const game::WebAnswer& me) {
        auto identity = GraphResult(AnswerOf(me));
        // An answer without an error but lacking an id is a failure as well, because the stored
        // token needs an owner.
        if (!identity.error.empty() || identity.members["id"].empty())
            return done(SocialFailure("the provider did not say who logged in: " + identity.error));
        const std::string user_id = identity.members["id"];
        http_.Get(settings_.graph_url + "/me/permissions", access_token,
                  [this, done, access_token, user_id](const game::WebAnswer& answer) {
                      auto granted = GraphResult(AnswerOf(answer));
                      if (!granted.error.empty())
                          return done(SocialFailure("the provider did not list the permissions: " + granted.error));
                      // The permissions are read from the raw text again, since GraphResult has
                      // flattened the data list into a string.
                      token_ = game::SocialToken{user_id, GrantedPermissions(answer.text), access_token};
                      SocialResult result;
                      result.members["user_id"] = user_id;
                      done(result);
                  });
    });
}

// The path is appended to the base as it stands, so it must bring its own leading slash. Without a
// login the refusal arrives through Pump and no request is sent.
void BrowserSocialClient::GraphGet(const std::string& path, game::SocialCallback done) {
    if (!IsLoggedIn()) {
        Later([done] { done(SocialFailure("not logged in to Facebook")); });
        return;
    }
    http_.Get(settings_.graph_url + path, token_.token,
              [done](const game::WebAnswer& answer) { done(GraphResult(AnswerOf(answer))); });
}

// Share and request windows report nothing to the game; their outcome goes to the log alone. The
// fields get the application id in front and the return address at the end, and the empty verifier
// marks a window without PKCE.
void BrowserSocialClient::Dialog(const std::string& path, std::vector<std::pair<std::string, std::string>> fields,
                                 const char* what) {
    if (settings_.app_id.empty()) {
        log_.Error(std::string("the ") + what + " dialog is not set up: no application id in the settings");
        return;
    }
    fields.insert(fields.begin(), {"app_id", settings_.app_id});
    fields.emplace_back("redirect_uri", ReturnUrl());
    OpenWindow(
        net::WithQuery(settings_.dialog_url + path, fields), {},
        [this, what = std::string(what)](std::optional<std::map<std::string, std::string>> query) {
            // A window closed without an answer is an ordinary end and is not logged.
            if (!query) return;
            if (const auto it = query->find("error_message"); it != query->end())
                log_.Info("the " + what + " dialog closed: " + it->second);
        },
        [this, what = std::string(what)](const std::string& error) {
            log_.Error("the " + what + " dialog could not open: " + error);
        });
}

void BrowserSocialClient::ShareLink(const game::SocialShare& share) {
    Dialog("/dialog/feed",
           {{"display", "popup"},
            {"link", share.contentUrl},
            {"name", share.title},
            {"description", share.description},
            {"picture", share.pictureUrl}},
           "share");
}

void BrowserSocialClient::SendGameRequest(const game::SocialGameRequest& request) {
    Dialog("/dialog/apprequests",
           {{"display", "popup"}, {"message", request.message}, {"data", request.data}, {"title", request.title}},
           "game request");
}

} // namespace wickspin::app

// What platform_bridge.js calls when a window of the social network comes back (query null: it
// closed or timed out without an answer).
extern "C" EMSCRIPTEN_KEEPALIVE void wickspin_social_back(int id, const char* query) {
    if (!wickspin::app::attached) return;
    wickspin::app::attached->CameBack(id, query ? std::optional<std::string>(query) : std::nullopt);
}
