#include "server/store/open_store.h"

#include "server/store/postgres_store.h"
#include "server/store/sqlite_store.h"

namespace wickspin::store {

std::unique_ptr<Store> open_sqlite_store(const std::filesystem::path& file, std::size_t connections) {
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path());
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
