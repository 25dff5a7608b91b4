#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace wickspin::relay::cluster {

// What a node sending a player to another node vouches for: this player (its verified user id and
// nickname) may join this room until `expires`, in the seat held for it (random matchmaking) or,
// with no seat, as anyone joining by name.
struct RoomTicket {
    std::string room;
    std::string user_id;
    std::string nickname;
    std::string seat;
    std::chrono::system_clock::time_point expires;
};

// Signs and checks tickets with HMAC-SHA-256 (libsodium) under a key derived from the cluster's
// secret; every node holds the same secret. A ticket is the payload (JSON, base64url) and its MAC.
class TicketSigner {
public:
    explicit TicketSigner(std::string_view secret);
    ~TicketSigner();
    TicketSigner(const TicketSigner&) = delete;
    TicketSigner& operator=(const TicketSigner&) = delete;

    std::string sign(const RoomTicket& ticket) const;
    // The ticket when its MAC is sound and it has not expired at `now`; nullopt otherwise.
    std::optional<RoomTicket> verify(std::string_view text, std::chrono::system_clock::time_point now) const;

private:
    unsigned char key_[32];
};

} // namespace wickspin::relay::cluster
