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
    // Tells every live connection the relay is stopping, and closes it; with `unless_playing`, only
    // those not in a match under way.
    void close_restarting(bool unless_playing);
    // Every live connection. Dropping the last reference to a session runs its destructor, which
    // removes it from here: callers hold these outside the registry's lock, never under it.
    std::vector<std::shared_ptr<Session>> live() const;
    // The connections added since the last call, for the heartbeat to schedule (it takes them every
    // look, so the list stays short).
    std::vector<std::uint64_t> take_added();
    // The live connection of each id, in the same order; none for an id that has gone. As with
    // live(), the caller holds these outside the registry's lock.
    std::vector<std::shared_ptr<Session>> find(const std::vector<std::uint64_t>& ids) const;

private:
    mutable std::mutex mutex_;
    std::unordered_map<std::uint64_t, std::weak_ptr<Session>> sessions_;
    std::vector<std::uint64_t> added_;
    std::uint64_t next_id_ = 1;
};

} // namespace wickspin::relay
