#pragma once

#include <memory>
#include <string>
#include <unordered_set>

#include "server/store/sql_connection.h"

namespace wickspin::store {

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
    bool gone() const override;

private:
    struct Handles; // libpqxx's connection and open transaction, kept out of this header
    std::unique_ptr<Handles> handles_;
    std::unordered_set<std::string> prepared_;
};

} // namespace wickspin::store
