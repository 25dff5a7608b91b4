#pragma once

#include <exception>
#include <memory>
#include <string>
#include <unordered_set>

#include "server/store/sql_connection.h"

namespace wickspin::store {

// `url` with a connection time-out unless it sets one: libpq waits for a connection without end.
std::string postgres_connect_string(const std::string& url);
// A libpqxx error as one line, without the connection string its messages may quote.
std::string describe_postgres_error(const std::exception& error);

// A connection to a PostgreSQL server given by a postgresql:// URL.
class PostgresConnection final : public SqlConnection {
public:
    explicit PostgresConnection(const std::string& url);
    ~PostgresConnection() override;

    SqlDialect dialect() const override { return SqlDialect::postgres; }
    void begin(bool write) override;
    void commit() override;
    void rollback() noexcept override;
    std::vector<SqlRow> run(const SqlStatement& statement, const std::vector<SqlValue>& params) override;
    void run_script(const std::string& script) override;

private:
    struct Handles; // libpqxx's connection and open transaction, kept out of this header
    std::unique_ptr<Handles> handles_;
    std::unordered_set<std::string> prepared_;
};

} // namespace wickspin::store
