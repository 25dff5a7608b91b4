/*
 * Keeps the client's view of its relay session and turns the game's calls into protocol frames.
 * Requests go out through the transport together with the current inbox, and whatever the relay or
 * the connection reports comes back through that inbox. Room and connection state follow these
 * events only inside poll(), so between polls they stay as the last one left them. The place to
 * rejoin outlives a lost connection but not a completed leave or a new connect().
 */
#include "client/net/relay/relay_client.h"

#include <algorithm>
#include <random>

#include "client/net/relay/relay_transport.h"
#include "client/net/relay/relay_url.h"

namespace wickspin::net {

// `io_` is built from `settings_`, so `settings_` must be declared first in the class. The inbox
// exists from the start so that a request made before connect() has a queue to report into.
RelayClient::RelayClient(RelayClientSettings settings)
    : settings_(std::move(settings)), io_(make_relay_transport({settings_.connect_timeout, settings_.heartbeat_timeout})),
      inbox_(std::make_shared<EventQueue<RelayEvent>>()) {}

std::vector<std::string> RelayClient::nodes() const {
    // The single `url` counts only when the list is empty.
    if (settings_.urls.empty()) return {settings_.url};
    return settings_.urls;
}

RelayClient::~RelayClient() = default;

void RelayClient::connect(std::string nickname, std::string user_id, std::string token) {
    nickname_ = nickname;
    user_id_ = user_id;
    // A new hello starts a new session, so the place held in an earlier room is given up.
    rejoin_.reset();
    auto hello = protocol::request::hello(settings_.app_id, settings_.app_version, nickname, user_id, token);
    // The new connection reports into a queue of its own: what the one it replaces still says (its
    // end above all) is never polled, so a device that says hello again loses nothing it asked for.
    inbox_ = std::make_shared<EventQueue<RelayEvent>>();
    std::vector<RelayUrl> nodes;
    for (const auto& text : this->nodes()) {
        auto url = parse_relay_url(text);
        // One malformed address fails the whole call, even if others are good. The failure is
        // queued like any other event and shows up at the next poll().
        if (!url) {
            inbox_->push(make_event(RelayEventKind::ConnectFailed, "connection",
                                    "not a ws://HOST:PORT/PATH (or wss://) address: " + text));
            return;
        }
        nodes.push_back(std::move(*url));
    }
    // Players spread over the nodes: each starts at one picked at random.
    const auto first = nodes.size() > 1 ? std::uniform_int_distribution<std::size_t>(0, nodes.size() - 1)(random_) : 0;
    io_->open(std::move(nodes), first, std::move(hello), inbox_);
}

void RelayClient::join_random_room() { send(protocol::request::join_random()); }

void RelayClient::join_random_or_create(const std::string& name, RoomOptions options) {
    send(protocol::request::join_random_or_create(name, options.visible, options.open, options.max_players));
}

bool RelayClient::reconnect_and_rejoin() {
    // There is a place to return to only after a join, and not after LeftRoom or a new connect().
    // True means the attempt was started; its outcome arrives as events.
    if (!rejoin_) return false;
    // As connect(): what the lost connection still says is never polled.
    inbox_ = std::make_shared<EventQueue<RelayEvent>>();
    io_->rejoin(rejoin_->room, rejoin_->place, inbox_);
    return true;
}

void RelayClient::join_room(std::string name) { send(protocol::request::join_room(name)); }

void RelayClient::create_room(std::string name, RoomOptions options) {
    send(protocol::request::create_room(name, options.visible, options.open, options.max_players));
}

void RelayClient::leave_room(bool become_inactive) {
    // A second call before the relay has answered the first is dropped.
    if (leave_sent_) return;
    // Set only inside a room: a request sent from outside one must not block a later, real leave.
    leave_sent_ = room_.has_value();
    send(protocol::request::leave_room(become_inactive));
}

void RelayClient::disconnect() { io_->close(); }

void RelayClient::rpc(std::string method, RpcTarget target, std::vector<int> args) {
    send(protocol::request::rpc(method, target == RpcTarget::AllBuffered, args));
}

void RelayClient::request_spin() { send(protocol::request::spin()); }

void RelayClient::instantiate(std::string template_name) { send(protocol::request::instantiate(template_name)); }

void RelayClient::set_room_open(bool open) { send(protocol::request::set_room_open(open)); }

void RelayClient::report_match_decided() {
    // Once a leave was sent the room counts as left, even though `room_` stays set until the
    // answer is polled.
    if (room_ && !leave_sent_) send(protocol::request::match_decided());
}

void RelayClient::send(std::string frame) { io_->send(std::move(frame), inbox_); }

std::vector<RelayEvent> RelayClient::poll() {
    auto events = inbox_->take_all();
    // The whole batch is applied before the caller sees its first event, so room() already shows
    // the state after the last one. apply() may also fill in an event or have it removed.
    std::erase_if(events, [this](RelayEvent& event) { return !apply(event); });
    return events;
}

const protocol::RoomInfo& RelayClient::room() const {
    static const protocol::RoomInfo no_room{};
    return room_ ? *room_ : no_room;
}

bool RelayClient::apply(RelayEvent& event) {
    switch (event.kind) {
    case RelayEventKind::ConnectedToMaster:
        // A welcome finds the player outside any room (a new connection, or back from a room).
        connected_ = true;
        room_.reset();
        leave_sent_ = false;
        user_id_ = event.player.user_id;
        break;
    case RelayEventKind::ConnectFailed:
    case RelayEventKind::Disconnected:
        // `rejoin_` is kept here on purpose: reconnect_and_rejoin() needs it after a drop.
        connected_ = false;
        room_.reset();
        leave_sent_ = false;
        break;
    case RelayEventKind::JoinedRoom:
        room_ = event.room;
        leave_sent_ = false;
        local_actor_ = event.actor;
        // A rejoin keeps the stored place and its count of balls seen; a fresh join starts again
        // at 0.
        if (!event.rejoined || !rejoin_) rejoin_ = RejoinPlace{event.room.name, {event.rejoin_secret, 0}};
        break;
    case RelayEventKind::SpinResult:
        if (event.ball >= 0 && rejoin_) {
            // After a rejoin, balls may be repeated. With `balls_seen` at 3, ball 2 is dropped,
            // while ball 3 passes and raises the count to 4. A negative ball passes uncounted.
            if (event.ball < rejoin_->place.balls_seen) return false;
            rejoin_->place.balls_seen = event.ball + 1;
        }
        break;
    case RelayEventKind::PlayerEntered:
        // In join order, which is actor order: a player back after a drop takes its old place.
        if (room_) {
            auto& players = room_->players;
            // With actors 1, 3 and 4 present, a returning 2 goes in before 3; a number above all
            // others goes to the end.
            const auto at = std::find_if(players.begin(), players.end(),
                                         [&](const protocol::PlayerInfo& p) { return p.actor > event.player.actor; });
            players.insert(at, event.player);
        }
        break;
    case RelayEventKind::PlayerLeft:
        if (room_) std::erase_if(room_->players, [&](const protocol::PlayerInfo& p) { return p.actor == event.actor; });
        break;
    case RelayEventKind::MasterClientSwitched:
        if (room_) {
            room_->master_actor = event.actor;
            const auto found = std::find_if(room_->players.begin(), room_->players.end(),
                                            [&](const protocol::PlayerInfo& p) { return p.actor == event.actor; });
            // Gives the caller the new master's full player data; if the actor is not in the list,
            // the event stays as it came.
            if (found != room_->players.end()) event.player = *found;
        }
        break;
    case RelayEventKind::LeftRoom:
        room_.reset();
        leave_sent_ = false;
        rejoin_.reset();
        break;
    case RelayEventKind::RoomChanged:
        if (room_) room_->open = event.open;
        break;
    default:
        break;
    }
    return true;
}

} // namespace wickspin::net
