#include "client/net/relay/relay_client.h"

#include <algorithm>
#include <random>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include "client/net/relay/relay_connection.h"
#include "client/net/relay/relay_url.h"

namespace wickspin::net {

namespace asio = boost::asio;

namespace {
// Moves from node to node that end in another redirect are not followed past this many.
constexpr int max_redirects = 3;
} // namespace

// The I/O thread and the connection that lives on it; only that thread touches the members past `io`.
struct RelayClient::IoThread {
    asio::io_context io;
    asio::executor_work_guard<asio::io_context::executor_type> work = asio::make_work_guard(io);
    std::shared_ptr<RelayConnection> connection;
    std::shared_ptr<EventQueue<RelayEvent>> inbox;
    RelayConnection::Timing timing{};
    std::string hello;
    std::vector<RelayUrl> nodes; // tried in turn from next_node until one answers
    std::size_t next_node = 0;
    std::size_t nodes_tried = 0;
    int redirects = 0;
    RelayUrl current;                     // the node of the last connection opened
    std::optional<std::string> rejoining; // a rejoin of this room is on its way, with `rejoin`
    protocol::Rejoin rejoin;
    bool answered = false;    // the connection reported something: its node is there
    std::uint64_t opened = 0; // connections opened; events of an earlier one are dropped
    std::thread thread{[this] { io.run(); }};

    void open(RelayUrl url, bool continuing, std::string first_request = {}) {
        if (connection) connection->close(false);
        answered = false;
        current = url;
        connection = std::make_shared<RelayConnection>(
            io, std::move(url), timing, hello, [this, serial = ++opened](RelayEvent event) { take(serial, std::move(event)); });
        if (continuing) connection->continue_earlier();
        if (!first_request.empty()) connection->send(std::move(first_request));
        connection->start();
    }
    void try_next_node() {
        ++nodes_tried;
        const auto& url = nodes[next_node++ % nodes.size()];
        open(url, false);
    }
    // What a connection reports: redirects and unreachable nodes are handled here, the rest queued.
    void take(std::uint64_t serial, RelayEvent event) {
        if (serial != opened) return;
        switch (event.kind) {
        case RelayEventKind::ConnectFailed:
            // Only a node that could not be reached is passed over; one that answered and refused is heard.
            if (!answered && nodes_tried < nodes.size()) return try_next_node();
            break;
        case RelayEventKind::ConnectedToMaster:
            redirects = 0;
            break;
        case RelayEventKind::JoinedRoom:
        case RelayEventKind::JoinRoomFailed:
            redirects = 0;
            rejoining.reset();
            break;
        case RelayEventKind::Redirected: {
            auto url = parse_relay_url(event.url);
            if (!url || ++redirects > max_redirects) {
                connection->close(false);
                inbox->push(make_event(RelayEventKind::Disconnected, "connection",
                                       !url ? "the relay sent a node address that is not ws://HOST:PORT/PATH: " + event.url
                                            : "the relay nodes kept sending this client on"));
                return;
            }
            // A player on its way back to its place carries the place's secret to the room's node.
            const bool back = rejoining == event.room.name;
            return open(std::move(*url), true,
                        protocol::request::join_room(event.room.name, event.ticket, back ? &rejoin : nullptr));
        }
        default:
            break;
        }
        answered = true;
        inbox->push(std::move(event));
    }
};

RelayClient::RelayClient(RelayClientSettings settings)
    : settings_(std::move(settings)), io_(std::make_unique<IoThread>()), inbox_(std::make_shared<EventQueue<RelayEvent>>()) {
    io_->inbox = inbox_;
    io_->timing = RelayConnection::Timing{settings_.connect_timeout, settings_.heartbeat_timeout};
}

std::vector<std::string> RelayClient::nodes() const {
    if (settings_.urls.empty()) return {settings_.url};
    return settings_.urls;
}

RelayClient::~RelayClient() {
    asio::post(io_->io, [io = io_.get()] {
        if (io->connection) io->connection->close();
        io->connection.reset();
    });
    io_->work.reset();
    io_->thread.join();
}

void RelayClient::connect(std::string nickname, std::string user_id, std::string token) {
    nickname_ = nickname;
    user_id_ = user_id;
    rejoin_.reset();
    auto hello = protocol::request::hello(settings_.app_id, settings_.app_version, nickname, user_id, token);
    // The new connection reports into a queue of its own: what the one it replaces still says (its
    // end above all) is never polled, so a device that says hello again loses nothing it asked for.
    inbox_ = std::make_shared<EventQueue<RelayEvent>>();
    std::vector<RelayUrl> nodes;
    for (const auto& text : this->nodes()) {
        auto url = parse_relay_url(text);
        if (!url) {
            inbox_->push(make_event(RelayEventKind::ConnectFailed, "connection", "not a ws://HOST:PORT/PATH address: " + text));
            return;
        }
        nodes.push_back(std::move(*url));
    }
    // Players spread over the nodes: each starts at one picked at random.
    const auto first = nodes.size() > 1 ? std::uniform_int_distribution<std::size_t>(0, nodes.size() - 1)(random_) : 0;
    asio::post(io_->io, [io = io_.get(), nodes = std::move(nodes), hello = std::move(hello), first, inbox = inbox_]() mutable {
        // The replaced connection's end goes to the queue nobody polls any more; its later events
        // are dropped by serial once the new one opens.
        if (io->connection) io->connection->close();
        io->connection.reset();
        io->inbox = std::move(inbox);
        io->hello = std::move(hello);
        io->nodes = std::move(nodes);
        io->next_node = first;
        io->nodes_tried = 0;
        io->redirects = 0;
        io->try_next_node();
    });
}

void RelayClient::join_random_room() { send(protocol::request::join_random()); }

void RelayClient::join_random_or_create(const std::string& name, RoomOptions options) {
    send(protocol::request::join_random_or_create(name, options.visible, options.open, options.max_players));
}

bool RelayClient::reconnect_and_rejoin() {
    if (!rejoin_) return false;
    // As connect(): what the lost connection still says is never polled.
    inbox_ = std::make_shared<EventQueue<RelayEvent>>();
    auto frame = protocol::request::join_room(rejoin_->room, {}, &rejoin_->place);
    asio::post(io_->io, [io = io_.get(), inbox = inbox_, frame = std::move(frame), place = *rejoin_]() mutable {
        if (io->connection) io->connection->close();
        io->connection.reset();
        io->inbox = std::move(inbox);
        // The room lives on the node the player was on: no other node is tried.
        io->nodes_tried = io->nodes.size();
        io->redirects = 0;
        io->rejoining = place.room;
        io->rejoin = place.place;
        io->open(io->current, false, std::move(frame));
    });
    return true;
}

void RelayClient::join_room(std::string name) { send(protocol::request::join_room(name)); }

void RelayClient::create_room(std::string name, RoomOptions options) {
    send(protocol::request::create_room(name, options.visible, options.open, options.max_players));
}

void RelayClient::leave_room(bool become_inactive) {
    if (leave_sent_) return;
    leave_sent_ = room_.has_value();
    send(protocol::request::leave_room(become_inactive));
}

void RelayClient::disconnect() {
    asio::post(io_->io, [io = io_.get()] {
        if (io->connection) io->connection->close();
        io->connection.reset();
    });
}

void RelayClient::rpc(std::string method, RpcTarget target, std::vector<int> args) {
    send(protocol::request::rpc(method, target == RpcTarget::AllBuffered, args));
}

void RelayClient::request_spin() { send(protocol::request::spin()); }

void RelayClient::instantiate(std::string template_name) { send(protocol::request::instantiate(template_name)); }

void RelayClient::set_room_open(bool open) { send(protocol::request::set_room_open(open)); }

void RelayClient::send(std::string frame) {
    asio::post(io_->io, [io = io_.get(), inbox = inbox_, frame = std::move(frame)]() mutable {
        if (!io->connection) {
            inbox->push(make_event(RelayEventKind::Error, "connection", "not connected to the relay"));
            return;
        }
        io->connection->send(std::move(frame));
    });
}

std::vector<RelayEvent> RelayClient::poll() {
    auto events = inbox_->take_all();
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
        connected_ = false;
        room_.reset();
        leave_sent_ = false;
        break;
    case RelayEventKind::JoinedRoom:
        room_ = event.room;
        leave_sent_ = false;
        local_actor_ = event.actor;
        if (!event.rejoined || !rejoin_) rejoin_ = RejoinPlace{event.room.name, {event.rejoin_secret, 0}};
        break;
    case RelayEventKind::SpinResult:
        if (event.ball >= 0 && rejoin_) {
            if (event.ball < rejoin_->place.balls_seen) return false;
            rejoin_->place.balls_seen = event.ball + 1;
        }
        break;
    case RelayEventKind::PlayerEntered:
        // In join order, which is actor order: a player back after a drop takes its old place.
        if (room_) {
            auto& players = room_->players;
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
