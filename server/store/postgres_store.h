#pragma once

#include <string>

#include "server/store/postgres_change_listener.h"
#include "server/store/postgres_connection.h"
#include "server/store/sql_store.h"

namespace wickspin::store {

// The channel of the tournaments' change notices: a trigger on the tournaments table notifies it
// with the schema's name whenever a transaction that changed a tournament commits.
constexpr const char* tournament_changes_channel = "wickspin_tournaments";

// The backend's rules on a PostgreSQL server, for more than one api node.
class PostgresStore final : public SqlStore {
public:
    PostgresStore(const std::string& url, std::size_t connections, SchemaUse schema = SchemaUse::migrate)
        : SqlStore([url] { return std::make_unique<PostgresConnection>(url); }, connections, schema), url_(url) {}

    std::unique_ptr<ChangeNotices> listen_for_tournament_changes(ChangeCallback changed) override {
        return std::make_unique<PostgresChangeListener>(url_, tournament_changes_channel, std::move(changed));
    }

private:
    std::string url_;
};

} // namespace wickspin::store
