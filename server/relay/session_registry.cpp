/*
 * Keeps the process's sessions findable by id without keeping them alive: a weak pointer per id
 * sits behind one mutex. add() also logs the new id for the heartbeat, which collects it through
 * take_added() and turns ids back into sessions with find(). The two close calls work on live()'s
 * snapshot, so the mutex is already free when a session closes or its last reference goes.
 */
#include "server/relay/session_registry.h"

#include "server/relay/session.h"

namespace wickspin::relay {

std::uint64_t SessionRegistry::add(const std::shared_ptr<Session>& session) {
    const std::lock_guard lock(mutex_);
    const auto id = next_id_++;
    sessions_.emplace(id, session);
    added_.push_back(id);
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
    for (const auto& [id, session] : sessions_) {
        if (auto strong = session.lock()) live.push_back(std::move(strong));
    }
    return live;
}

std::vector<std::uint64_t> SessionRegistry::take_added() {
    std::vector<std::uint64_t> added;
    const std::lock_guard lock(mutex_);
    // Swapping empties the list in constant time. remove() does not touch it, so an id taken here
    // may already be gone; find() then yields null.
    added.swap(added_);
    return added;
}

std::vector<std::shared_ptr<Session>> SessionRegistry::find(const std::vector<std::uint64_t>& ids) const {
    std::vector<std::shared_ptr<Session>> found(ids.size());
    const std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (const auto entry = sessions_.find(ids[i]); entry != sessions_.end()) found[i] = entry->second.lock();
    }
    return found;
}

void SessionRegistry::close_all() {
    for (const auto& session : live()) session->close_going_away();
}

void SessionRegistry::close_restarting(bool unless_playing) {
    for (const auto& session : live()) session->close_restarting(unless_playing);
}

} // namespace wickspin::relay
