#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "server/store/sql_connection.h"

struct sqlite3;
struct sqlite3_stmt;

namespace wickspin::store {

// The writers of one process take turns here before SQLite's own write lock: each goes in as soon
// as the one before it ends, where SQLite's busy handler would sleep and poll (up to 100 ms a try),
// so that under load a waiter could lose to later ones until its time-out ran out. Other processes
// (an admin command) still meet SQLite's lock and its busy time-out.
// A condition variable rather than std::timed_mutex: the timed lock of the latter is a call this
// toolchain's ThreadSanitizer does not see, so it took every unlock after one for a fault.
class SqliteWriterTurn {
public:
    bool try_lock_for(std::chrono::milliseconds wait) {
        std::unique_lock lock(mutex_);
        if (!free_.wait_for(lock, wait, [this] { return !taken_; })) return false;
        taken_ = true;
        return true;
    }
    void unlock() {
        {
            std::lock_guard lock(mutex_);
            taken_ = false;
        }
        free_.notify_one();
    }

private:
    std::mutex mutex_;
    std::condition_variable free_;
    bool taken_ = false;
};

// A connection to the embedded database file, in WAL mode with full syncs, so a committed change
// survives the process being killed. Write transactions take the write lock at once (BEGIN
// IMMEDIATE) after their turn among `writers`; a lock not had within the busy time-out is StoreBusy.
class SqliteConnection final : public SqlConnection {
public:
    static constexpr std::chrono::milliseconds default_busy_wait{10'000};

    // Without `create`, a file that is not there is an error rather than a new, empty database.
    explicit SqliteConnection(const std::filesystem::path& file,
                              std::shared_ptr<SqliteWriterTurn> writers = std::make_shared<SqliteWriterTurn>(),
                              std::chrono::milliseconds busy_wait = default_busy_wait, bool create = true);
    ~SqliteConnection() override;

    SqlDialect dialect() const override { return SqlDialect::sqlite; }
    void begin(bool write) override;
    void commit() override;
    void rollback() noexcept override;
    std::vector<SqlRow> run(const SqlStatement& statement, const std::vector<SqlValue>& params) override;
    void run_script(const std::string& script) override;

private:
    sqlite3_stmt* prepared(const SqlStatement& statement);
    [[noreturn]] void fail(const std::string& what, int code) const;

    void end_turn() noexcept;

    sqlite3* db_ = nullptr;
    std::unordered_map<std::string, sqlite3_stmt*> statements_;
    std::shared_ptr<SqliteWriterTurn> writers_;
    std::chrono::milliseconds busy_wait_;
    bool writer_turn_ = false;
};

} // namespace wickspin::store
