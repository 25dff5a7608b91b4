#include "server/relay/session_registry.h"

#include <vector>

#include "server/relay/session.h"

namespace wickspin::relay {

std::uint64_t SessionRegistry::add(const std::shared_ptr<Session>& session) {
    const std::lock_guard lock(mutex_);
    const auto id = next_id_++;
    sessions_.emplace(id, session);
    return id;
}

void SessionRegistry::remove(std::uint64_t id) {
    const std::lock_guard lock(mutex_);
    sessions_.erase(id);
}

std::size_t SessionRegistry::size() const {
    const std::lock_guard lock(mutex_);
    return sessions_.size();
}

void SessionRegistry::close_all() {
    std::vector<std::shared_ptr<Session>> live;
    {
        const std::lock_guard lock(mutex_);
        live.reserve(sessions_.size());
        for (const auto& [id, session] : sessions_) {
            if (auto strong = session.lock()) live.push_back(std::move(strong));
        }
    }
    // Outside the lock: dropping the last reference to a session runs its destructor, which removes it.
    for (const auto& session : live) session->close_going_away();
}

} // namespace wickspin::relay
