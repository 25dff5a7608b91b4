/*
 * Runs the store's SQL on one SQLite handle, turning SQLite's result codes into StoreBusy or
 * StoreError. A write transaction holds two things, the turn shared through writers_ and then
 * SQLite's write lock, and commit or rollback gives both back. Statements are prepared once, kept
 * by name until the connection closes, and reset and bound afresh for each run.
 */
#include "server/store/sqlite_connection.h"

#include <utility>

#include <sqlite3.h>

#include "server/store/sql_text.h"
#include "server/store/storable_text.h"

namespace wickspin::store {

namespace {
// Extended codes keep the primary code in the low byte: SQLITE_BUSY_SNAPSHOT is 517, and 517 &
// 0xff is 5, SQLITE_BUSY.
bool is_busy(int code) {
    const int primary = code & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}
} // namespace

SqliteConnection::SqliteConnection(const std::filesystem::path& file, std::shared_ptr<SqliteWriterTurn> writers,
                                   std::chrono::milliseconds busy_wait, bool create)
    : writers_(std::move(writers)), busy_wait_(busy_wait) {
    // With NOMUTEX SQLite does not serialise calls on this handle, so only one thread may use it
    // at a time.
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(file.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
        // Copied before the close, because the message belongs to the handle.
        const std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        db_ = nullptr;
        throw StoreError("cannot open " + file.string() + ": " + message);
    }
    sqlite3_busy_timeout(db_, static_cast<int>(busy_wait_.count()));
    run_script("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON;");
}

SqliteConnection::~SqliteConnection() {
    // Hands back a turn still held, so other connections need not wait for it. Statements are
    // finalized next, as sqlite3_close refuses a handle that still has some.
    rollback();
    for (auto& [name, statement] : statements_) sqlite3_finalize(statement);
    sqlite3_close(db_);
}

void SqliteConnection::fail(const std::string& what, int code) const {
    const std::string message = what + ": " + sqlite3_errmsg(db_);
    if (is_busy(code)) throw StoreBusy(message);
    throw StoreError(message);
}

void SqliteConnection::begin(bool write) {
    if (!write) {
        run_script("BEGIN");
        return;
    }
    // This wait and SQLite's own busy wait each get the full busy_wait_, so with 10,000 ms a
    // writer may wait about 20 s in all.
    if (!writers_->try_lock_for(busy_wait_)) {
        throw StoreBusy("sqlite: no turn to write within " + std::to_string(busy_wait_.count()) + " ms");
    }
    writer_turn_ = true;
    try {
        // IMMEDIATE takes the write lock up front, so two writers wait for each other instead of deadlocking.
        run_script("BEGIN IMMEDIATE");
    } catch (...) {
        end_turn();
        throw;
    }
}

void SqliteConnection::commit() {
    // If COMMIT throws, the turn stays held until rollback() or the destructor releases it.
    run_script("COMMIT");
    end_turn();
}

void SqliteConnection::rollback() noexcept {
    // Autocommit is on when no transaction is open, which includes one SQLite has already rolled
    // back itself after an error.
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    end_turn();
}

void SqliteConnection::end_turn() noexcept {
    // unlock() frees the turn whoever holds it, so without this check a rollback after a commit
    // could release another connection's turn.
    if (!writer_turn_) return;
    writer_turn_ = false;
    writers_->unlock();
}

sqlite3_stmt* SqliteConnection::prepared(const SqlStatement& statement) {
    // Only the name is looked up, so a name must stand for one text on this connection.
    if (auto found = statements_.find(statement.name); found != statements_.end()) return found->second;
    const std::string text = numbered_params_for_sqlite(statement.text);
    sqlite3_stmt* handle = nullptr;
    if (const int rc = sqlite3_prepare_v3(db_, text.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &handle, nullptr); rc != SQLITE_OK) {
        fail(std::string("cannot prepare ") + statement.name, rc);
    }
    statements_.emplace(statement.name, handle);
    return handle;
}

std::vector<SqlRow> SqliteConnection::run(const SqlStatement& statement, const std::vector<SqlValue>& params) {
    require_storable_text(statement, params);
    sqlite3_stmt* handle = prepared(statement);
    sqlite3_reset(handle);
    // A reset keeps old bindings; clearing them makes a parameter left out NULL instead of the
    // previous run's value.
    sqlite3_clear_bindings(handle);
    for (std::size_t i = 0; i < params.size(); ++i) {
        const int index = static_cast<int>(i) + 1;
        // SQLite counts parameters from 1, so params[0] goes to index 1. SQLITE_TRANSIENT makes it
        // copy the text.
        const int rc =
            params[i] ? sqlite3_bind_text(handle, index, params[i]->data(), static_cast<int>(params[i]->size()), SQLITE_TRANSIENT)
                      : sqlite3_bind_null(handle, index);
        if (rc != SQLITE_OK) fail(std::string("cannot bind ") + statement.name, rc);
    }
    std::vector<SqlRow> rows;
    const int columns = sqlite3_column_count(handle);
    for (;;) {
        const int rc = sqlite3_step(handle);
        if (rc == SQLITE_DONE) break;
        if (rc != SQLITE_ROW) {
            sqlite3_reset(handle);
            fail(std::string("cannot run ") + statement.name, rc);
        }
        SqlRow row;
        row.reserve(static_cast<std::size_t>(columns));
        for (int c = 0; c < columns; ++c) {
            if (sqlite3_column_type(handle, c) == SQLITE_NULL) {
                row.emplace_back(std::nullopt);
            } else {
                // Read the text before its byte count: the call converts other types first, so an
                // integer 42 becomes "42" with length 2.
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(handle, c));
                row.emplace_back(std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(handle, c))));
            }
        }
        rows.push_back(std::move(row));
    }
    sqlite3_reset(handle);
    return rows;
}

void SqliteConnection::run_script(const std::string& script) {
    char* error = nullptr;
    // Execution stops at the first failing statement; outside a transaction, earlier ones keep
    // their effect.
    if (const int code = sqlite3_exec(db_, script.c_str(), nullptr, nullptr, &error); code != SQLITE_OK) {
        const std::string message = error ? error : "unknown error";
        sqlite3_free(error);
        if (is_busy(code)) throw StoreBusy("sqlite: " + message);
        throw StoreError("sqlite: " + message);
    }
}

} // namespace wickspin::store
