/*
 * Opens a SQLite file or a scratch PostgreSQL schema for a store test; whether the constructor
 * made schema_ decides which engine the later opens use.
 */
#include "testsupport/server/scratch_database.h"

#include "server/store/open_store.h"
#include "server/store/postgres_connection.h"
#include "server/store/sqlite_connection.h"

namespace wickspin::api::testing {

ScratchDatabase::ScratchDatabase(Engine engine) : engine_(engine) {
    if (engine != Engine::postgres) return;
    if (const auto url = test_postgres_url()) schema_ = std::make_unique<ScratchSchema>(*url);
}

// Check available() first: with PostgreSQL asked for but no test URL, schema_ stays null and this
// opens the SQLite file.
std::unique_ptr<store::Store> ScratchDatabase::open_store() const {
    return schema_ ? store::open_postgres_store(schema_->url(), 1) : store::open_sqlite_store(file(), 1);
}

std::unique_ptr<store::SqlConnection> ScratchDatabase::connect() const {
    if (schema_) return std::make_unique<store::PostgresConnection>(schema_->url());
    return std::make_unique<store::SqliteConnection>(file());
}

} // namespace wickspin::api::testing
