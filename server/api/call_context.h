#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "server/api/api_message.h"
#include "server/store/store.h"

namespace wickspin::api {

// Who is calling: the account of a valid session token, if any, and the peer's address; and the
// session token itself, for the endpoints that end it (never logged).
struct CallContext {
    std::optional<store::AccountId> caller;
    std::string client_address;
    std::string query;
    std::string session_token;
};

// Ids travel as text; only plain decimal numbers can name a row.
inline std::optional<std::int64_t> parse_id(std::string_view text) {
    std::int64_t value = 0;
    if (text.empty() || text.size() > 18) return std::nullopt;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || value <= 0) return std::nullopt;
    return value;
}

inline std::string id_text(std::int64_t id) { return std::to_string(id); }

// The answer to a request that needs a session and came without a valid one.
inline ApiResponse sign_in_first() { return refusal(401, "Sign in first: send the session token as Authorization: Bearer"); }

// Refuses a request that names `named_user` unless the caller signed in as that user.
inline std::optional<ApiResponse> refuse_unless_caller_is(const CallContext& context, std::string_view named_user) {
    if (!context.caller) return sign_in_first();
    if (parse_id(named_user) != context.caller) return refusal(403, "This request names another player");
    return std::nullopt;
}

} // namespace wickspin::api
