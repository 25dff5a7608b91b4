#pragma once

#include "server/store/sql_connection.h"

namespace wickspin::store {

// Brings the schema up to the newest version, one transaction per version, recording each in
// schema_version. Safe to run from several processes at once: a version already applied is skipped.
void apply_migrations(SqlConnection& connection);

// The newest schema version this build knows.
int latest_schema_version();

} // namespace wickspin::store
