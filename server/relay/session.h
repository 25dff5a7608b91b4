#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "server/relay/frame_budget.h"
#include "server/relay/relay_context.h"
#include "server/relay/relay_socket.h"
#include "server/relay/request.h"
#include "server/relay/room_directory.h"
#include "server/relay/room_peer.h"

namespace wickspin::relay {

// One client connection: the HTTP request (an upgrade, /healthz or /metrics), then the WebSocket frames of
// the protocol. Everything runs on the socket's strand; deliver() and close_going_away() may be
// called from any thread. One write is in flight at a time; the queue behind it is bounded.
class Session final : public RoomPeer, public std::enable_shared_from_this<Session> {
public:
    using Socket = RelaySocket::Accepted;

    Session(Socket socket, std::shared_ptr<RelayContext> context);
    ~Session() override;

    void start();
    // Queues a message; always goes through the strand, so callers may hold the directory's lock.
    void deliver(Payload payload) override;
    void remove_by_operator(std::string message) override;
    void replaced() override;
    void close_going_away();
    // The relay is stopping: tells the player ("closing") and closes (going away), at once or,
    // with `unless_playing`, only when its room has no match under way that its device has not decided.
    void close_restarting(bool unless_playing = false);
    // When the peer last sent anything (a frame, a ping, a pong): read by the relay's heartbeat
    // from its own strand.
    std::chrono::steady_clock::time_point heard_at() const {
        return std::chrono::steady_clock::time_point(
            std::chrono::steady_clock::duration(heard_at_.load(std::memory_order_relaxed)));
    }
    // Asked by the heartbeat of a quiet connection: pings it at half the heartbeat time-out and
    // closes it when its ping is still unanswered at the time-out.
    void check_heartbeat();

private:
    struct HttpPhase;
    struct HeldFrame {
        std::string text;
        bool text_frame = true; // else binary
    };

    void on_hello_deadline(const boost::system::error_code& error);
    void on_heartbeat();
    void heard();
    void read_request();
    void on_request(const boost::system::error_code& error);
    void answer_http(unsigned status, std::string body, const char* content_type = "application/json");
    void on_accepted(const boost::system::error_code& error);
    void read_frame();
    void on_frame_begun(const boost::system::error_code& error);
    void read_frame_rest();
    void on_frame(const boost::system::error_code& error, std::size_t bytes);
    void act_on(const HeldFrame& frame);

    void handle(const HelloRequest& hello);
    void handle(const JoinRandomRequest& request);
    void handle(const JoinRoomRequest& request);
    void handle(const CreateRoomRequest& request);
    void handle(const JoinRandomOrCreateRequest& request);
    void handle(const LeaveRoomRequest& request);
    void handle(const SetRoomOpenRequest& request);
    void handle(const RpcRequest& request);
    void handle(const SpinRequest& request);
    void handle(const InstantiateRequest& request);
    void handle(const PingRequest& request);
    void handle(const MatchDecidedRequest& request);
    // While the relay stops, a room request is refused and the connection closed; answers whether it was.
    bool refused_while_stopping(bool creating);
    void say_closing();
    void on_verified(std::optional<std::string> user_id, std::string nickname, std::string app_version);
    bool said_hello();
    bool in_room();
    void take_placement(std::variant<Placement, RequestError> result, bool creating);
    void refuse(const RequestError& error);

    // In a cluster (session_cluster.cpp), joins and creations go through the room directory in
    // Redis first; the next frame waits meanwhile, as behind a hello.
    void cluster_join_random();
    void cluster_join_room(const JoinRoomRequest& request);
    void cluster_create(const CreateRoomRequest& request);
    void cluster_join_random_or_create(const CreateRoomRequest& request);
    void after_random_claim(const cluster::DirectoryAnswer& answer, const std::string& seat);
    void join_claimed(const JoinRoomRequest& request, bool random);
    void send_redirect(const std::string& node, const std::string& room, const std::string& seat);
    template <class Then> auto after_directory(Then then);
    void resume_reading();

    void enqueue(const Payload& payload);
    void write_next();
    void on_written(const boost::system::error_code& error, std::size_t bytes);
    void close_after_flush(boost::beast::websocket::close_reason reason);
    void bound_close();
    void on_closed(const boost::system::error_code& error);
    void abort_connection();
    void leave_room(bool become_inactive);
    // The connection was lost (not closed by the player): the room may keep the place for its return.
    void drop_from_room();
    void fail(const boost::system::error_code& error, const char* what);

    // The socket's strand, which every handler of the session runs on; kept apart from the stream,
    // which a close that never ends drops (bound_close).
    Socket::executor_type strand_;
    // Without permessage-deflate (the relay never offers it), which keeps its state out of every
    // connection.
    std::optional<boost::beast::websocket::stream<RelaySocket, false>> ws_;
    std::shared_ptr<RelayContext> context_;
    std::unique_ptr<HttpPhase> http_; // freed once upgraded
    // Until the hello is accepted, the hello time-out; while closing, the close's own bound.
    std::unique_ptr<boost::asio::steady_timer> deadline_;
    boost::beast::flat_buffer read_buffer_; // holds memory only while a frame is being read
    FrameBudget budget_;                    // frames this connection may still send
    std::vector<Payload> queue_;            // front is the write in flight
    std::unique_ptr<HeldFrame> held_;       // read while the backend or the directory was asked; acted on after
    std::size_t queued_bytes_ = 0;
    std::unique_ptr<boost::beast::websocket::close_reason> close_reason_; // set: close once flushed
    std::optional<PlayerIdentity> identity_;
    Placement placement_;
    std::uint64_t id_ = 0;
    std::atomic<std::chrono::steady_clock::rep> heard_at_;
    int bad_frames_ = 0;
    bool upgraded_ = false;
    bool writing_ = false;
    bool closing_ = false;
    bool verifying_ = false;
    bool awaiting_directory_ = false;
    bool failed_ = false;
    bool pinged_ = false;  // a ping went out and nothing was heard since
    bool pinging_ = false; // the ping's write is in flight
};

} // namespace wickspin::relay
