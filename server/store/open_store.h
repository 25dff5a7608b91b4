#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>

#include "server/store/store.h"

namespace wickspin::store {

// Where the backend keeps its data: a postgresql:// URL, or else the SQLite file.
struct StoreLocation {
    std::string database_url;          // empty: SQLite
    std::filesystem::path sqlite_file; // used when database_url is empty
    std::size_t connections = 4;
};

// The embedded default: one SQLite file in WAL mode.
std::unique_ptr<Store> open_sqlite_store(const std::filesystem::path& file, std::size_t connections);
// A PostgreSQL server, for more than one machine.
std::unique_ptr<Store> open_postgres_store(const std::string& url, std::size_t connections);
// Picks one of the two by `location`; throws StoreError when the database cannot be opened.
std::unique_ptr<Store> open_store(const StoreLocation& location);

} // namespace wickspin::store
