#pragma once

#include <optional>
#include <string>

#include "server/api/clock.h"
#include "server/store/store.h"

namespace wickspin::api {

// Session tokens handed out at sign-in; the store keeps only their digests.
class SessionTokens {
public:
    SessionTokens(store::Store& store, const Clock& clock, std::int64_t ttl_ms) : store_(store), clock_(clock), ttl_ms_(ttl_ms) {}

    std::string issue(store::AccountId account);
    std::optional<store::AccountId> account_of(const std::string& token);

private:
    store::Store& store_;
    const Clock& clock_;
    std::int64_t ttl_ms_;
};

} // namespace wickspin::api
