/*
 * Runs the store's SQL over one libpqxx connection, turning libpqxx failures into StoreError or
 * StoreBusy. Between begin and commit or rollback, statements join the open transaction; outside
 * it, each call runs in a short-lived nontransaction. The set of prepared names lasts as long as
 * the connection, across transactions.
 */
#include "server/store/postgres_connection.h"

#include <pqxx/pqxx>

#include "server/store/storable_text.h"

namespace wickspin::store {

namespace {
// libpqxx's messages can quote the connection string; keep only the first line, without the URL.
std::string describe(const std::exception& error) {
    std::string message = error.what();
    if (const auto newline = message.find('\n'); newline != std::string::npos) message.resize(newline);
    return "postgresql: " + message;
}

// libpq waits for a connection without end by default: a database host that stopped answering would
// hold a worker (and its request) forever instead of failing it with a 503.
std::string with_connect_timeout(const std::string& url) {
    if (url.find("connect_timeout=") != std::string::npos) return url;
    // A URL ending in "/db" gains "?connect_timeout=10"; one ending in "/db?application_name=x"
    // gains "&connect_timeout=10".
    return url + (url.find('?') == std::string::npos ? "?" : "&") + "connect_timeout=10";
}
} // namespace

std::string postgres_connect_string(const std::string& url) { return with_connect_timeout(url); }
std::string describe_postgres_error(const std::exception& error) { return describe(error); }

struct PostgresConnection::Handles {
    // Declared before the transaction, which refers to it: members are destroyed in reverse order,
    // so the transaction goes first.
    std::unique_ptr<pqxx::connection> connection;
    std::unique_ptr<pqxx::work> transaction;
};

PostgresConnection::PostgresConnection(const std::string& url) {
    try {
        handles_ = std::make_unique<Handles>();
        handles_->connection = std::make_unique<pqxx::connection>(with_connect_timeout(url));
    } catch (const std::exception& error) {
        throw StoreError(describe(error));
    }
}

PostgresConnection::~PostgresConnection() {
    if (handles_) handles_->transaction.reset();
}

// The flag is ignored because PostgreSQL has no database-wide write lock to take up front. A
// second begin while a transaction is open fails, as libpqxx allows one at a time per connection.
void PostgresConnection::begin(bool /*write*/) {
    try {
        handles_->transaction = std::make_unique<pqxx::work>(*handles_->connection);
    } catch (const std::exception& error) {
        throw StoreError(describe(error));
    }
}

void PostgresConnection::commit() {
    try {
        handles_->transaction->commit();
        handles_->transaction.reset();
    } catch (const std::exception& error) {
        // Dropped on failure too, or later statements would still be sent to the finished
        // transaction.
        handles_->transaction.reset();
        throw StoreError(describe(error));
    }
}

void PostgresConnection::rollback() noexcept {
    try {
        if (handles_->transaction) handles_->transaction->abort();
    } catch (...) {
        // The connection is gone; dropping the transaction object is all that is left to do.
    }
    handles_->transaction.reset();
}

std::vector<SqlRow> PostgresConnection::run(const SqlStatement& statement, const std::vector<SqlValue>& params) {
    // Stands outside the try, so what it throws reaches the caller with its own type.
    require_storable_text(statement, params);
    try {
        if (!prepared_.contains(statement.name)) {
            handles_->connection->prepare(statement.name, statement.text);
            // Recorded only once prepare succeeded, so a failed one is tried again on the next
            // run. A rollback doesn't undo it: PostgreSQL keeps prepared statements for the whole
            // session.
            prepared_.insert(statement.name);
        }
        std::vector<const char*> values;
        values.reserve(params.size());
        // The pointers borrow from params, which must outlive the execution; nullptr binds SQL
        // NULL, while an empty string stays an empty string.
        for (const auto& param : params) values.push_back(param ? param->c_str() : nullptr);
        const auto run_in = [&](pqxx::transaction_base& transaction) {
            return transaction.exec_prepared(statement.name, pqxx::prepare::make_dynamic_params(values));
        };
        pqxx::result result;
        if (handles_->transaction) {
            result = run_in(*handles_->transaction);
        } else {
            pqxx::nontransaction once(*handles_->connection);
            result = run_in(once);
        }
        std::vector<SqlRow> rows;
        rows.reserve(result.size());
        for (const auto& source : result) {
            SqlRow row;
            row.reserve(source.size());
            for (const auto& field : source) {
                row.emplace_back(field.is_null() ? SqlValue{} : SqlValue{std::string(field.c_str(), field.size())});
            }
            rows.push_back(std::move(row));
        }
        return rows;
    } catch (const pqxx::deadlock_detected& error) {
        throw StoreBusy(describe(error)); // the other transaction went on; this one may simply be tried again
    } catch (const std::exception& error) {
        throw StoreError(describe(error));
    }
}

void PostgresConnection::run_script(const std::string& script) {
    try {
        // Inside an open transaction the script commits or rolls back with it.
        if (handles_->transaction) {
            handles_->transaction->exec(script);
        } else {
            pqxx::nontransaction once(*handles_->connection);
            once.exec(script);
        }
    } catch (const std::exception& error) {
        throw StoreError(describe(error));
    }
}

} // namespace wickspin::store
