/*
 * Turns a StoreLocation into an open Store, or into one bare connection for database commands. A
 * non-empty database_url chooses PostgreSQL and sqlite_file is then ignored; otherwise the SQLite
 * file is used. An open that must not create a database checks for the file first, while a
 * creating one prepares the folder and file before SqliteStore gets the path.
 */
#include "server/store/open_store.h"

#include "server/common/private_files.h"
#include "server/store/postgres_store.h"
#include "server/store/sqlite_store.h"

namespace wickspin::store {

namespace {

void require_sqlite_file(const std::filesystem::path& file) {
    std::error_code error;
    // The error_code overload makes an unreachable path count as no file instead of throwing
    // filesystem_error, so the caller gets a StoreError either way.
    if (!std::filesystem::is_regular_file(file, error)) {
        throw StoreError("no database at " + file.string() +
                         " (the server makes it at its first start; check --data, [server] data and [api] sqlite_file)");
    }
}

// Looks at the scheme alone, so a libpq key=value string is refused as well. open_postgres_store
// does not repeat this check.
void require_postgres_url(const std::string& url) {
    if (!url.starts_with("postgresql://") && !url.starts_with("postgres://")) {
        throw StoreError("database_url must be a postgresql:// URL");
    }
}

} // namespace

std::unique_ptr<Store> open_sqlite_store(const std::filesystem::path& file, std::size_t connections, StoreOpening opening) {
    if (!opening.create) {
        require_sqlite_file(file);
        return std::make_unique<SqliteStore>(file, connections, SqliteConnection::default_busy_wait, opening.schema, false);
    }
    try {
        // SQLite makes the -wal and -shm files with the database file's mode, so that one is made first.
        if (file.has_parent_path()) server::make_private_folder(file.parent_path());
        server::make_private_file(file);
        // The suffix is appended to the whole name: game.db gives game.db-wal.
        for (const char* companion : {"-wal", "-shm", "-journal"}) server::keep_private_if_present(file.string() + companion);
    } catch (const std::system_error& error) {
        throw StoreError(error.what());
    }
    return std::make_unique<SqliteStore>(file, connections, SqliteConnection::default_busy_wait, opening.schema);
}

std::unique_ptr<Store> open_postgres_store(const std::string& url, std::size_t connections, StoreOpening opening) {
    return std::make_unique<PostgresStore>(url, connections, opening.schema);
}

std::unique_ptr<Store> open_store(const StoreLocation& location, StoreOpening opening) {
    if (!location.database_url.empty()) {
        require_postgres_url(location.database_url);
        return open_postgres_store(location.database_url, location.connections, opening);
    }
    return open_sqlite_store(location.sqlite_file, location.connections, opening);
}

std::unique_ptr<SqlConnection> connect_existing(const StoreLocation& location) {
    if (!location.database_url.empty()) {
        require_postgres_url(location.database_url);
        return std::make_unique<PostgresConnection>(location.database_url);
    }
    require_sqlite_file(location.sqlite_file);
    // No SchemaUse is passed here, so a command can reach a database that still has to be
    // migrated. The writer turn is new, hence shared with no other connection.
    return std::make_unique<SqliteConnection>(location.sqlite_file, std::make_shared<SqliteWriterTurn>(),
                                              SqliteConnection::default_busy_wait, false);
}

} // namespace wickspin::store
