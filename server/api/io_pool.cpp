/*
 * Runs a fixed set of io_contexts, one thread each, and hands them out in turn. A work guard keeps
 * an idle context running until stop() ends it.
 */
#include "server/api/io_pool.h"

#include <cassert>

namespace wickspin::api {

IoPool::IoPool(std::size_t threads) {
    assert(threads > 0 && "an io pool needs at least one thread");
    for (std::size_t i = 0; i < threads; ++i) {
        contexts_.push_back(std::make_unique<boost::asio::io_context>(1));
        guards_.push_back(boost::asio::make_work_guard(*contexts_.back()));
    }
    for (auto& context : contexts_) threads_.emplace_back([io = context.get()] { io->run(); });
}

IoPool::~IoPool() { stop(); }

boost::asio::io_context& IoPool::next() { return *contexts_[next_++ % contexts_.size()]; }

// Never call this on a pool thread, which would join itself. A repeated call finds no joinable
// thread.
void IoPool::stop() {
    guards_.clear();
    for (auto& context : contexts_) context->stop();
    for (auto& thread : threads_) {
        if (thread.joinable()) thread.join();
    }
}

} // namespace wickspin::api
