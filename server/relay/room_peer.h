#pragma once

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
    // A newer connection of the same player took its place back: this one no longer plays there.
    virtual void replaced() {}
};

} // namespace wickspin::relay
