#pragma once
// The game's connection to the relay (the realtime room service).
//
// RelayClient runs its network I/O on a thread of its own and never blocks the caller: every
// operation only queues a request, and everything the relay reports waits in a queue until the
// main thread calls poll() during its frame. The room mirror (room(), players(), is_master_client())
// changes only inside poll(), so the game reads a state that matches the events it has seen.
//
// A typical frame:
//     relay.poll([&](const RelayEvent& event) { switch (event.kind) { ... } });
//
// Operation                          Answered by
//   connect(nickname, user_id)       ConnectedToMaster, or ConnectFailed
//   join_random_room()               JoinedRoom, or JoinRandomFailed (code "no_room")
//   join_room(name)                  JoinedRoom, or JoinRoomFailed
//   create_room(name, options)       JoinedRoom (as master client), or CreateRoomFailed ("name_in_use")
//   join_random_or_create(name, o)   JoinedRoom (created when no room was free), or CreateRoomFailed
//   reconnect_and_rejoin()           ConnectedToMaster, then JoinedRoom (rejoined) and the spin
//                                    results missed, or JoinRoomFailed (the place is gone); or
//                                    ConnectFailed
//   leave_room(become_inactive)      LeftRoom, then ConnectedToMaster
//   disconnect()                     Disconnected (at once)
//   rpc(method, target, args)        RpcReceived on every player of the room, the sender included
//   request_spin()                   SpinResult with the relay's sector 0..11, on every player
//   instantiate(template_name)       ObjectSpawned on every player, and on players who join later
//   set_room_open(open)              RoomChanged on every player
//   report_match_decided()           nothing (the relay notes this device decided the room's match)
// Others' doings arrive as PlayerEntered, PlayerLeft, MasterClientSwitched, ObjectRemoved (its owner
// left); a lost connection as Disconnected; a refused request as Error. A match start comes as the
// start call (RpcReceived) after StakeTaken, or as MatchCancelled; a stake given back as
// StakeReturned; a stopping relay says Closing before its Disconnected. Heartbeats are automatic.
//
// Relay nodes of a cluster: the client may be given several node URLs; it starts at one of them
// picked at random and tries the next when one cannot be reached. When the room asked for lives on
// another node, the relay answers with that node's URL and a ticket: the client moves there by
// itself and joins with the ticket; the game sees only the join's answer.
//
// A dropped connection: the client remembers the room it was in, the secret of its place and how
// many of the room's spin results it received; reconnect_and_rejoin() takes the place back on the
// node that holds the room, and the relay sends the results that followed. A result already
// received is never reported twice.

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "client/net/relay/event_queue.h"
#include "client/net/relay/relay_event.h"
#include "protocol/relay_messages.h"

namespace wickspin::net {

struct RelayClientSettings {
    std::string url = "ws://127.0.0.1:7350/relay"; // ws://HOST:PORT/PATH
    std::string app_id = "wickspin";
    std::string app_version = "1"; // players meet only players of the same version
    std::chrono::milliseconds connect_timeout{10'000};
    // A relay silent this long counts as lost (it is pinged at half of it). Short, so that a network
    // that has dropped is noticed within seconds and the room's place taken back, yet longer than the
    // stall of a few seconds a phone's network makes, whose messages then come all at once.
    std::chrono::milliseconds heartbeat_timeout{4'000};
    std::vector<std::string> urls{}; // relay nodes; when given, these instead of `url`
};

struct RoomOptions {
    bool visible = true;
    bool open = true;
    int max_players = 2;
};

enum class RpcTarget { All, AllBuffered };

class RelayTransport;

class RelayClient {
public:
    explicit RelayClient(RelayClientSettings settings);
    // Says goodbye to the relay (natively bounded to half a second, joining the I/O thread).
    ~RelayClient();
    RelayClient(const RelayClient&) = delete;
    RelayClient& operator=(const RelayClient&) = delete;

    // Opens a new connection (closing any current one) and says hello with these names; the token,
    // when given, lets the relay verify the user id. A connection replaced so reports nothing more,
    // not even its end, and what it reported but was not yet polled is dropped: the mirror stays as
    // it was until the new connection's welcome or failure. Requests made after this call go to the
    // new connection, behind its hello.
    void connect(std::string nickname, std::string user_id, std::string token = {});
    void join_random_room();
    void join_room(std::string name);
    void create_room(std::string name, RoomOptions options = {});
    // The oldest free room, or else a new one named `name`, in one step of the relay.
    void join_random_or_create(const std::string& name, RoomOptions options = {});
    // After a lost connection: a new connection with the last hello, to the node of the room this
    // player was in, which asks for the player's place back. False when there is no such room (the
    // player left it, or was in none).
    bool reconnect_and_rejoin();
    [[nodiscard]] bool can_rejoin() const { return rejoin_.has_value(); }
    // Once per room: a leave already on its way is not sent again.
    void leave_room(bool become_inactive = false);
    void disconnect();
    void rpc(std::string method, RpcTarget target, std::vector<int> args = {});
    void request_spin();
    void instantiate(std::string template_name);
    void set_room_open(bool open);
    void report_match_decided();

    // Takes every event that arrived since the last poll, after applying it to the room mirror.
    std::vector<RelayEvent> poll();
    // The same, handing each event to `handler` in order; returns how many there were.
    template <class Handler> std::size_t poll(Handler&& handler) {
        auto events = poll();
        for (const auto& event : events) handler(event);
        return events.size();
    }

    // The mirror, as of the last poll.
    bool connected() const { return connected_; }
    bool in_room() const { return room_.has_value(); }
    // The room while in one; empty name and no players otherwise.
    const protocol::RoomInfo& room() const;
    const std::string& room_name() const { return room().name; }
    const std::vector<protocol::PlayerInfo>& players() const { return room().players; }
    int local_actor() const { return room_ ? local_actor_ : 0; }
    bool is_master_client() const { return room_ && room_->master_actor == local_actor_; }
    const std::string& nickname() const { return nickname_; }
    // The user id the relay shows for this player, as its welcome said (empty for a guest).
    const std::string& user_id() const { return user_id_; }

private:
    void send(std::string frame);
    // Applies the event to the mirror; false for one to drop (a spin result received already).
    bool apply(RelayEvent& event);

    std::vector<std::string> nodes() const;
    RelayClientSettings settings_;
    std::unique_ptr<RelayTransport> io_;
    std::shared_ptr<EventQueue<RelayEvent>> inbox_;
    std::mt19937_64 random_{std::random_device{}()};
    // Main-thread mirror.
    bool connected_ = false;
    std::optional<protocol::RoomInfo> room_;
    // A leave is on its way: the room is left for the game, and a second leave would be refused.
    bool leave_sent_ = false;
    int local_actor_ = 0;
    // The room to take the place back in after a drop: kept when the connection is lost, forgotten
    // when the player leaves the room.
    struct RejoinPlace {
        std::string room;
        protocol::Rejoin place;
    };
    std::optional<RejoinPlace> rejoin_;
    std::string nickname_;
    std::string user_id_;
};

} // namespace wickspin::net
