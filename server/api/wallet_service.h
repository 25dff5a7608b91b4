#pragma once

#include "server/api/api_message.h"
#include "server/api/api_settings.h"
#include "server/api/call_context.h"
#include "server/api/clock.h"
#include "server/api/form.h"
#include "server/store/store.h"

namespace wickspin::api {

// The coin wallet as the backend keeps it: the match stake the relay takes, and the player's own
// view of the wallet with the daily gift. Every call blocks on the store; the router runs them on
// the worker pool.
class WalletService {
public:
    WalletService(const ApiSettings& settings, store::Store& store, const Clock& clock);

    // The relay's calls (the router has checked its service key): takes the stake of `match_key`
    // from `user_id` once, however often the call comes; gives the stake of one start back.
    ApiResponse take_stake(const Form& form, const CallContext& context);
    ApiResponse give_back_stake(const Form& form, const CallContext& context);
    // The caller's balance and daily gift.
    ApiResponse wallet(const CallContext& context);
    ApiResponse claim_daily_gift(const CallContext& context);

private:
    const ApiSettings& settings_;
    store::Store& store_;
    const Clock& clock_;
};

} // namespace wickspin::api
