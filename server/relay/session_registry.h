#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace wickspin::relay {

class Session;

// Every live connection, so that a stop can close them all and /healthz can count them.
class SessionRegistry {
public:
    std::uint64_t add(const std::shared_ptr<Session>& session);
    void remove(std::uint64_t id);
    std::size_t size() const;
    // Asks every live connection to close (going away).
    void close_all();

private:
    mutable std::mutex mutex_;
    std::unordered_map<std::uint64_t, std::weak_ptr<Session>> sessions_;
    std::uint64_t next_id_ = 1;
};

} // namespace wickspin::relay
