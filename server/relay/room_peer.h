#pragma once

#include <string>

#include "server/relay/outgoing.h"

namespace wickspin::relay {

// What a room needs of a connected player: a way to hand it a message. Safe from any thread.
class RoomPeer {
public:
    RoomPeer() = default;
    RoomPeer(const RoomPeer&) = delete;
    RoomPeer& operator=(const RoomPeer&) = delete;
    virtual ~RoomPeer() = default;
    virtual void deliver(Payload payload) = 0;
    // An operator removes the player: it leaves its room for good, is told `message` and its
    // connection is closed. Safe from any thread, the directory's lock held or not.
    virtual void remove_by_operator(std::string message) = 0;
    // A newer connection of the same player took its place back: this one no longer plays there.
    virtual void replaced() {}
};

} // namespace wickspin::relay
