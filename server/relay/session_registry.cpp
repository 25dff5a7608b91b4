#include "server/relay/session_registry.h"

#include "server/relay/session.h"

namespace wickspin::relay {

std::uint64_t SessionRegistry::add(const std::shared_ptr<Session>& session) {
    const std::lock_guard lock(mutex_);
    const auto id = next_id_++;
    sessions_.emplace(id, Entry{session, session.get()});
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

std::vector<std::shared_ptr<Session>> SessionRegistry::live() const {
    std::vector<std::shared_ptr<Session>> live;
    const std::lock_guard lock(mutex_);
    live.reserve(sessions_.size());
    for (const auto& [id, entry] : sessions_) {
        if (auto strong = entry.session.lock()) live.push_back(std::move(strong));
    }
    return live;
}

void SessionRegistry::close_all() {
    for (const auto& session : live()) session->close_going_away();
}

} // namespace wickspin::relay
