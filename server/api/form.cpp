/*
 * Splits urlencoded text at '&' and '=' and decodes both halves of each pair, for bodies and query
 * strings alike. Both readers share one pair loop and differ in their callback: the form keeps
 * each field and asks for more, the query lookup stops at its first match. Decoding comes after
 * splitting, so an escaped %26 stays inside its value.
 */
#include "server/api/form.h"

namespace wickspin::api {

namespace {
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Calls `take(name, value)` for every pair; false when a pair is not well formed.
template <class Take> bool for_each_pair(std::string_view text, Take&& take) {
    while (!text.empty()) {
        const auto amp = text.find('&');
        const auto pair = text.substr(0, amp);
        // Without the npos case, npos + 1 would wrap to 0 and the last pair would be read forever.
        text = amp == std::string_view::npos ? std::string_view{} : text.substr(amp + 1);
        if (pair.empty()) continue;
        const auto eq = pair.find('=');
        auto name = url_decode(pair.substr(0, eq));
        auto value = url_decode(eq == std::string_view::npos ? std::string_view{} : pair.substr(eq + 1));
        if (!name || !value || name->empty()) return false;
        // A callback that stops the loop leaves the rest of the text unchecked, and that still
        // counts as well formed.
        if (!take(std::move(*name), std::move(*value))) return true;
    }
    return true;
}
} // namespace

std::optional<std::string> url_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out.push_back(' ');
        } else if (c == '%') {
            // Two digits must follow: "%4" has size 2, so at i = 0 the test 2 >= 2 refuses it.
            if (i + 2 >= text.size()) return std::nullopt;
            const int high = hex_digit(text[i + 1]);
            const int low = hex_digit(text[i + 2]);
            if (high < 0 || low < 0) return std::nullopt;
            // "%2D" gives 2 * 16 + 13 = 45, which is '-'.
            out.push_back(static_cast<char>(high * 16 + low));
            i += 2;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::optional<Form> Form::parse(std::string_view body) {
    Form form;
    const bool ok = for_each_pair(body, [&](std::string name, std::string value) {
        form.fields_.emplace_back(std::move(name), std::move(value));
        return true;
    });
    if (!ok) return std::nullopt;
    return form;
}

std::optional<std::string> Form::get(std::string_view name) const {
    for (const auto& [field, value] : fields_) {
        if (field == name) return value;
    }
    return std::nullopt;
}

std::optional<std::string> query_value(std::string_view query, std::string_view name) {
    std::optional<std::string> found;
    for_each_pair(query, [&](std::string field, std::string value) {
        if (field != name) return true;
        found = std::move(value);
        return false;
    });
    return found;
}

} // namespace wickspin::api
