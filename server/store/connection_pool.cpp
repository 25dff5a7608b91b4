/*
 * Lends connections by count: lent_ plus the idle ones never exceeds size_, and acquire() sleeps
 * until one is idle or another fits.
 */
#include "server/store/connection_pool.h"

#include <cassert>

namespace wickspin::store {

ConnectionPool::Lease::~Lease() {
    if (pool_) pool_->give_back(std::move(connection_));
}

ConnectionPool::ConnectionPool(Factory factory, std::size_t size) : factory_(std::move(factory)), size_(size) {
    assert(size_ > 0 && "a connection pool needs at least one connection");
}

ConnectionPool::Lease ConnectionPool::acquire() {
    std::unique_lock lock(mutex_);
    available_.wait(lock, [this] { return !idle_.empty() || lent_ + idle_.size() < size_; });
    // Counted before unlocking, so the factory can run without the lock while other callers still
    // see the place as taken.
    ++lent_;
    std::unique_ptr<SqlConnection> idle;
    if (!idle_.empty()) {
        idle = std::move(idle_.back());
        idle_.pop_back();
    }
    lock.unlock();
    if (idle && !idle->gone()) return Lease(*this, std::move(idle));
    idle.reset();
    try {
        return Lease(*this, factory_());
    } catch (...) {
        std::lock_guard relock(mutex_);
        --lent_;
        available_.notify_one();
        throw;
    }
}

void ConnectionPool::give_back(std::unique_ptr<SqlConnection> connection) {
    {
        std::lock_guard lock(mutex_);
        --lent_;
        // A discarded connection comes back null: only the count falls, which leaves room to open
        // another.
        if (connection) idle_.push_back(std::move(connection));
    }
    available_.notify_one();
}

} // namespace wickspin::store
