#include "server/api/sign_in_limits.h"

#include <algorithm>

#include <boost/asio/ip/address.hpp>

namespace wickspin::api {

namespace {
// Address groups hold no space, so the pair key cannot be read two ways.
std::string pair_key(const std::string& account, const std::string& address) { return address + " " + account; }
} // namespace

InMemorySignInLimits::InMemorySignInLimits(const SignInLimitSettings& limits)
    : limits_(limits), by_pair_(limits.window_ms), by_address_(limits.window_ms), by_account_(limits.window_ms) {}

AttemptDecision InMemorySignInLimits::take_attempt(const std::string& account, const std::string& address, std::int64_t now_ms) {
    const auto pair = pair_key(account, address);
    std::lock_guard lock(mutex_);
    AttemptDecision decision;
    if (by_address_.count(address, now_ms) >= limits_.per_address) {
        decision = {false, "address", by_address_.remaining_ms(address, now_ms)};
    }
    // An account guessed at from everywhere still lets every address try once per window: the owner,
    // on an address of their own, gets in, while each address of a guessing crowd gets one guess.
    const int pair_failures = by_pair_.count(pair, now_ms);
    const bool under_attack = by_account_.count(account, now_ms) >= limits_.per_account;
    if (pair_failures >= (under_attack ? 1 : limits_.per_account_address)) {
        auto wait = by_pair_.remaining_ms(pair, now_ms);
        // Below its own limit the pair is free again as soon as the account's window ends.
        if (pair_failures < limits_.per_account_address) wait = std::min(wait, by_account_.remaining_ms(account, now_ms));
        const std::string_view limit = pair_failures < limits_.per_account_address ? "account" : "account_address";
        if (decision.allowed || wait > decision.retry_after_ms) decision = {false, limit, wait};
    }
    if (!decision.allowed) return decision;
    by_pair_.add(pair, now_ms);
    by_address_.add(address, now_ms);
    by_account_.add(account, now_ms);
    return decision;
}

void InMemorySignInLimits::signed_in(const std::string& account, const std::string& address, std::int64_t now_ms) {
    std::lock_guard lock(mutex_);
    by_pair_.erase(pair_key(account, address));
    by_address_.remove_one(address, now_ms);
    by_account_.remove_one(account, now_ms);
}

void InMemorySignInLimits::give_back(const std::string& account, const std::string& address, std::int64_t now_ms) {
    std::lock_guard lock(mutex_);
    by_pair_.remove_one(pair_key(account, address), now_ms);
    by_address_.remove_one(address, now_ms);
    by_account_.remove_one(account, now_ms);
}

std::string address_group(std::string_view address) {
    boost::system::error_code error;
    const auto parsed = boost::asio::ip::make_address(std::string(address), error);
    if (error) return std::string(address);
    if (parsed.is_v4()) return parsed.to_string();
    const auto v6 = parsed.to_v6();
    if (v6.is_v4_mapped()) return boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, v6).to_string();
    auto bytes = v6.to_bytes();
    std::fill(bytes.begin() + 8, bytes.end(), static_cast<unsigned char>(0));
    return boost::asio::ip::address_v6(bytes).to_string() + "/64";
}

} // namespace wickspin::api
