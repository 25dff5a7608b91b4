#pragma once

#include <filesystem>

#include "server/store/sql_store.h"
#include "server/store/sqlite_connection.h"

namespace wickspin::store {

// The embedded default: the backend's rules on one SQLite file (WAL), `connections` at once.
class SqliteStore final : public SqlStore {
public:
    SqliteStore(const std::filesystem::path& file, std::size_t connections, SchemaUse schema = SchemaUse::migrate,
                bool create = true)
        : SqlStore([file, create] { return std::make_unique<SqliteConnection>(file, create); }, connections, schema) {}
};

} // namespace wickspin::store
