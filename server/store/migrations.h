#pragma once

#include <vector>

#include "server/store/sql_connection.h"

namespace wickspin::store {

// Brings the schema up to the newest version, one transaction per version, recording each in
// schema_version and logging it. Safe to run from several processes at once: a version already
// applied is skipped. Answers the versions it applied. Throws StoreError, changing nothing, for a
// database whose schema is newer than this build's.
std::vector<int> apply_migrations(SqlConnection& connection);

// Throws StoreError unless the schema is this build's version: older (`admin db migrate` brings it
// up) or newer (made by a newer build).
void require_current_schema(SqlConnection& connection);

// The schema version of the database: the highest applied, 0 for a database with no schema yet.
int schema_version(SqlConnection& connection);

// The newest schema version this build knows.
int latest_schema_version();

} // namespace wickspin::store
