#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "server/relay/relay_clock.h"
#include "server/relay/relay_settings.h"
#include "server/relay/room_directory.h"
#include "server/relay/session_registry.h"
#include "server/relay/user_verifier.h"

namespace wickspin::relay {

namespace cluster {
class ClusterDirectory;
struct DirectoryAnswer;
} // namespace cluster

// The limits a reload may change while connections are open: read by each session as it needs
// them (the frame budget when a connection starts), written by a reload.
struct LiveLimits {
    std::atomic<int> max_frames_per_second{0};
    std::atomic<int> max_frame_burst{0};
    std::atomic<int> max_bad_frames{0};
    void take(const RelaySettings& settings) {
        max_frames_per_second.store(settings.max_frames_per_second, std::memory_order_relaxed);
        max_frame_burst.store(settings.max_frame_burst, std::memory_order_relaxed);
        max_bad_frames.store(settings.max_bad_frames, std::memory_order_relaxed);
    }
};

// What every connection of one relay shares; sessions hold it so it outlives the last of them.
struct RelayContext {
    RelaySettings settings; // as at start: the reloadable limits are read from `limits`
    LiveLimits limits;
    std::shared_ptr<RoomDirectory> directory;
    SessionRegistry registry;
    std::unique_ptr<UserVerifier> verifier;
    std::shared_ptr<const RelayClock> clock; // the rate limits' and the heartbeat's time
    // The cluster's room directory; none for a lone relay.
    std::shared_ptr<cluster::ClusterDirectory> cluster;
    std::atomic<std::uint64_t> redirects{0};  // players sent to the node that holds their room
    std::atomic<std::uint64_t> frames_in{0};  // whole frames read from clients
    std::atomic<std::uint64_t> frames_out{0}; // frames written to clients
    // Stopping: no new room or match; the matches under way go on for the stop's grace.
    std::atomic<bool> draining{false};
};

} // namespace wickspin::relay
