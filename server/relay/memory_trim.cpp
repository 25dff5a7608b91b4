/*
 * Folds bursts of trim requests into one delayed malloc_trim: the first request starts the timer,
 * and later ones are dropped while it runs, so steady traffic cannot keep postponing the trim.
 */
#include "server/relay/memory_trim.h"

#include <malloc.h>

namespace wickspin::relay {

MemoryTrim::MemoryTrim(boost::asio::io_context& io, std::chrono::milliseconds pause) : timer_(io), pause_(pause) {}

void MemoryTrim::soon() {
    const std::lock_guard lock(mutex_);
    if (pending_ || stopped_) return;
    pending_ = true;
    timer_.expires_after(pause_);
    // Holds only a weak pointer, so a waiting timer does not keep the object alive; it must be
    // owned by a shared_ptr, or the lock fails and nothing is trimmed.
    timer_.async_wait([weak_self = weak_from_this()](const boost::system::error_code& error) {
        const auto self = weak_self.lock();
        if (error || !self) return;
        {
            // Cleared before the trim, so a request made during malloc_trim starts a new wait.
            const std::lock_guard pending_lock(self->mutex_);
            self->pending_ = false;
        }
        malloc_trim(0);
        self->trims_.fetch_add(1, std::memory_order_relaxed);
    });
}

void MemoryTrim::stop() {
    const std::lock_guard lock(mutex_);
    stopped_ = true;
    timer_.cancel();
}

} // namespace wickspin::relay
