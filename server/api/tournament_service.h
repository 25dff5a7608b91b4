#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "server/api/api_message.h"
#include "server/api/call_context.h"
#include "server/api/clock.h"
#include "server/api/form.h"
#include "server/store/store.h"

namespace wickspin::api {

// The tournament endpoints over the store's rows: the ten the game sends and the player's history.
// Lists resolve to the edition the caller sees (their unfinished one, else the newest). Calls block
// on the store, except cached_list(), which the router answers on the network thread.
class TournamentService {
public:
    // `shared_database`: other nodes change the same rows (PostgreSQL). Their changes reach the
    // cached list through the store's change notices (rely_on); while none are heard, the cached list
    // is served only while the tournaments' revision is the one it was read at.
    TournamentService(store::Store& store, const Clock& clock, std::int64_t list_cache_ms, bool shared_database = false)
        : store_(store), clock_(clock), list_cache_ms_(list_cache_ms), shared_database_(shared_database) {}

    // The notices that tell this node of other processes' changes (they call forget_cached_list).
    void rely_on(const store::ChangeNotices* notices) { notices_ = notices; }

    // The tournament list while the cached copy is fresh; nullopt when it must be read again (and
    // on a shared database while no change notices are heard, where only the store can tell).
    std::optional<ApiResponse> cached_list();
    ApiResponse list();
    ApiResponse join(const Form& form, const CallContext& context);
    ApiResponse my_contests(const Form& form, const CallContext& context);
    ApiResponse league_players(const Form& form, const CallContext& context);
    ApiResponse join_league(const Form& form, const CallContext& context);
    ApiResponse semifinal_players(const Form& form, const CallContext& context);
    ApiResponse final_players(const Form& form, const CallContext& context);
    ApiResponse league_winner(const Form& form, const CallContext& context);
    ApiResponse semifinal_winner(const Form& form, const CallContext& context);
    ApiResponse final_winner(const Form& form, const CallContext& context);
    ApiResponse history(const Form& form, const CallContext& context);

    static constexpr const char* history_path = "/api/tournament_history_api.php";

    // A change of entries makes the cached list stale at once on this node.
    void forget_cached_list();

private:
    ApiResponse report_winner(const Form& form, const CallContext& context, store::Stage stage, const char* match_field);
    bool other_changes_heard() const { return !shared_database_ || (notices_ && notices_->heard()); }
    bool cache_fresh_locked() const;

    store::Store& store_;
    const Clock& clock_;
    std::int64_t list_cache_ms_;
    bool shared_database_;
    std::mutex cache_mutex_;
    const store::ChangeNotices* notices_ = nullptr;
    std::string cached_body_;
    std::int64_t cached_until_ms_ = 0;
    // Counts the changes forgotten; a list read before one is never kept as fresh after it.
    std::uint64_t changes_ = 0;
    std::uint64_t cached_after_changes_ = 0;
    std::string cached_revision_; // of the tournaments when the cached list was read (shared database)
};

} // namespace wickspin::api
