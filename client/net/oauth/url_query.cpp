/*
 * Turns name and value pairs into query text and back, and decides which URLs may carry a login.
 * EncodeQuery and WithQuery build text through Encode; ParseQueryFields splits it and passes each
 * piece to Decode, and ParseQuery turns that list into a map. The functions keep no state between
 * calls apart from one compiled pattern.
 */
#include "client/net/oauth/url_query.h"

#include <cctype>
#include <regex>

namespace wickspin::net {

namespace {
std::string Encode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        // The cast matters: isalnum is undefined for a negative char, which bytes above 127 can
        // be.
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) || c == '-' || c == '_' || c == '.' || c == '~') {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 15]);
        }
    }
    return out;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string Decode(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            // Encode writes a space as %20 and a plus as %2B, so a real plus survives the round
            // trip.
            out.push_back(' ');
        } else if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
            // For "%2F" this is 2 * 16 + 15 = 47, the slash. A percent sign without two hex digits
            // after it is kept as it stands.
            out.push_back(static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2])));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}
} // namespace

std::string EncodeQuery(const QueryFields& fields) {
    std::string out;
    for (const auto& [name, value] : fields) {
        if (!out.empty()) out.push_back('&');
        out += Encode(name) + "=" + Encode(value);
    }
    return out;
}

QueryFields ParseQueryFields(std::string_view query) {
    QueryFields fields;
    while (!query.empty()) {
        const auto end = query.find('&');
        const auto pair = query.substr(0, end);
        // Splitting comes before decoding, so an encoded & or = stays inside its value. "a=1&&b"
        // gives (a, 1) and (b, empty).
        if (!pair.empty()) {
            const auto equals = pair.find('=');
            fields.emplace_back(Decode(pair.substr(0, equals)),
                                equals == std::string_view::npos ? std::string() : Decode(pair.substr(equals + 1)));
        }
        if (end == std::string_view::npos) break;
        query.remove_prefix(end + 1);
    }
    return fields;
}

std::map<std::string, std::string> ParseQuery(std::string_view query) {
    std::map<std::string, std::string> fields;
    // emplace leaves an existing key alone; assigning would let the last duplicate win.
    for (auto& [name, value] : ParseQueryFields(query)) fields.emplace(std::move(name), std::move(value));
    return fields;
}

std::string WithQuery(const std::string& url, const QueryFields& fields) {
    return url + (url.find('?') == std::string::npos ? "?" : "&") + EncodeQuery(fields);
}

bool IsSafeForTokens(const std::string& url) {
    // The whole URL must match, so a longer host name that merely begins with localhost is
    // refused.
    static const std::regex loopback(R"re(^http://(127\.[0-9]+\.[0-9]+\.[0-9]+|localhost|\[::1\])(:[0-9]+)?(/.*)?$)re",
                                     std::regex::icase);
    return url.rfind("https://", 0) == 0 || std::regex_match(url, loopback);
}

} // namespace wickspin::net
