#pragma once

#include <filesystem>

#include "server/store/sql_store.h"
#include "server/store/sqlite_connection.h"

namespace wickspin::store {

// The embedded default: the backend's rules on one SQLite file (WAL), `connections` at once.
class SqliteStore final : public SqlStore {
public:
    // Without `create`, a file that is not there is an error rather than a new, empty database.
    SqliteStore(const std::filesystem::path& file, std::size_t connections,
                std::chrono::milliseconds busy_wait = SqliteConnection::default_busy_wait, SchemaUse schema = SchemaUse::migrate,
                bool create = true)
        : SqlStore(
              [file, busy_wait, create, writers = std::make_shared<SqliteWriterTurn>()] {
                  return std::make_unique<SqliteConnection>(file, writers, busy_wait, create);
              },
              connections, schema) {}
};

} // namespace wickspin::store
