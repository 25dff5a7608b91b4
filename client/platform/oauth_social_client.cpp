/*
 * Logs the player in with the provider through the browser, then makes Graph requests and opens
 * dialogs with the same settings. A login opens a loopback listener, shows a page that redirects
 * to it, exchanges the returned code for an access token, and reads the user id and permissions
 * before the token is kept. Dialogs share the browser part but only log how they ended. Everything
 * moves forward in Pump(), which has to be called regularly: it runs the listeners, ends flows
 * whose page failed, delivers HTTP answers and makes the postponed calls.
 */
#include "client/platform/oauth_social_client.h"

#include <algorithm>
#include <variant>

#include "client/net/oauth/pkce.h"
#include "client/net/oauth/url_query.h"

namespace wickspin::app {

using game::SocialResult;

ProviderAnswer ProviderAnswerOf(const net::HttpResult& answer) {
    return {answer.network_error, answer.error_message, answer.status_code, answer.body};
}

OAuthSocialClient::OAuthSocialClient(SocialSettings settings, Browser& browser, engine::Log& log)
    : settings_(std::move(settings)), browser_(browser), log_(log) {}

OAuthSocialClient::~OAuthSocialClient() {
    // Done in the destructor's body, while `io_` and the members that the handlers use still
    // exist.
    for (auto& flow : flows_) flow.redirect->Close();
    flows_.clear();
}

void OAuthSocialClient::Initialise(std::function<void()> on_ready, std::function<void(bool)> on_hide) {
    on_hide_ = std::move(on_hide);
    if (on_ready) Later(std::move(on_ready));
}

void OAuthSocialClient::Pump() {
    // An io_context that has run out of work counts as stopped, and poll() would then do nothing
    // until it is restarted.
    io_.restart();
    io_.poll();
    // Comes after the listeners have been polled, so a flow whose redirect has just arrived is
    // already off the list and is not also ended as failed.
    EndFailedFlows();
    http_.poll();
    // Taken out before the calls are made, so a callback that postpones another call does not
    // change the list being walked; the new one waits for the next Pump().
    auto due = std::move(later_);
    later_.clear();
    for (auto& call : due) call();
}

// Opens the listener before the browser, because the page's URL has to contain the listener's
// address. `back` gets the redirect's query, or nullopt when none came; `failed` is for a flow
// whose page could not be shown.
void OAuthSocialClient::StartBrowserFlow(const std::function<std::string(const std::string&)>& page,
                                         std::function<void(std::optional<Query>)> back, game::SocialCallback failed) {
    // The listener's own address, known once it is open, tells the handler which flow ended.
    auto which = std::make_shared<const net::LoopbackRedirect*>(nullptr);
    // The handler has to be passed to Open() before the flow's address exists, so it holds the
    // shared `which`, filled in afterwards.
    std::shared_ptr<net::LoopbackRedirect> flow;
    try {
        flow = net::LoopbackRedirect::Open(io_, settings_.browser_timeout,
                                           [this, which, back = std::move(back)](std::optional<Query> query) {
                                               // Taken off the list first, so the game is told to
                                               // go on before `back` handles the answer, and a flow
                                               // that `back` starts counts as a new one.
                                               EndBrowserFlow(*which);
                                               back(std::move(query));
                                           });
    } catch (const std::exception& failure) {
        // The message is copied into a string because the exception is gone by the time the call
        // is made.
        Later([failed, error = std::string("no loopback port for the browser to come back to: ") + failure.what()] {
            failed(SocialFailure(error));
        });
        return;
    }
    *which = flow.get();
    auto url = page(flow->redirect_uri());
    if (!browser_.Open(url)) {
        flow->Close();
        Later([failed] { failed(SocialFailure("the browser could not be started", game::SocialProblem::NoBrowser)); });
        return;
    }
    // Listed only once the browser has started. The URL is kept because FailedPages() names a
    // failed page by it.
    flows_.push_back({std::move(flow), std::move(url), std::move(failed)});
    // The provider's pages now cover the game: it stands still until the browser comes back.
    if (flows_.size() == 1 && on_hide_) on_hide_(false);
}

// The pointer is only compared, never followed. With two flows open, the end of the first leaves
// the game standing still and the end of the second resumes it; a call that finds the list already
// empty reports nothing.
void OAuthSocialClient::EndBrowserFlow(const net::LoopbackRedirect* flow) {
    const auto before = flows_.size();
    std::erase_if(flows_, [flow](const OpenFlow& open) { return open.redirect.get() == flow; });
    if (before > 0 && flows_.empty() && on_hide_) on_hide_(true);
}

// A page the browser never showed will not come back: its flow ends now, not at the timeout, so
// the game does not stand still for nothing.
void OAuthSocialClient::EndFailedFlows() {
    for (const auto& url : browser_.FailedPages()) {
        const auto open = std::find_if(flows_.begin(), flows_.end(), [&url](const OpenFlow& flow) { return flow.page == url; });
        if (open == flows_.end()) continue; // it came back all the same
        // Both are copied because EndBrowserFlow() erases the entry that `open` points to.
        const auto redirect = open->redirect;
        const auto failed = open->failed;
        redirect->Close();
        EndBrowserFlow(redirect.get());
        failed(SocialFailure("the browser could not show the page", game::SocialProblem::NoBrowser));
    }
}

void OAuthSocialClient::LogIn(const std::vector<std::string>& permissions, game::SocialCallback done) {
    if (const auto problem = SocialLoginProblem(settings_); !problem.empty()) {
        Later([done, problem] { done(SocialFailure(problem, game::SocialProblem::NotSetUp)); });
        return;
    }
    // Made anew for each login. The page's URL carries only the challenge; the verifier stays here
    // until the code is exchanged.
    const auto pkce = net::MakePkce();
    const auto state = net::RandomState();
    // Written when the page's URL is built and read again in `back`: OAuth wants the token request
    // to repeat the redirect address the login page was given.
    auto redirect_uri = std::make_shared<std::string>();
    // May capture by reference, since StartBrowserFlow() calls it before returning. `back` runs
    // after LogIn() has returned and so holds copies.
    const auto page = [&](const std::string& uri) {
        *redirect_uri = uri;
        return LoginPageUrl(settings_, uri, state, permissions, pkce.challenge);
    };
    const auto back = [this, done, state, verifier = pkce.verifier, redirect_uri](std::optional<Query> query) {
        if (!query) {
            done(SocialCancelled()); // the page was left open: the player went away from it
            return;
        }
        // The code is exchanged only if this check of the answer against the login's own state
        // finds nothing to refuse.
        if (auto refusal = LoginRefusal(*query, state)) {
            done(*refusal);
            return;
        }
        ExchangeCode(query->at("code"), *redirect_uri, verifier, done);
    };
    StartBrowserFlow(page, back, done);
}

void OAuthSocialClient::ExchangeCode(const std::string& code, const std::string& redirect_uri, const std::string& verifier,
                                     game::SocialCallback done) {
    auto form = CodeExchangeForm(settings_, code, redirect_uri, verifier);
    http_.post_form(settings_.token_url, net::FormFields(form.begin(), form.end()), [this, done](const net::HttpResult& answer) {
        // Holds either the token or a ready-made failure, which is passed on as it is.
        auto token = AccessTokenOf(ProviderAnswerOf(answer));
        if (const auto* failure = std::get_if<SocialResult>(&token)) {
            done(*failure);
            return;
        }
        ReadIdentity(std::get<std::string>(token), done);
    });
}

// The token's user id and granted permissions, as the Graph API tells them to the token itself.
void OAuthSocialClient::ReadIdentity(std::string access_token, game::SocialCallback done) {
    const std::string& base = settings_.graph_url;
    // The two requests run one after the other, each started from the previous answer. The
    // handlers hold their own copies of the token and the base URL, as this call has long returned
    // by then.
    http_.get(
        base + "/me?fields=id",
        [this, done, access_token, base](const net::HttpResult& me) {
            auto identity = GraphResult(ProviderAnswerOf(me));
            // An answer without an id is a failure too, even if it carries no error.
            if (!identity.error.empty() || identity.members["id"].empty()) {
                done(SocialFailure("the provider did not say who logged in: " + identity.error));
                return;
            }
            const std::string user_id = identity.members["id"];
            http_.get(
                base + "/me/permissions",
                [this, done, access_token, user_id](const net::HttpResult& answer) {
                    auto granted = GraphResult(ProviderAnswerOf(answer));
                    if (!granted.error.empty()) {
                        done(SocialFailure("the provider did not list the permissions: " + granted.error));
                        return;
                    }
                    // Stored only after both requests have succeeded, so a login that fails leaves
                    // the earlier token in place. It is set before `done` runs, which can then use
                    // it.
                    token_ = game::SocialToken{user_id, GrantedPermissions(answer.body), access_token};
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
        Later([done] { done(SocialFailure("not logged in to Facebook")); });
        return;
    }
    // `path` is appended as it stands, so it needs its leading slash, as in "/me/permissions".
    http_.get(
        settings_.graph_url + path, [done](const net::HttpResult& answer) { done(GraphResult(ProviderAnswerOf(answer))); },
        token_.token);
}

// The caller gets no result: a missing application id, a page that could not be shown and an error
// from the provider go to the log. `what` names the dialog there.
void OAuthSocialClient::Dialog(const std::string& path, net::QueryFields fields, const char* what) {
    if (settings_.app_id.empty()) {
        log_.Error(std::string("the ") + what + " dialog is not set up: no application id in the settings");
        return;
    }
    fields.insert(fields.begin(), {"app_id", settings_.app_id});
    const auto page = [&](const std::string& uri) {
        // The redirect address is known only once the listener is open, so it is added here to a
        // copy of the fields.
        auto all = fields;
        all.emplace_back("redirect_uri", uri);
        return net::WithQuery(settings_.dialog_url + path, all);
    };
    StartBrowserFlow(
        page,
        [this, what = std::string(what)](std::optional<Query> query) {
            // The page was left without coming back, which is not worth a log line.
            if (!query) return;
            if (const auto it = query->find("error_message"); it != query->end())
                log_.Info("the " + what + " dialog closed: " + it->second);
        },
        [this, what = std::string(what)](const SocialResult& failure) {
            log_.Error("the " + what + " dialog could not open: " + failure.error);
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

void OAuthSocialClient::SendGameRequest(const game::SocialGameRequest& request) {
    // Ends like the share dialog, with nothing returned to the game about whether the request was
    // sent.
    Dialog("/dialog/apprequests",
           {{"display", "page"}, {"message", request.message}, {"data", request.data}, {"title", request.title}}, "game request");
}

} // namespace wickspin::app
