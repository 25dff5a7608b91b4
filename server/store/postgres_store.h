#pragma once

#include <string>

#include "server/store/postgres_connection.h"
#include "server/store/sql_store.h"

namespace wickspin::store {

// The backend's rules on a PostgreSQL server, for more than one api node.
class PostgresStore final : public SqlStore {
public:
    PostgresStore(const std::string& url, std::size_t connections, SchemaUse schema = SchemaUse::migrate)
        : SqlStore([url] { return std::make_unique<PostgresConnection>(url); }, connections, schema) {}
};

} // namespace wickspin::store
