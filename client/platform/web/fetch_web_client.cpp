/*
 * Sends the game's form and plain requests through BrowserHttp and returns a WebRequest at once,
 * which is completed when BrowserHttp is pumped. Each request uses the token held at the moment it
 * is made.
 */
#include "client/platform/web/fetch_web_client.h"

#include "client/net/oauth/url_query.h"

namespace wickspin::app {

namespace {
// The callback shares ownership, so the request survives until its answer even if the game has let
// go of it.
BrowserHttp::Done CompleteInto(const std::shared_ptr<game::WebRequest>& request) {
    return [request](const game::WebAnswer& answer) { request->Complete(answer); };
}
} // namespace

std::shared_ptr<game::WebRequest> FetchWebClient::Post(const std::string& url, const game::WebForm& form) {
    auto request = std::make_shared<game::WebRequest>();
    http_.PostForm(url, net::EncodeQuery(net::QueryFields(form.begin(), form.end())), token_, CompleteInto(request));
    return request;
}

std::shared_ptr<game::WebRequest> FetchWebClient::Get(const std::string& url) {
    auto request = std::make_shared<game::WebRequest>();
    http_.Get(url, token_, CompleteInto(request));
    return request;
}

} // namespace wickspin::app
