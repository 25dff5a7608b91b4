#pragma once

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace wickspin::console {

// What one relay node answered for its rooms (its operator endpoint), or why it did not.
struct RelayNodeRooms {
    std::string url;
    std::optional<nlohmann::json> rooms; // {"node","connections","room_count","rooms":[...]}
    std::string error;
};

// The relay nodes the console looks after, each asked at its own port with the service key
// (docs/relay.md, "Operator calls"). Thread-safe.
class RelayNodes {
public:
    RelayNodes(std::vector<std::string> urls, std::string service_key);
    // The relay of this process, once it listens.
    void add(std::string url);
    std::vector<std::string> urls() const;
    // Every node's rooms, asked one after the other (each within a few seconds).
    std::vector<RelayNodeRooms> rooms() const;
    // POSTs `body` to `path` of node `node`: nullopt when done, else why not.
    std::optional<std::string> call(std::size_t node, const std::string& path, const nlohmann::json& body) const;

private:
    mutable std::mutex mutex_;
    std::vector<std::string> urls_;
    std::string service_key_;
};

} // namespace wickspin::console
