#pragma once

#include <string>

namespace wickspin::relay {

// A room as it is now, for a watcher that must describe it whole again (a cluster node whose
// directory entries were lost).
struct WatchedRoom {
    std::string name;
    std::string app_version;
    bool visible = true;
    bool open = true;
    int seats_taken = 0; // inactive players keep theirs
    int max_seats = 2;
};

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
