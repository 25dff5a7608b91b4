#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace wickspin::store {

// A bound value or a column value: text, or nullopt for SQL NULL. Numbers travel as their decimal text.
using SqlValue = std::optional<std::string>;
using SqlRow = std::vector<SqlValue>;

inline SqlValue sql_int(std::int64_t value) { return std::to_string(value); }
// A column read back: NULL reads as 0 or as empty text.
inline std::int64_t as_int(const SqlValue& value) { return value ? std::stoll(*value) : 0; }
inline std::string as_text(const SqlValue& value) { return value.value_or(std::string{}); }

// One statement of the backend: a stable name (the prepared statement's key) and its text with
// numbered parameters $1..$n.
struct SqlStatement {
    const char* name;
    const char* text;
};

enum class SqlDialect { sqlite, postgres };

// The database failed in a way the caller cannot fix (connection lost, disk full, schema broken).
class StoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The database is up but did not let this call in in time (another writer held its lock past the
// wait): the caller may try again soon; the connection is sound.
class StoreBusy : public StoreError {
public:
    using StoreError::StoreError;
};

// One database connection, used by one thread at a time. Every statement is prepared once per
// connection and cached by name; parameters are always bound, never spliced into the text.
class SqlConnection {
public:
    SqlConnection() = default;
    SqlConnection(const SqlConnection&) = delete;
    SqlConnection& operator=(const SqlConnection&) = delete;
    virtual ~SqlConnection() = default;

    virtual SqlDialect dialect() const = 0;
    // Starts a transaction; `write` takes the write lock at once where the engine has one (SQLite).
    virtual void begin(bool write) = 0;
    virtual void commit() = 0;
    virtual void rollback() noexcept = 0;
    virtual std::vector<SqlRow> run(const SqlStatement& statement, const std::vector<SqlValue>& params) = 0;
    // Runs schema text with no parameters (migrations only; never built from outside input).
    virtual void run_script(const std::string& script) = 0;
};

} // namespace wickspin::store
