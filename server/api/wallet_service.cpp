/*
 * Answers wallet calls by checking the input, handing the work to the store and turning its
 * outcome into JSON. A repeated stake or gift claim is answered as a success with a status word of
 * its own, so a caller may send it again. Each request reads the clock once, so the gift day, the
 * time given to the store and the reported wait agree.
 */
#include "server/api/wallet_service.h"

#include <algorithm>

#include <spdlog/spdlog.h>

#include "server/api/gift_day.h"
#include "server/api/utc_time.h"

namespace wickspin::api {

namespace {

constexpr std::size_t max_match_key = 128;
constexpr std::size_t max_room = 128;

// When the next gift can be claimed, in both forms the client may use.
void add_next_gift(Json& answer, std::int64_t next_ms, std::int64_t now_ms) {
    const std::int64_t wait_ms = std::max<std::int64_t>(next_ms - now_ms, 0);
    answer["next_at"] = rfc3339_utc(next_ms);
    // Rounds up, so a client that waits this long does not come back early: 1 ms left gives 1
    // second, not 0.
    answer["next_in_seconds"] = (wait_ms + 999) / 1000;
}

} // namespace

WalletService::WalletService(const ApiSettings& settings, store::Store& store, const Clock& clock)
    : settings_(settings), store_(store), clock_(clock) {}

ApiResponse WalletService::take_stake(const Form& form, const CallContext& /*context*/) {
    const auto match_key = form.get("match_key").value_or("");
    const auto room = form.get("room").value_or("");
    const auto user = parse_id(form.get("user_id").value_or(""));
    if (match_key.empty() || match_key.size() > max_match_key) {
        return refusal(400, "match_key must have 1 to " + std::to_string(max_match_key) + " bytes");
    }
    if (room.size() > max_room) return refusal(400, "room must have at most " + std::to_string(max_room) + " bytes");
    if (!user) return refusal(400, "user_id must be an account id");
    // This id parses like a player's, so it is turned away before the store is asked.
    if (*user == store::computer_account_id) return refusal(404, "The computer opponent has no wallet");
    const auto taken = store_.take_stake(*user, match_key, room, settings_.match_stake, clock_.now_ms());
    if (taken.outcome == store::WalletOutcome::no_account) return refusal(404, "No such player, or the account is disabled");
    const bool fresh = taken.outcome == store::WalletOutcome::applied;
    // The store reports a stake as a ledger change, which is negative: -100 is logged and answered
    // as 100.
    spdlog::info("wallet event={} account={} stake={} balance={}", fresh ? "stake_taken" : "stake_replayed", *user, -taken.change,
                 taken.balance);
    return json_response(Json{{"status", fresh ? "taken" : "already_taken"},
                              {"user_id", id_text(*user)},
                              {"stake", -taken.change},
                              {"wallet_coins", taken.balance}});
}

ApiResponse WalletService::wallet(const CallContext& context) {
    if (!context.caller) return sign_in_first();
    const auto now = clock_.now_ms();
    const auto day = gift_day_at(now, settings_.daily_gift_utc_offset_minutes);
    const auto state = store_.wallet_state(*context.caller, day.key);
    if (!state) return sign_in_first();
    Json gift{{"coins", settings_.daily_gift_coins}, {"available", !state->gift_claimed}};
    // An unclaimed gift is due at once, so next_at is the request's own time and the wait is 0.
    add_next_gift(gift, state->gift_claimed ? day.next_ms : now, now);
    return json_response(Json{{"wallet_coins", state->balance}, {"daily_gift", std::move(gift)}});
}

ApiResponse WalletService::claim_daily_gift(const CallContext& context) {
    if (!context.caller) return sign_in_first();
    const auto now = clock_.now_ms();
    const auto day = gift_day_at(now, settings_.daily_gift_utc_offset_minutes);
    // The store decides whether this day's gift is still open, so claims that race each other need
    // no check here.
    const auto claim = store_.claim_daily_gift(*context.caller, day.key, settings_.daily_gift_coins, now);
    if (claim.outcome == store::WalletOutcome::no_account) return sign_in_first();
    const bool fresh = claim.outcome == store::WalletOutcome::applied;
    if (fresh)
        spdlog::info("wallet event=daily_gift account={} coins={} balance={}", *context.caller, claim.change, claim.balance);
    // A repeat reports 0 coins, so a client that adds up the answers does not count the gift
    // twice.
    Json answer{
        {"status", fresh ? "claimed" : "already_claimed"}, {"coins", fresh ? claim.change : 0}, {"wallet_coins", claim.balance}};
    add_next_gift(answer, day.next_ms, now);
    return json_response(answer);
}

} // namespace wickspin::api
