#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>

#include "server/store/sql_connection.h"
#include "server/store/store.h"

namespace wickspin::store {

// Where the backend keeps its data: a postgresql:// URL, or else the SQLite file.
struct StoreLocation {
    std::string database_url;          // empty: SQLite
    std::filesystem::path sqlite_file; // used when database_url is empty
    std::size_t connections = 4;
};

// How a store is opened: by the server, which makes a SQLite file (and its folder) that is not
// there yet and migrates; or by an operator's command, which opens only a database that is there
// (a mistyped --data, or root on a fresh folder, must not leave an empty database behind).
struct StoreOpening {
    SchemaUse schema = SchemaUse::migrate;
    bool create = true;
};
inline constexpr StoreOpening existing_database{SchemaUse::require_current, false};

// The embedded default: one SQLite file in WAL mode.
std::unique_ptr<Store> open_sqlite_store(const std::filesystem::path& file, std::size_t connections, StoreOpening opening = {});
// A PostgreSQL server, for more than one machine.
std::unique_ptr<Store> open_postgres_store(const std::string& url, std::size_t connections, StoreOpening opening = {});
// Picks one of the two by `location`; throws StoreError when the database cannot be opened, and
// without `opening.create` when there is no SQLite file.
std::unique_ptr<Store> open_store(const StoreLocation& location, StoreOpening opening = {});
// One connection to the database of `location`, which must be there (a SQLite file is not made),
// for the operator's database commands.
std::unique_ptr<SqlConnection> connect_existing(const StoreLocation& location);

} // namespace wickspin::store
