#include "client/net/relay/relay_client.h"

#include <algorithm>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include "client/net/relay/relay_connection.h"
#include "client/net/relay/relay_url.h"

namespace wickspin::net {

namespace asio = boost::asio;

// The I/O thread and the connection that lives on it; only that thread touches `connection`.
struct RelayClient::IoThread {
    asio::io_context io;
    asio::executor_work_guard<asio::io_context::executor_type> work = asio::make_work_guard(io);
    std::shared_ptr<RelayConnection> connection;
    std::thread thread{[this] { io.run(); }};
};

RelayClient::RelayClient(RelayClientSettings settings)
    : settings_(std::move(settings)), io_(std::make_unique<IoThread>()), inbox_(std::make_shared<EventQueue<RelayEvent>>()) {}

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
    auto hello = protocol::request::hello(settings_.app_id, settings_.app_version, nickname, user_id, token);
    auto url = parse_relay_url(settings_.url);
    // The new connection reports into a queue of its own: what the one it replaces still says (its
    // end above all) is never polled, so a device that says hello again loses nothing it asked for.
    inbox_ = std::make_shared<EventQueue<RelayEvent>>();
    asio::post(io_->io, [this, io = io_.get(), url = std::move(url), hello = std::move(hello), inbox = inbox_]() mutable {
        if (io->connection) io->connection->close();
        io->connection.reset();
        if (!url) {
            inbox->push(
                make_event(RelayEventKind::ConnectFailed, "connection", "not a ws://HOST:PORT/PATH address: " + settings_.url));
            return;
        }
        io->connection = std::make_shared<RelayConnection>(
            io->io, std::move(*url), RelayConnection::Timing{settings_.connect_timeout, settings_.heartbeat_timeout},
            std::move(hello), [inbox](RelayEvent event) { inbox->push(std::move(event)); });
        io->connection->start();
    });
}

void RelayClient::join_random_room() { send(protocol::request::join_random()); }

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
    for (auto& event : events) apply(event);
    return events;
}

const protocol::RoomInfo& RelayClient::room() const {
    static const protocol::RoomInfo no_room{};
    return room_ ? *room_ : no_room;
}

void RelayClient::apply(RelayEvent& event) {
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
        break;
    case RelayEventKind::PlayerEntered:
        if (room_) room_->players.push_back(event.player);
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
        break;
    case RelayEventKind::RoomChanged:
        if (room_) room_->open = event.open;
        break;
    default:
        break;
    }
}

} // namespace wickspin::net
