#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "server/store/count_window_store.h"

namespace wickspin::api {

// How many requests of one kind each caller may make per window. A request costs an argon2id hash
// (and for a reset, a mail), so every address has a budget of its own; with an account (the e-mail
// a reset names) the budget is kept per address and account too, so that strangers spending theirs
// never spend the owner's.
struct RequestLimitSettings {
    std::int64_t window_ms = 60 * 60 * 1000;
    int per_address = 10;        // one address, whatever it names
    int per_account_address = 0; // one address naming one account; 0: not counted
    int per_account = 0;         // all addresses naming one account: past it, one per address; 0: not counted
};

struct LimitVerdict {
    bool allowed = true;
    std::string_view limit;          // which limit refused: "address", "account_address", "account"
    std::int64_t retry_after_ms = 0; // until the window that holds it ends
};

// Requests counted in the count windows (in memory, or the database's, shared by every node).
class RequestLimits {
public:
    RequestLimits(std::string kind, RequestLimitSettings settings, store::CountWindowStore& windows)
        : kind_(std::move(kind)), settings_(settings), windows_(windows) {}

    // Counts the request under its keys unless one of them is at its limit. `account` may be empty
    // (nothing named). Throws store::StoreError when shared windows cannot be reached.
    LimitVerdict take(const std::string& address, const std::string& account, std::int64_t now_ms);
    // An operator lifts the limits on `account` from every address (the address's own budget
    // stays); answers how many counts held requests.
    int lift(const std::string& account, std::int64_t now_ms);

private:
    std::string kind_;
    RequestLimitSettings settings_;
    store::CountWindowStore& windows_;
};

// Whole seconds to wait, rounded up and never 0, for a Retry-After.
std::int64_t retry_after_seconds(std::int64_t wait_ms);

} // namespace wickspin::api
