#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "server/store/sql_connection.h"

namespace wickspin::store {

// A fixed number of connections handed out one caller at a time; acquire() blocks when all are
// lent. Connections are opened on first need, and one that failed is dropped and reopened later.
// One the server ended while it waited in the pool (the database restarted, or dropped it) is
// replaced as it is taken, so no call meets it.
class ConnectionPool {
public:
    using Factory = std::function<std::unique_ptr<SqlConnection>()>;

    class Lease {
    public:
        Lease(ConnectionPool& pool, std::unique_ptr<SqlConnection> connection)
            : pool_(&pool), connection_(std::move(connection)) {}
        Lease(Lease&& other) noexcept : pool_(std::exchange(other.pool_, nullptr)), connection_(std::move(other.connection_)) {}
        Lease& operator=(Lease&&) = delete;
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        ~Lease();
        SqlConnection& operator*() const { return *connection_; }
        SqlConnection* operator->() const { return connection_.get(); }
        // The connection is broken: close it instead of lending it again.
        void discard() { connection_.reset(); }

    private:
        ConnectionPool* pool_;
        std::unique_ptr<SqlConnection> connection_;
    };

    ConnectionPool(Factory factory, std::size_t size);
    Lease acquire();

private:
    void give_back(std::unique_ptr<SqlConnection> connection);

    Factory factory_;
    std::mutex mutex_;
    std::condition_variable available_;
    std::vector<std::unique_ptr<SqlConnection>> idle_;
    std::size_t lent_ = 0;
    std::size_t size_;
};

} // namespace wickspin::store
