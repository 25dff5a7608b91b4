/*
 * Logs a player in through the browser, calls the Graph API with the resulting token, and opens
 * share and request dialogs. A login runs as a chain: LogIn opens a page, its redirect hands a
 * code to ExchangeCode, the token goes to ReadIdentity, and token_ is set only once the user id
 * and permissions are read. Pump() drives the chain by polling the listeners and the HTTP client,
 * and runs the calls queued with Later(). Browser flows wait in flows_, whose first entry pauses
 * the game and whose last removal resumes it.
 */
#include "client/platform/oauth_social_client.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "client/net/oauth/pkce.h"
#include "client/net/oauth/url_query.h"

namespace wickspin::app {

namespace {
using game::SocialResult;
using nlohmann::json;

SocialResult Failure(std::string error) {
    SocialResult result;
    result.error = std::move(error);
    return result;
}

SocialResult Cancelled() {
    SocialResult result;
    result.cancelled = true;
    return result;
}

std::string Joined(const std::vector<std::string>& words, char separator) {
    std::string out;
    for (const auto& word : words) out += (out.empty() ? "" : std::string(1, separator)) + word;
    return out;
}

// The provider's own words for a refusal: {"error":{"message":...}} on the Graph, or the OAuth
// "error_description" / "error" members at the token endpoint.
std::string ProviderError(const json& answer) {
    // A body that did not parse is not an object either, so it yields an empty string, which
    // callers take as no reason given.
    if (!answer.is_object()) return {};
    if (const auto it = answer.find("error"); it != answer.end()) {
        if (it->is_object()) return it->value("message", it->dump());
        // {"error":"invalid_grant","error_description":"Code expired"} gives "Code expired";
        // without the description it gives "invalid_grant".
        if (it->is_string()) return answer.value("error_description", it->get<std::string>());
    }
    return {};
}
} // namespace

SocialResult GraphResult(const net::HttpResult& answer) {
    if (answer.network_error) return Failure("the Graph API did not answer: " + answer.error_message);
    SocialResult result;
    result.raw = answer.body;
    const auto body = json::parse(answer.body, nullptr, false);
    // The provider's message is looked for before the status is judged, so a 400 with an error
    // body reports that message rather than just the number.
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
    for (const auto& [key, value] : body.items()) {
        if (value.is_string()) {
            result.members[key] = value.get<std::string>();
        } else if (value.is_boolean()) {
            result.members[key] = value.get<bool>() ? "true" : "false";
        } else {
            // Numbers, null, arrays and objects become their JSON text: 42 gives "42", null gives
            // "null", and a nested list stays text that a reader must parse again.
            result.members[key] = value.dump();
        }
    }
    return result;
}

OAuthSocialClient::OAuthSocialClient(SocialSettings settings, Browser& browser, engine::Log& log)
    : settings_(std::move(settings)), browser_(browser), log_(log) {}

OAuthSocialClient::~OAuthSocialClient() {
    for (auto& flow : flows_) flow.redirect->Close();
    flows_.clear();
}

void OAuthSocialClient::Initialise(std::function<void()> on_ready, std::function<void(bool)> on_hide) {
    on_hide_ = std::move(on_hide);
    if (on_ready) Later(std::move(on_ready));
}

void OAuthSocialClient::Pump() {
    // poll() leaves the context stopped once it runs out of work, and a stopped context runs no
    // handlers until it is restarted.
    io_.restart();
    io_.poll();
    // Comes after the listeners are polled, so a page that has just come back has already left
    // flows_ and is not ended as failed.
    EndFailedFlows();
    http_.poll();
    // The queue is taken out first because a call may queue another with Later(): that one waits
    // for the next Pump() and does not disturb this loop.
    auto due = std::move(later_);
    later_.clear();
    for (auto& call : due) call();
}

// The page function is called before this returns, so it may refer to the caller's locals; back
// and failed run later, from Pump(), and must own what they use.
void OAuthSocialClient::StartBrowserFlow(const std::function<std::string(const std::string&)>& page,
                                         std::function<void(std::optional<Query>)> back,
                                         std::function<void(std::string)> failed) {
    // The listener's own address, known once it is open, tells the handler which flow ended.
    auto which = std::make_shared<const net::LoopbackRedirect*>(nullptr);
    std::shared_ptr<net::LoopbackRedirect> flow;
    try {
        flow = net::LoopbackRedirect::Open(io_, settings_.browser_timeout,
                                           [this, which, back = std::move(back)](std::optional<Query> query) {
                                               // The flow leaves the list before back runs, so back
                                               // sees it ended and, if it was the last one, the
                                               // game already resumed.
                                               EndBrowserFlow(*which);
                                               back(std::move(query));
                                           });
    } catch (const std::exception& failure) {
        Later([failed, error = std::string("no loopback port for the browser to come back to: ") + failure.what()] {
            failed(error);
        });
        return;
    }
    *which = flow.get();
    auto url = page(flow->redirect_uri());
    if (!browser_.Open(url)) {
        flow->Close();
        Later([failed] { failed("the browser could not be started"); });
        return;
    }
    // Listed only once the browser has started, so the failures above neither pause the game nor
    // need a resume. The URL is kept to match it against the browser's failed pages.
    flows_.push_back({std::move(flow), std::move(url), std::move(failed)});
    // The provider's pages now cover the game: it stands still until the browser comes back.
    if (flows_.size() == 1 && on_hide_) on_hide_(false);
}

void OAuthSocialClient::EndBrowserFlow(const net::LoopbackRedirect* flow) {
    const auto before = flows_.size();
    std::erase_if(flows_, [flow](const OpenFlow& open) { return open.redirect.get() == flow; });
    // With two flows open, ending the first (before = 2) leaves one and the game stays paused;
    // ending the second (before = 1) empties the list and resumes it. A call when the list was
    // already empty reports nothing.
    if (before > 0 && flows_.empty() && on_hide_) on_hide_(true);
}

// A page the browser never showed will not come back: its flow ends now, not at the timeout, so
// the game does not stand still for nothing.
void OAuthSocialClient::EndFailedFlows() {
    for (const auto& url : browser_.FailedPages()) {
        const auto open = std::find_if(flows_.begin(), flows_.end(), [&url](const OpenFlow& flow) { return flow.page == url; });
        if (open == flows_.end()) continue; // it came back all the same
        // Copies, because EndBrowserFlow erases the entry that open points at; they keep the
        // listener and the callback alive until both have been used.
        const auto redirect = open->redirect;
        const auto failed = open->failed;
        redirect->Close();
        EndBrowserFlow(redirect.get());
        failed("the browser could not show the page");
    }
}

void OAuthSocialClient::LogIn(const std::vector<std::string>& permissions, game::SocialCallback done) {
    // Settings that cannot work are reported through Later(), so done does not run inside LogIn
    // itself.
    if (settings_.app_id.empty()) {
        Later([done] { done(Failure("Facebook login is not set up: no application id in the settings")); });
        return;
    }
    // One unfit address stops the login before a page opens, rather than halfway through with a
    // code already issued.
    for (const auto* url : {&settings_.dialog_url, &settings_.token_url, &settings_.graph_url}) {
        if (!net::IsSafeForTokens(*url)) {
            Later(
                [done, url = *url] { done(Failure("the social settings must use https (http only on this machine): " + url)); });
            return;
        }
    }
    // The page carries only the challenge; the verifier stays here until ExchangeCode sends it,
    // which ties the code to this login.
    const auto pkce = net::MakePkce();
    const auto state = net::RandomState();
    // Shared because the address is known only when the listener opens, while back needs it later:
    // the token request must repeat the redirect_uri of the login page exactly.
    auto redirect_uri = std::make_shared<std::string>();
    const auto page = [&](const std::string& uri) {
        *redirect_uri = uri;
        return net::WithQuery(settings_.dialog_url + "/dialog/oauth", {{"client_id", settings_.app_id},
                                                                       {"redirect_uri", uri},
                                                                       {"state", state},
                                                                       {"response_type", "code"},
                                                                       {"scope", Joined(permissions, ',')},
                                                                       {"code_challenge", pkce.challenge},
                                                                       {"code_challenge_method", "S256"}});
    };
    const auto back = [this, done, state, verifier = pkce.verifier, redirect_uri](std::optional<Query> query) {
        if (!query) {
            done(Cancelled()); // the page was left open: the player went away from it
            return;
        }
        const auto field = [&](const char* name) {
            const auto it = query->find(name);
            return it == query->end() ? std::string() : it->second;
        };
        // A redirect whose state is not ours was not asked for here: it may be forged.
        if (field("state") != state) {
            done(Failure("the login came back with a state it did not ask for; it was not accepted"));
            return;
        }
        if (const auto error = field("error"); !error.empty()) {
            // The player said no on the provider's page, which counts as a cancel, not an error.
            if (error == "access_denied") {
                done(Cancelled());
            } else {
                const auto description = field("error_description");
                done(Failure("the login was refused: " + (description.empty() ? error : description)));
            }
            return;
        }
        const auto code = field("code");
        if (code.empty()) {
            done(Failure("the login came back without an authorization code"));
            return;
        }
        ExchangeCode(code, *redirect_uri, verifier, done);
    };
    StartBrowserFlow(page, back, [done](const std::string& error) { done(Failure(error)); });
}

void OAuthSocialClient::ExchangeCode(const std::string& code, const std::string& redirect_uri, const std::string& verifier,
                                     game::SocialCallback done) {
    net::FormFields form{{"grant_type", "authorization_code"},
                         {"client_id", settings_.app_id},
                         {"redirect_uri", redirect_uri},
                         {"code_verifier", verifier},
                         {"code", code}};
    http_.post_form(settings_.token_url, std::move(form), [this, done](const net::HttpResult& answer) {
        if (answer.network_error) {
            done(Failure("the login could not reach the provider: " + answer.error_message));
            return;
        }
        const auto body = json::parse(answer.body, nullptr, false);
        // Read as plain JSON first, so a token of another type or a body that is not an object
        // fails the check below rather than throwing.
        const auto token = body.is_object() ? body.value("access_token", json()) : json();
        if (!token.is_string() || token.get<std::string>().empty()) {
            const auto why = ProviderError(body);
            done(Failure("the provider gave no access token: " +
                         (why.empty() ? "HTTP " + std::to_string(answer.status_code) : why)));
            return;
        }
        ReadIdentity(token.get<std::string>(), done);
    });
}

// The token's user id and granted permissions, as the Graph API tells them to the token itself.
void OAuthSocialClient::ReadIdentity(std::string access_token, game::SocialCallback done) {
    const std::string& base = settings_.graph_url;
    http_.get(
        base + "/me?fields=id",
        [this, done, access_token, base](const net::HttpResult& me) {
            auto identity = GraphResult(me);
            if (!identity.error.empty() || identity.members["id"].empty()) {
                done(Failure("the provider did not say who logged in: " + identity.error));
                return;
            }
            const std::string user_id = identity.members["id"];
            http_.get(
                base + "/me/permissions",
                [this, done, access_token, user_id](const net::HttpResult& answer) {
                    auto granted = GraphResult(answer);
                    if (!granted.error.empty()) {
                        done(Failure("the provider did not list the permissions: " + granted.error));
                        return;
                    }
                    std::vector<std::string> permissions;
                    // GraphResult holds the nested data list only as text, so the body is parsed
                    // again; having passed without error it is known to be an object, which
                    // value() needs.
                    const auto body = json::parse(answer.body, nullptr, false);
                    for (const auto& entry : body.value("data", json::array())) {
                        // Entries with another status are dropped: email granted and user_friends
                        // declined leaves only "email".
                        if (entry.is_object() && entry.value("status", "") == "granted")
                            permissions.push_back(entry.value("permission", ""));
                    }
                    // Set only here, after both answers, so a login that fails on the way leaves
                    // the previous token_ as it was.
                    token_ = game::SocialToken{user_id, std::move(permissions), access_token};
                    SocialResult result;
                    result.members["user_id"] = user_id;
                    done(result);
                },
                access_token);
        },
        access_token);
}

void OAuthSocialClient::GraphGet(const std::string& path, game::SocialCallback done) {
    if (!IsLoggedIn()) {
        Later([done] { done(Failure("not logged in to Facebook")); });
        return;
    }
    http_.get(
        settings_.graph_url + path, [done](const net::HttpResult& answer) { done(GraphResult(answer)); }, token_.token);
}

// The caller gets no result: refusals and failures go only to the log, under the name given in
// what.
void OAuthSocialClient::Dialog(const std::string& path, net::QueryFields fields, const char* what) {
    if (settings_.app_id.empty()) {
        log_.Error(std::string("the ") + what + " dialog is not set up: no application id in the settings");
        return;
    }
    fields.insert(fields.begin(), {"app_id", settings_.app_id});
    const auto page = [&](const std::string& uri) {
        auto all = fields;
        all.emplace_back("redirect_uri", uri);
        return net::WithQuery(settings_.dialog_url + path, all);
    };
    StartBrowserFlow(
        page,
        [this, what = std::string(what)](std::optional<Query> query) {
            // No query means the page was left open past the timeout, which is not logged.
            if (!query) return;
            if (const auto it = query->find("error_message"); it != query->end())
                log_.Info("the " + what + " dialog closed: " + it->second);
        },
        [this, what = std::string(what)](const std::string& error) {
            log_.Error("the " + what + " dialog could not open: " + error);
        });
}

void OAuthSocialClient::ShareLink(const game::SocialShare& share) {
    Dialog("/dialog/feed",
           {{"display", "page"},
            {"link", share.contentUrl},
            {"name", share.title},
            {"description", share.description},
            {"picture", share.pictureUrl}},
           "share");
}

// Opens as a flow of its own, so it can wait beside a login or a share dialog; the game resumes
// when the last of them ends.
void OAuthSocialClient::SendGameRequest(const game::SocialGameRequest& request) {
    Dialog("/dialog/apprequests",
           {{"display", "page"}, {"message", request.message}, {"data", request.data}, {"title", request.title}}, "game request");
}

} // namespace wickspin::app
