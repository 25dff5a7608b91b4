/*
 * Makes text from outside fit to stand in a page, and picks one cookie out of a request's header.
 */
#include "server/console/html_text.h"

#include "server/common/html_escape.h"
#include "server/common/terminal_text.h"

namespace wickspin::console {

std::string html(std::string_view text) { return server::html_escape(server::terminal_safe(text)); }

std::string cookie_value(std::string_view header, std::string_view name) {
    while (!header.empty()) {
        const auto end = header.find(';');
        auto pair = header.substr(0, end);
        header = end == std::string_view::npos ? std::string_view{} : header.substr(end + 1);
        while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
        const auto equals = pair.find('=');
        // The pair is cut at its first '=', so a value may hold more of them: "a=b=c" gives "b=c"
        // for a. The first match wins.
        if (equals != std::string_view::npos && pair.substr(0, equals) == name) return std::string(pair.substr(equals + 1));
    }
    return {};
}

} // namespace wickspin::console
