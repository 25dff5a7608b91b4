/*
 * Turns wallet calls into store operations, and the store's outcomes into JSON answers or
 * refusals. The two stake calls read their form through stake_request_of, which stops a bad
 * request before the store is reached; the two player calls take the account from the signed-in
 * caller and work out the gift day from the clock. Nothing is remembered here between calls:
 * whether a stake or a gift counts again is decided by the store, and its outcome picks the status
 * word.
 */
#include "server/api/wallet_service.h"

#include <algorithm>
#include <variant>

#include <spdlog/spdlog.h>

#include "server/api/gift_day.h"
#include "server/api/utc_time.h"

namespace wickspin::api {

namespace {

// Counted in bytes. It bounds start as well, because start falls back to the match key when none
// is sent.
constexpr std::size_t max_match_key = 128;
constexpr std::size_t max_room = 128;

// The fields both stake calls of the relay carry: the account, the match key and the start (the
// match key itself when none is sent), and the room. Answers the refusal of a bad field instead.
struct StakeCall {
    store::AccountId user = 0;
    store::StakeClaim claim;
};

// A missing match_key or user_id is read as an empty string, so it ends in the same 400 as a
// malformed one. The first check that fails decides the answer.
std::variant<StakeCall, ApiResponse> stake_request_of(const Form& form) {
    StakeCall call;
    call.claim.match_key = form.get("match_key").value_or("");
    call.claim.start = form.get("start").value_or(call.claim.match_key);
    call.claim.room = form.get("room").value_or("");
    const auto& key = call.claim.match_key;
    // "#" marks the later rounds of a match key in the ledger (see store::ledger::stake_reference).
    if (key.empty() || key.size() > max_match_key || key.find('#') != std::string::npos) {
        return refusal(400, "match_key must have 1 to " + std::to_string(max_match_key) + " bytes and no '#'");
    }
    if (call.claim.start.empty() || call.claim.start.size() > max_match_key) {
        return refusal(400, "start must have 1 to " + std::to_string(max_match_key) + " bytes");
    }
    const auto user = parse_id(form.get("user_id").value_or(""));
    if (!user) return refusal(400, "user_id must be an account id");
    if (*user == store::computer_account_id) return refusal(404, "The computer opponent has no wallet");
    call.user = *user;
    return call;
}

// When the next gift can be claimed, in both forms the client may use.
void add_next_gift(Json& answer, std::int64_t next_ms, std::int64_t now_ms) {
    // A moment already past counts as no wait, never as a negative one.
    const std::int64_t wait_ms = std::max<std::int64_t>(next_ms - now_ms, 0);
    answer["next_at"] = rfc3339_utc(next_ms);
    // Rounds up to whole seconds, so a client that waits this long does not come back too early: 1
    // ms left gives (1 + 999) / 1000 = 1, while 0 ms stays 0.
    answer["next_in_seconds"] = (wait_ms + 999) / 1000;
}

} // namespace

// Only references are kept, so the settings, the store and the clock must outlive the service.
WalletService::WalletService(const ApiSettings& settings, store::Store& store, const Clock& clock)
    : settings_(settings), store_(store), clock_(clock) {}

ApiResponse WalletService::take_stake(const Form& form, const CallContext& /*context*/) {
    const auto request = stake_request_of(form);
    if (const auto* refused = std::get_if<ApiResponse>(&request)) return *refused;
    const auto& [user, claim] = std::get<StakeCall>(request);
    if (claim.room.size() > max_room) return refusal(400, "room must have at most " + std::to_string(max_room) + " bytes");
    const auto taken = store_.take_match_stake(user, claim, settings_.match_stake, clock_.now_ms());
    if (taken.outcome == store::WalletOutcome::no_account) return refusal(404, "No such player, or the account is disabled");
    // Any outcome other than applied and called_off reads as a replay here, since no_account has
    // already left above. A new outcome in the store would need its own branch in both choices.
    const char* status = taken.outcome == store::WalletOutcome::applied      ? "taken"
                         : taken.outcome == store::WalletOutcome::called_off ? "called_off"
                                                                             : "already_taken";
    const char* event = taken.outcome == store::WalletOutcome::applied      ? "stake_taken"
                        : taken.outcome == store::WalletOutcome::called_off ? "stake_called_off"
                                                                            : "stake_replayed";
    // A stake is booked as a negative change, so the sign is turned for the log and the answer: a
    // change of -60 is reported as a stake of 60.
    spdlog::info("wallet event={} account={} stake={} balance={}", event, user, -taken.change, taken.balance);
    return json_response(
        Json{{"status", status}, {"user_id", id_text(user)}, {"stake", -taken.change}, {"wallet_coins", taken.balance}});
}

ApiResponse WalletService::give_back_stake(const Form& form, const CallContext& /*context*/) {
    const auto request = stake_request_of(form);
    if (const auto* refused = std::get_if<ApiResponse>(&request)) return *refused;
    const auto& [user, claim] = std::get<StakeCall>(request);
    const auto back = store_.give_back_stake(user, claim.match_key, claim.start, clock_.now_ms());
    if (back.outcome == store::WalletOutcome::no_account) return refusal(404, "No such player");
    // take_stake answers this same outcome with 200 and a status word; here it is a refusal.
    if (back.outcome == store::WalletOutcome::called_off) return refusal(409, "This match was given back too often");
    const bool fresh = back.outcome == store::WalletOutcome::applied;
    spdlog::info("wallet event={} account={} coins={} balance={}", fresh ? "stake_given_back" : "stake_given_back_before", user,
                 back.change, back.balance);
    return json_response(Json{{"status", fresh ? "given_back" : "already_given_back"},
                              {"user_id", id_text(user)},
                              {"stake", back.change},
                              {"wallet_coins", back.balance}});
}

ApiResponse WalletService::wallet(const CallContext& context) {
    if (!context.caller) return sign_in_first();
    // One reading of the clock serves both the gift day and the wait, so the two cannot fall on
    // different sides of a day boundary.
    const auto now = clock_.now_ms();
    const auto day = gift_day_at(now, settings_.daily_gift_utc_offset_minutes);
    const auto state = store_.wallet_state(*context.caller, day.key);
    if (!state) return sign_in_first();
    Json gift{{"coins", settings_.daily_gift_coins}, {"available", !state->gift_claimed}};
    // An unclaimed gift is due now, which makes the wait 0; a claimed one is due when the next
    // gift day begins.
    add_next_gift(gift, state->gift_claimed ? day.next_ms : now, now);
    return json_response(Json{{"wallet_coins", state->balance}, {"daily_gift", std::move(gift)}});
}

ApiResponse WalletService::claim_daily_gift(const CallContext& context) {
    if (!context.caller) return sign_in_first();
    const auto now = clock_.now_ms();
    const auto day = gift_day_at(now, settings_.daily_gift_utc_offset_minutes);
    const auto claim = store_.claim_daily_gift(*context.caller, day.key, settings_.daily_gift_coins, now);
    if (claim.outcome == store::WalletOutcome::no_account) return sign_in_first();
    const bool fresh = claim.outcome == store::WalletOutcome::applied;
    if (fresh)
        spdlog::info("wallet event=daily_gift account={} coins={} balance={}", *context.caller, claim.change, claim.balance);
    Json answer{
        {"status", fresh ? "claimed" : "already_claimed"}, {"coins", fresh ? claim.change : 0}, {"wallet_coins", claim.balance}};
    // Claimed just now or earlier, this day's gift is gone in both cases, so the next one is due
    // at the day's end.
    add_next_gift(answer, day.next_ms, now);
    return json_response(answer);
}

} // namespace wickspin::api
