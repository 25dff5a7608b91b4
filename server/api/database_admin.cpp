/*
 * Runs the operator's db subcommands: the argument list picks a verb, and its helper opens the
 * database, prints tab-separated lines and returns the exit code. Every helper that opens the
 * database goes through the same location and refuses to create one. Nothing here catches a store
 * error, so a failed open or migration reaches the caller as an exception rather than as a code.
 */
#include "server/api/database_admin.h"

#include <iostream>

#include "server/store/migrations.h"
#include "server/store/open_store.h"
#include "server/store/sqlite_backup.h"

namespace wickspin::api {

namespace {

store::StoreLocation location_of(const ApiSettings& settings) { return {settings.database_url, settings.sqlite_path(), 1}; }

std::string where(const ApiSettings& settings) {
    return settings.database_url.empty() ? "sqlite " + settings.sqlite_path().string() : "postgresql";
}

int status(const ApiSettings& settings) {
    const auto connection = store::connect_existing(location_of(settings));
    const int version = store::schema_version(*connection);
    const int latest = store::latest_schema_version();
    std::cout << "database\t" << where(settings) << "\n";
    std::cout << "schema\t" << version << "\n";
    std::cout << "this build\t" << latest << "\n";
    // Being behind still exits 0, since migrating cures it: version 3 against latest 5 reports 2
    // migrations. A newer schema exits 1.
    if (version == latest) {
        std::cout << "state\tcurrent\n";
    } else if (version < latest) {
        std::cout << "state\tbehind: " << latest - version << " migration(s) to apply (admin db migrate)\n";
    } else {
        std::cout << "state\tnewer than this build: run the wickspin-server that made it\n";
        return 1;
    }
    return 0;
}

int migrate(const ApiSettings& settings) {
    const auto connection = store::connect_existing(location_of(settings));
    const auto applied = store::apply_migrations(*connection);
    for (const int version : applied) std::cout << "applied\t" << version << "\n";
    // The version printed is this build's latest, not read again, so it relies on apply_migrations
    // throwing when it cannot get there.
    std::cout << "schema\t" << store::latest_schema_version() << (applied.empty() ? " (nothing to apply)" : "") << "\n";
    return 0;
}

int backup(const ApiSettings& settings, const std::string& target) {
    if (!settings.database_url.empty()) {
        std::cerr << "admin: the database is PostgreSQL: back it up with pg_dump (docs/install.md)\n";
        return 2;
    }
    (void)store::connect_existing(location_of(settings)); // says so when there is no database
    store::backup_sqlite(settings.sqlite_path(), target);
    std::cout << "backup\t" << target << "\n";
    return 0;
}

} // namespace

std::optional<int> database_command(const ApiSettings& settings, const std::vector<std::string>& args) {
    // A bare "db" gives an empty verb, which matches nothing below and ends in nullopt.
    const std::string verb = args.size() > 1 ? args[1] : "";
    if (verb == "status" && args.size() == 2) return status(settings);
    if (verb == "migrate" && args.size() == 2) return migrate(settings);
    if (verb == "backup" && args.size() == 3 && !args[2].empty()) return backup(settings, args[2]);
    return std::nullopt;
}

} // namespace wickspin::api
