#include "server/api/sign_in_limits.h"

#include <algorithm>

#include <boost/asio/ip/address.hpp>

#include "server/store/count_window_store.h"

namespace wickspin::api {

std::string pair_key(const std::string& account, const std::string& address) { return address + " " + account; }

// Checks in progress do not expire with the window, hence the floor at zero. With 5 attempts and 2
// being checked there are 3 failures; once that window ends, 0 attempts less 2 would be negative.
int InMemorySignInLimits::Tally::failures(const std::string& key, std::int64_t now_ms) const {
    const auto checking = checking_.find(key);
    return std::max(0, attempts(key, now_ms) - (checking == checking_.end() ? 0 : checking->second));
}

void InMemorySignInLimits::Tally::take(const std::string& key, std::int64_t now_ms) {
    attempts_.add(key, now_ms);
    ++checking_[key];
}

// Entries are erased at zero, so the map holds only keys with a check in progress.
void InMemorySignInLimits::Tally::settle(const std::string& key) {
    const auto checking = checking_.find(key);
    if (checking != checking_.end() && --checking->second <= 0) checking_.erase(checking);
}

void InMemorySignInLimits::Tally::take_back(const std::string& key, std::int64_t now_ms) {
    attempts_.remove_one(key, now_ms);
    settle(key);
}

void InMemorySignInLimits::Tally::forgive(const std::string& key) {
    const auto checking = checking_.find(key);
    attempts_.keep_at_most(key, checking == checking_.end() ? 0 : checking->second);
}

InMemorySignInLimits::InMemorySignInLimits(const SignInLimitSettings& limits)
    : limits_(limits), by_pair_(limits.window_ms), by_address_(limits.window_ms), by_account_(limits.window_ms) {}

AttemptDecision judge_attempt(const SignInLimitSettings& limits, const KeyCount& pair, const KeyCount& address,
                              const KeyCount& account) {
    AttemptDecision decision;
    // When several limits hold, the attempt waits for the last of them.
    const auto refuse = [&decision](std::string_view limit, std::int64_t wait_ms) {
        if (decision.allowed || wait_ms > decision.retry_after_ms) decision = {false, limit, wait_ms, 0, decision.on_address};
    };
    // Slots full only of attempts still being checked free up within moments, not with the window.
    // An account that failed from this address already holds its slot there.
    decision.on_address = pair.failures == 0;
    if (decision.on_address && address.attempts >= limits.per_address) {
        refuse("address", address.failures >= limits.per_address ? address.remaining_ms : busy_retry_ms);
    }
    // An account guessed at from everywhere still lets every address try once per window: the owner,
    // on an address of their own, gets in, while each address of a guessing crowd gets one guess.
    const bool under_attack = account.attempts >= limits.per_account;
    const int pair_limit = under_attack ? 1 : limits.per_account_address;
    if (pair.attempts >= pair_limit) {
        if (pair.failures >= limits.per_account_address) {
            refuse("account_address", pair.remaining_ms);
        } else if (pair.failures >= pair_limit) {
            // Below its own limit the pair is free again as soon as the account's window ends.
            refuse("account", std::min(pair.remaining_ms, account.remaining_ms));
        } else {
            refuse(under_attack ? "account" : "account_address", busy_retry_ms);
        }
    }
    return decision;
}

AttemptDecision InMemorySignInLimits::take_attempt(const std::string& account, const std::string& address, std::int64_t now_ms) {
    const auto pair = pair_key(account, address);
    std::lock_guard lock(mutex_);
    auto decision = judge_attempt(limits_, by_pair_.count(pair, now_ms), by_address_.count(address, now_ms),
                                  by_account_.count(account, now_ms));
    decision.taken_ms = now_ms;
    if (!decision.allowed) return decision;
    by_pair_.take(pair, now_ms);
    if (decision.on_address) by_address_.take(address, now_ms);
    by_account_.take(account, now_ms);
    return decision;
}

void InMemorySignInLimits::failed(const std::string& account, const std::string& address, const AttemptDecision& taken) {
    const auto pair = pair_key(account, address);
    std::lock_guard lock(mutex_);
    // A parallel attempt on the same account that failed first holds the account's slot on the address.
    const bool counted_already = by_pair_.failures(pair, taken.taken_ms) > 0;
    by_pair_.settle(pair);
    if (taken.on_address) {
        if (counted_already) {
            by_address_.take_back(address, taken.taken_ms);
        } else {
            by_address_.settle(address);
        }
    }
    by_account_.settle(account);
}

void InMemorySignInLimits::signed_in(const std::string& account, const std::string& address, const AttemptDecision& taken) {
    const auto pair = pair_key(account, address);
    std::lock_guard lock(mutex_);
    by_pair_.settle(pair);
    by_pair_.forgive(pair);
    if (taken.on_address) by_address_.take_back(address, taken.taken_ms);
    by_account_.take_back(account, taken.taken_ms);
}

void InMemorySignInLimits::give_back(const std::string& account, const std::string& address, const AttemptDecision& taken) {
    std::lock_guard lock(mutex_);
    by_pair_.take_back(pair_key(account, address), taken.taken_ms);
    if (taken.on_address) by_address_.take_back(address, taken.taken_ms);
    by_account_.take_back(account, taken.taken_ms);
}

void InMemorySignInLimits::set_limits(const SignInLimitSettings& limits) {
    std::lock_guard lock(mutex_);
    const auto window_ms = limits_.window_ms;
    limits_ = limits;
    limits_.window_ms = window_ms;
}

int InMemorySignInLimits::lift_lockout(const std::string& account, std::int64_t now_ms) {
    const auto suffix = " " + account;
    std::lock_guard lock(mutex_);
    // A pair key is "ADDRESS ACCOUNT", and address groups hold no space.
    return by_account_.forgive_if([&account](const std::string& key) { return key == account; }, now_ms) +
           by_pair_.forgive_if([&suffix](const std::string& key) { return store::is_key_around(key, "", suffix); }, now_ms);
}

std::string address_group(std::string_view address) {
    boost::system::error_code error;
    const auto parsed = boost::asio::ip::make_address(std::string(address), error);
    if (error) return std::string(address);
    if (parsed.is_v4()) return parsed.to_string();
    const auto v6 = parsed.to_v6();
    // An IPv4 address wrapped in IPv6 form counts as the plain one, so both spellings share a
    // limit.
    if (v6.is_v4_mapped()) return boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, v6).to_string();
    auto bytes = v6.to_bytes();
    // Clearing the last 8 of 16 bytes leaves the 64-bit network part.
    std::fill(bytes.begin() + 8, bytes.end(), static_cast<unsigned char>(0));
    return boost::asio::ip::address_v6(bytes).to_string() + "/64";
}

} // namespace wickspin::api
