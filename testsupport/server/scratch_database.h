#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "server/store/sql_connection.h"
#include "server/store/store.h"
#include "testsupport/server/api_test_support.h"

namespace wickspin::api::testing {

// The database of a store test parameterised by engine: a SQLite file in a scratch folder, or a
// scratch schema on the test PostgreSQL server. Not available when the engine is PostgreSQL and no
// test server is set: the test then skips with no_postgres_message.
class ScratchDatabase {
public:
    explicit ScratchDatabase(Engine engine);

    [[nodiscard]] bool available() const { return engine_ == Engine::sqlite || schema_ != nullptr; }
    // The store on it, with one connection.
    [[nodiscard]] std::unique_ptr<store::Store> open_store() const;
    // A connection of its own to it, for what a test does beside the store.
    [[nodiscard]] std::unique_ptr<store::SqlConnection> connect() const;
    // The schema's URL on PostgreSQL; empty on SQLite.
    [[nodiscard]] std::string postgres_url() const { return schema_ ? schema_->url() : std::string(); }

private:
    [[nodiscard]] std::filesystem::path file() const { return folder_.path() / "wickspin.db"; }

    Engine engine_;
    ScratchDir folder_;
    std::unique_ptr<ScratchSchema> schema_;
};

} // namespace wickspin::api::testing
