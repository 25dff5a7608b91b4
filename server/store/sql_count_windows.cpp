// The count windows of SqlStore: one row per key, locked by an upsert, so nodes on one database
// count every event once and in order.
#include <algorithm>
#include <numeric>

#include "server/store/sql_store.h"

namespace wickspin::store {

namespace {

// Inserts the key's row when it has none, else locks it (the no-op update), and reads it either way.
constexpr SqlStatement lock_count_window{
    "lock_count_window",
    "INSERT INTO count_windows (window_key, start_ms, ends_ms, events, pending) VALUES ($1, 0, 0, 0, 0) "
    "ON CONFLICT (window_key) DO UPDATE SET events = count_windows.events RETURNING start_ms, ends_ms, events, pending"};
constexpr SqlStatement write_count_window{
    "write_count_window",
    "UPDATE count_windows SET start_ms = $2, ends_ms = $3, events = $4, pending = $5 WHERE window_key = $1"};
constexpr SqlStatement delete_count_window{"delete_count_window", "DELETE FROM count_windows WHERE window_key = $1"};
constexpr SqlStatement delete_ended_count_windows{"delete_ended_count_windows", "DELETE FROM count_windows WHERE ends_ms <= $1"};
// On PostgreSQL rows other transactions hold are left for the next sweep: waiting for them while
// holding the rows already deleted could deadlock with a change that locks them in its own order.
// The keys go by as an array, so the delete finds each by its key (an IN would let the planner
// walk the whole table to match them).
constexpr SqlStatement delete_ended_unlocked_count_windows{
    "delete_ended_unlocked_count_windows", "DELETE FROM count_windows WHERE window_key = ANY(ARRAY("
                                           "SELECT window_key FROM count_windows WHERE ends_ms <= $1 FOR UPDATE SKIP LOCKED))"};
constexpr TimeMs count_sweep_every_ms = 60'000;
// On PostgreSQL the windows' transactions commit without waiting for the disk. Every attempt of one
// key queues on its row, so a flush per commit would bound the sign-ins of one account or address
// (many players behind one address) to the disk's flush rate; what a crash of PostgreSQL itself may
// lose is the last fraction of a second of counts, never a write a player sees, and the counts
// left are those of a moment before (the log keeps its order).
constexpr SqlStatement commit_without_flush{"count_windows_commit_without_flush",
                                            "SELECT set_config('synchronous_commit', 'off', true)"};

void commit_without_flush_on_postgres(SqlConnection& db) {
    if (db.dialect() == SqlDialect::postgres) db.run(commit_without_flush, {});
}
constexpr SqlStatement delete_count_windows_around{
    "delete_count_windows_around",
    "DELETE FROM count_windows WHERE length(window_key) >= length($1) + length($2) AND substr(window_key, 1, length($1)) = $1 "
    "AND substr(window_key, length(window_key) - length($2) + 1) = $2 "
    "AND replace(substr(window_key, length($1) + 1, length(window_key) - length($1) - length($2)), ' ', '') = "
    "substr(window_key, length($1) + 1, length(window_key) - length($1) - length($2)) RETURNING window_key"};

} // namespace

void SqlStore::change_count_windows(const std::vector<std::string>& keys, TimeMs now,
                                    const std::function<void(std::vector<CountWindow>&)>& change) {
    auto last_sweep = last_count_sweep_ms_.load();
    if (now - last_sweep >= count_sweep_every_ms && last_count_sweep_ms_.compare_exchange_strong(last_sweep, now)) {
        in_transaction(true, [&](SqlConnection& db) {
            commit_without_flush_on_postgres(db);
            db.run(db.dialect() == SqlDialect::postgres ? delete_ended_unlocked_count_windows : delete_ended_count_windows,
                   {sql_int(now)});
            return true;
        });
    }
    in_transaction(true, [&](SqlConnection& db) {
        commit_without_flush_on_postgres(db);
        std::vector<std::size_t> order(keys.size());
        std::iota(order.begin(), order.end(), std::size_t{0});
        std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
        std::vector<CountWindow> windows(keys.size());
        for (const auto index : order) {
            const auto row = db.run(lock_count_window, {keys[index]}).front();
            windows[index] = {keys[index], as_int(row[0]), as_int(row[1]), static_cast<int>(as_int(row[2])),
                              static_cast<int>(as_int(row[3]))};
        }
        change(windows);
        for (const auto index : order) {
            const auto& window = windows[index];
            if (window.events <= 0 && window.pending <= 0) {
                db.run(delete_count_window, {keys[index]});
            } else {
                db.run(write_count_window, {keys[index], sql_int(window.start_ms), sql_int(window.ends_ms),
                                            sql_int(std::max(0, window.events)), sql_int(std::max(0, window.pending))});
            }
        }
        return true;
    });
}

int SqlStore::forget_count_windows(const std::string& prefix, const std::string& suffix) {
    return in_transaction(true, [&](SqlConnection& db) {
        return static_cast<int>(db.run(delete_count_windows_around, {prefix, suffix}).size());
    });
}

} // namespace wickspin::store
