#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>

#include "server/store/sql_connection.h"

struct sqlite3;
struct sqlite3_stmt;

namespace wickspin::store {

// A connection to the embedded database file, in WAL mode with full syncs, so a committed change
// survives the process being killed.
class SqliteConnection final : public SqlConnection {
public:
    // Without `create`, a file that is not there is an error rather than a new, empty database.
    explicit SqliteConnection(const std::filesystem::path& file, bool create = true);
    ~SqliteConnection() override;

    SqlDialect dialect() const override { return SqlDialect::sqlite; }
    void begin(bool write) override;
    void commit() override;
    void rollback() noexcept override;
    std::vector<SqlRow> run(const SqlStatement& statement, const std::vector<SqlValue>& params) override;
    void run_script(const std::string& script) override;

private:
    sqlite3_stmt* prepared(const SqlStatement& statement);
    [[noreturn]] void fail(const std::string& what) const;

    sqlite3* db_ = nullptr;
    std::unordered_map<std::string, sqlite3_stmt*> statements_;
};

} // namespace wickspin::store
