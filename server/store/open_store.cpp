/*
 * Chooses the database engine and builds its store. A non-empty database_url selects PostgreSQL
 * and sqlite_file is then ignored; otherwise the SQLite file is prepared on disk before the store
 * opens it.
 */
#include "server/store/open_store.h"

#include "server/common/private_files.h"
#include "server/store/postgres_store.h"
#include "server/store/sqlite_store.h"

namespace wickspin::store {

std::unique_ptr<Store> open_sqlite_store(const std::filesystem::path& file, std::size_t connections) {
    try {
        // SQLite makes the -wal and -shm files with the database file's mode, so that one is made first.
        if (file.has_parent_path()) server::make_private_folder(file.parent_path());
        server::make_private_file(file);
        for (const char* companion : {"-wal", "-shm", "-journal"}) server::keep_private_if_present(file.string() + companion);
    } catch (const std::system_error& error) {
        throw StoreError(error.what());
    }
    return std::make_unique<SqliteStore>(file, connections);
}

std::unique_ptr<Store> open_postgres_store(const std::string& url, std::size_t connections) {
    return std::make_unique<PostgresStore>(url, connections);
}

std::unique_ptr<Store> open_store(const StoreLocation& location) {
    if (!location.database_url.empty()) {
        if (!location.database_url.starts_with("postgresql://") && !location.database_url.starts_with("postgres://")) {
            throw StoreError("database_url must be a postgresql:// URL");
        }
        return open_postgres_store(location.database_url, location.connections);
    }
    return open_sqlite_store(location.sqlite_file, location.connections);
}

} // namespace wickspin::store
