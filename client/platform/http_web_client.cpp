/*
 * Turns each backend request into a WebRequest that is handed back at once and completed later,
 * when Pump() lets the HTTP client deliver the answer.
 */
#include "client/platform/http_web_client.h"

namespace wickspin::app {

namespace {
// The completion shares ownership of the request, so it can still be completed after the caller
// has let go of it.
net::HttpCompletion CompleteInto(const std::shared_ptr<game::WebRequest>& request) {
    return [request](const net::HttpResult& result) {
        request->Complete({result.network_error, result.status_code, result.body, result.retry_after_seconds});
    };
}
} // namespace

std::shared_ptr<game::WebRequest> HttpWebClient::Post(const std::string& url, const game::WebForm& form) {
    auto request = std::make_shared<game::WebRequest>();
    http_.post_form(url, net::FormFields(form.begin(), form.end()), CompleteInto(request), Token());
    return request;
}

std::shared_ptr<game::WebRequest> HttpWebClient::Get(const std::string& url) {
    auto request = std::make_shared<game::WebRequest>();
    http_.get(url, CompleteInto(request), Token());
    return request;
}

} // namespace wickspin::app
