// Room tickets: what one node signs, another with the same secret accepts, and nothing else does.
#include <gtest/gtest.h>

#include "server/relay/cluster/room_ticket.h"

namespace wickspin::relay::cluster {
namespace {

using namespace std::chrono_literals;

const std::string kSecret = "the-cluster-secret-every-node-holds";
// Whole milliseconds, because a ticket carries its expiry as a millisecond count; a finer time
// would not come back equal.
const auto kNow = std::chrono::system_clock::time_point(std::chrono::milliseconds(1'800'000'000'000));

RoomTicket ticket() { return {"RoomforRandomOption17", "42", "Ana", "seat-0f3a", kNow + 10s}; }

TEST(RoomTicket, a_ticket_signed_on_one_node_is_read_whole_on_another) {
    const auto text = TicketSigner(kSecret).sign(ticket());
    // A second signer, built from the secret alone, stands for the other node: the two share no
    // state.
    const auto read = TicketSigner(kSecret).verify(text, kNow);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->room, "RoomforRandomOption17");
    EXPECT_EQ(read->user_id, "42");
    EXPECT_EQ(read->nickname, "Ana");
    EXPECT_EQ(read->seat, "seat-0f3a");
    EXPECT_EQ(read->expires, kNow + 10s);
}

TEST(RoomTicket, forged_altered_foreign_and_expired_tickets_are_refused) {
    const TicketSigner signer(kSecret);
    const auto sound = signer.sign(ticket());
    const auto dot = sound.find('.');
    auto other_room = ticket();
    other_room.room = "Final";
    const auto other_payload = signer.sign(other_room);
    struct Case {
        const char* what;
        std::string text;
        std::chrono::system_clock::time_point now;
    };
    std::string flipped_payload = sound;
    // Half way to the dot is well inside the payload, and the swap always yields a different
    // letter.
    flipped_payload[dot / 2] = flipped_payload[dot / 2] == 'A' ? 'B' : 'A';
    std::string flipped_mac = sound;
    // The last of the MAC's 43 characters holds 4 real bits and 2 that must be zero. Turning
    // another letter into A changes the real bits; turning A into B sets a spare bit, which the
    // decoder refuses.
    flipped_mac.back() = flipped_mac.back() == 'A' ? 'B' : 'A';
    // The expired case asks at the exact moment of expiry, which pins the bound from one side; the
    // check after the loop pins it from the other.
    const std::vector<Case> cases{
        {"signed under another secret", TicketSigner("another-secret-of-another-cluster").sign(ticket()), kNow},
        {"payload altered", flipped_payload, kNow},
        {"mac altered", flipped_mac, kNow},
        {"another ticket's mac", other_payload.substr(0, other_payload.find('.')) + sound.substr(dot), kNow},
        {"mac missing", sound.substr(0, dot), kNow},
        {"empty", "", kNow},
        {"not base64", "!!!.???", kNow},
        {"expired", sound, kNow + 10s},
        {"long past", sound, kNow + 1h},
        {"too long", std::string(4096, 'A') + sound, kNow},
    };
    for (const auto& c : cases) EXPECT_FALSE(signer.verify(c.text, c.now).has_value()) << c.what;
    EXPECT_TRUE(signer.verify(sound, kNow + 9s).has_value()) << "still good just before it expires";
}

} // namespace
} // namespace wickspin::relay::cluster
