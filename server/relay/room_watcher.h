#pragma once

#include <string>

namespace wickspin::relay {

// Told of the changes to a relay's rooms that others may need to know (the cluster's directory).
// Called under the room directory's lock: an implementation only queues work.
class RoomWatcher {
public:
    virtual ~RoomWatcher() = default;
    virtual void seat_freed(const std::string& room) = 0; // a player left for good
    virtual void open_changed(const std::string& room, bool open) = 0;
    virtual void room_removed(const std::string& room) = 0; // its last player is gone
};

} // namespace wickspin::relay
