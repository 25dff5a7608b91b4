#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "server/api/window_counts.h"

namespace wickspin::api {

// How many failed sign-ins each key may gather in one window.
struct SignInLimitSettings {
    std::int64_t window_ms = 15 * 60 * 1000;
    int per_account_address = 5; // one address guessing one account
    int per_address = 20;        // one address guessing across accounts: accounts that failed from it
    int per_account = 100;       // all addresses together on one account: past it, one try per address
};

// The answer to an attempt: allowed (its slot is taken), or refused with the limit that refused it
// and how long until an attempt from there could be allowed again.
struct AttemptDecision {
    bool allowed = true;
    std::string_view limit;
    std::int64_t retry_after_ms = 0;
    // The time the slot was counted at, which its settlement names: the attempt's own time, or later
    // when another node opened the windows while this attempt waited for them.
    std::int64_t taken_ms = 0;
    // The attempt took a slot of the address: its account had no failure from there yet.
    bool on_address = false;
};

// What one key of the limits holds in its open window: every attempt (failures and those still
// being checked), the failures among them, and the time until the window ends.
struct KeyCount {
    int attempts = 0;
    int failures = 0;
    std::int64_t remaining_ms = 0;
};

// How long an attempt waits when the slots are full only of attempts still being checked.
inline constexpr std::int64_t busy_retry_ms = 1000;

// The one rule of the limits, over the three keys' counts: whether an attempt may take its slots,
// or which limit refuses it and for how long. Every implementation of SignInLimits decides by it.
// The address counts accounts, not passwords: an attempt takes a slot there only while its account
// has no failure from that address, so one player's typos on their own account (or a few players'
// behind one carrier address) never close the address to the others; spraying many accounts does.
AttemptDecision judge_attempt(const SignInLimitSettings& limits, const KeyCount& pair, const KeyCount& address,
                              const KeyCount& account);

// Guessing limits of the sign-in. An attempt takes its slot before the password is checked, in one
// atomic step against every limit, so parallel guesses cannot check more passwords than the limits
// allow; an allowed attempt is then settled by exactly one of failed, signed_in or give_back, with
// the decision that allowed it. `account` is the e-mail key (known or not), `address` the caller's
// address_group().
class SignInLimits {
public:
    virtual ~SignInLimits() = default;
    virtual AttemptDecision take_attempt(const std::string& account, const std::string& address, std::int64_t now_ms) = 0;
    // The password was wrong: the slot stays, as the record of the failure (on the address, only
    // the account's first failure from there stays).
    virtual void failed(const std::string& account, const std::string& address, const AttemptDecision& taken) = 0;
    // The password was right: the failures of this account from this address are forgiven, and the
    // slot the attempt took on the address and on the account is given back.
    virtual void signed_in(const std::string& account, const std::string& address, const AttemptDecision& taken) = 0;
    // The attempt could not be judged (the database failed): its slots are given back.
    virtual void give_back(const std::string& account, const std::string& address, const AttemptDecision& taken) = 0;
    // New limits (a reload) for the attempts from now on; the window's length stays as it started.
    virtual void set_limits(const SignInLimitSettings& limits) = 0;
    // An operator lifts the lock-out of `account`: its failures from every address are forgotten, so
    // its owner may try again at once (attempts still being checked may stay counted). Answers how
    // many keys held failures.
    virtual int lift_lockout(const std::string& account, std::int64_t now_ms) = 0;
};

// The limits in this process's memory: one node on its own (the SQLite default).
class InMemorySignInLimits final : public SignInLimits {
public:
    explicit InMemorySignInLimits(const SignInLimitSettings& limits);
    AttemptDecision take_attempt(const std::string& account, const std::string& address, std::int64_t now_ms) override;
    void failed(const std::string& account, const std::string& address, const AttemptDecision& taken) override;
    void signed_in(const std::string& account, const std::string& address, const AttemptDecision& taken) override;
    void give_back(const std::string& account, const std::string& address, const AttemptDecision& taken) override;
    void set_limits(const SignInLimitSettings& limits) override;
    int lift_lockout(const std::string& account, std::int64_t now_ms) override;

    static constexpr std::int64_t busy_retry_ms = api::busy_retry_ms;

private:
    // The attempts of one kind of key: failures and attempts still being checked, by window, and
    // apart from them the attempts still being checked.
    class Tally {
    public:
        explicit Tally(std::int64_t window_ms) : attempts_(window_ms) {}
        int attempts(const std::string& key, std::int64_t now_ms) const { return attempts_.count(key, now_ms); }
        int failures(const std::string& key, std::int64_t now_ms) const;
        KeyCount count(const std::string& key, std::int64_t now_ms) const {
            return {attempts(key, now_ms), failures(key, now_ms), remaining_ms(key, now_ms)};
        }
        std::int64_t remaining_ms(const std::string& key, std::int64_t now_ms) const {
            return attempts_.remaining_ms(key, now_ms);
        }
        void take(const std::string& key, std::int64_t now_ms);
        void settle(const std::string& key);                         // checked: a failure stays counted
        void take_back(const std::string& key, std::int64_t now_ms); // checked: counts for nothing
        // The failures go; attempts of others still being checked stay counted.
        void forgive(const std::string& key);
        // Forgives each key `pick` holds for; answers how many of them held failures.
        template <class Pick> int forgive_if(Pick&& pick, std::int64_t now_ms) {
            int forgiven = 0;
            for (const auto& key : attempts_.keys_where(pick)) {
                if (failures(key, now_ms) > 0) ++forgiven;
                forgive(key);
            }
            return forgiven;
        }

    private:
        WindowCounts attempts_;
        std::unordered_map<std::string, int> checking_;
    };

    SignInLimitSettings limits_;
    std::mutex mutex_;
    Tally by_pair_;
    Tally by_address_;
    Tally by_account_;
};

// The key of one address trying one account. Address groups hold no space, so it cannot be read two ways.
std::string pair_key(const std::string& account, const std::string& address);

// What the address limits count by: an IPv4 address, or the /64 network of an IPv6 address (what
// one subscriber is given, so hopping inside it gains nothing). Text that is no address stays as it is.
std::string address_group(std::string_view address);

} // namespace wickspin::api
