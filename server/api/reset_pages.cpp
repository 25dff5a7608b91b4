/*
 * Builds the HTML answers of the password reset: a form to confirm the new password, and a plain
 * message. Both put their content together first and hand it to page(), which adds the frame and
 * the security headers. Texts from callers pass through html_escape before they enter the markup.
 */
#include "server/api/reset_pages.h"

#include "server/common/html_escape.h"

namespace wickspin::api {

using server::html_escape;

namespace {

// Written into the page itself, as the policy below lets the page load no stylesheet, script or
// image from anywhere.
constexpr const char* style = "body{font-family:sans-serif;max-width:32em;margin:3em auto;padding:0 1em;line-height:1.4}"
                              "label,input,button{display:block;font-size:1em}input{width:100%;padding:.4em;margin:.3em 0 1em}"
                              "button{padding:.5em 1.5em}.notice{color:#a00}";

// The title is escaped here but content goes in as it is, so callers must escape whatever they
// place in it.
ApiResponse page(unsigned status, const std::string& title, const std::string& content) {
    ApiResponse response;
    response.status = status;
    response.content_type = "text/html; charset=utf-8";
    response.body = "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\">"
                    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
                    "<meta name=\"referrer\" content=\"no-referrer\"><title>Wickspin: " +
                    html_escape(title) + "</title><style>" + style + "</style></head><body><h1>" + html_escape(title) + "</h1>" +
                    content + "</body></html>";
    // form-action 'self' means the form's action must stay on the same origin, or the browser will
    // not send it. No referrer is sent, so the page's URL does not leak to other sites.
    // X-Frame-Options repeats frame-ancestors for browsers that do not know the latter.
    response.headers = {
        {"Content-Security-Policy",
         "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'; frame-ancestors 'none'; base-uri 'none'"},
        {"Referrer-Policy", "no-referrer"},
        {"X-Frame-Options", "DENY"},
        {"X-Content-Type-Options", "nosniff"},
    };
    return response;
}

} // namespace

// The secret travels in a hidden field, so it returns in the body of the POST and not in its URL.
// An empty notice leaves its paragraph out.
ApiResponse reset_form_page(unsigned status, const std::string& action, const std::string& secret, const std::string& notice) {
    std::string content =
        "<p>Someone asked in the game to change the password of your Wickspin account. If it was you, type the new "
        "password you chose there to confirm it.</p>"
        "<p>If it was not you, close this page: your password stays as it is.</p>";
    if (!notice.empty()) content += "<p class=\"notice\" role=\"alert\">" + html_escape(notice) + "</p>";
    content += "<form method=\"post\" action=\"" + html_escape(action) + "\">" +
               "<input type=\"hidden\" name=\"secret\" value=\"" + html_escape(secret) + "\">" +
               "<label for=\"password\">New password</label>"
               "<input type=\"password\" id=\"password\" name=\"password\" autocomplete=\"new-password\" required autofocus>"
               "<button type=\"submit\">Change my password</button></form>";
    return page(status, "Confirm your new password", content);
}

// Takes plain text: markup in it is shown, not interpreted.
ApiResponse reset_message_page(unsigned status, const std::string& title, const std::string& text) {
    return page(status, title, "<p>" + html_escape(text) + "</p>");
}

} // namespace wickspin::api
