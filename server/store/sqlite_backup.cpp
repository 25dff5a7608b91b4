/*
 * Copies a live SQLite database into a new file through SQLite's backup API. backup_sqlite makes
 * the target first, then copy_pages opens both files and moves the pages over handles from open
 * that close themselves. SQLite's failures come out as StoreError.
 */
#include "server/store/sqlite_backup.h"

#include <memory>
#include <string>
#include <system_error>

#include <sqlite3.h>

#include "server/common/private_files.h"
#include "server/store/sql_connection.h"

namespace wickspin::store {

namespace {

using Database = std::unique_ptr<sqlite3, decltype(&sqlite3_close)>;

Database open(const std::filesystem::path& file, int flags) {
    sqlite3* handle = nullptr;
    const int rc = sqlite3_open_v2(file.c_str(), &handle, flags, nullptr);
    // SQLite can hand back a handle even when opening fails, so it is owned before rc is checked.
    Database db(handle, &sqlite3_close);
    if (rc != SQLITE_OK) {
        throw StoreError("cannot open " + file.string() + ": " + (handle ? sqlite3_errmsg(handle) : "out of memory"));
    }
    sqlite3_busy_timeout(handle, 10000);
    return db;
}

void copy_pages(const std::filesystem::path& database, const std::filesystem::path& target) {
    auto source = open(database, SQLITE_OPEN_READWRITE);
    auto copy = open(target, SQLITE_OPEN_READWRITE);
    sqlite3_backup* backup = sqlite3_backup_init(copy.get(), "main", source.get(), "main");
    // sqlite3_backup_init leaves its error on the destination connection, so the message is read
    // from copy.
    if (backup == nullptr) throw StoreError("cannot back up " + database.string() + ": " + sqlite3_errmsg(copy.get()));
    int rc = SQLITE_OK;
    // -1: every page in one step, so the copy is one consistent state however busy the server is.
    while ((rc = sqlite3_backup_step(backup, -1)) == SQLITE_BUSY || rc == SQLITE_LOCKED) sqlite3_sleep(50);
    // Must come before the two connections close, on the throwing path too; rc still holds the
    // step's result.
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE) throw StoreError("cannot back up " + database.string() + ": " + sqlite3_errstr(rc));
}

} // namespace

void backup_sqlite(const std::filesystem::path& database, const std::filesystem::path& target) {
    std::error_code exists_error;
    if (std::filesystem::exists(target, exists_error))
        throw StoreError(target.string() + " exists; a backup never overwrites a file");
    try {
        // The file must exist before copy_pages, which opens it without SQLITE_OPEN_CREATE. A
        // failure here is outside the try that deletes the target.
        server::make_private_file(target);
    } catch (const std::system_error& error) {
        throw StoreError(error.what());
    }
    try {
        copy_pages(database, target);
    } catch (...) {
        std::error_code ignored;
        std::filesystem::remove(target, ignored);
        throw;
    }
}

} // namespace wickspin::store
