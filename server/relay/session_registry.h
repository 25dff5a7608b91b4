#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace wickspin::relay {

class Session;

// Every live connection, so that a stop can close them all, /healthz can count them and
// the heartbeat can find the quiet ones.
class SessionRegistry {
public:
    std::uint64_t add(const std::shared_ptr<Session>& session);
    void remove(std::uint64_t id);
    std::size_t size() const;
    // Asks every live connection to close (going away).
    void close_all();
    // Every live connection. Dropping the last reference to a session runs its destructor, which
    // removes it from here: callers hold these outside the registry's lock, never under it.
    std::vector<std::shared_ptr<Session>> live() const;
    // The live connections `pick` chooses, without taking a reference to the others (so that no
    // destructor runs under the lock). `pick` runs under the registry's lock on a session that
    // may be in its destructor, before it left the registry: it may only read the session's atomics.
    template <class Pick> std::vector<std::shared_ptr<Session>> select(Pick pick) const {
        std::vector<std::shared_ptr<Session>> chosen;
        const std::lock_guard lock(mutex_);
        for (const auto& [id, entry] : sessions_) {
            if (!pick(*entry.raw)) continue;
            if (auto strong = entry.session.lock()) chosen.push_back(std::move(strong));
        }
        return chosen;
    }

private:
    struct Entry {
        std::weak_ptr<Session> session;
        const Session* raw; // valid while the entry is: a session leaves in its destructor
    };
    mutable std::mutex mutex_;
    std::unordered_map<std::uint64_t, Entry> sessions_;
    std::uint64_t next_id_ = 1;
};

} // namespace wickspin::relay
