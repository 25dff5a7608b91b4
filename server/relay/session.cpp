#include "server/relay/session.h"

#include <utility>

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include "server/common/event_counters.h"
#include "server/common/terminal_text.h"
#include "server/relay/cluster/cluster_directory.h"
#include "server/relay/operator_endpoint.h"
#include "server/relay/relay_metrics.h"

namespace wickspin::relay {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using protocol::RelayError;

// The HTTP request before the upgrade, and the answer of a plain request.
struct Session::HttpPhase {
    beast::flat_buffer buffer{4096};
    // A body only for the operator's calls (operator_endpoint.h), bounded by max_request_body_bytes.
    http::request_parser<http::string_body> parser;
    http::request<http::string_body> request; // kept until the upgrade is answered
    http::response<http::string_body> response;
};

namespace {

constexpr std::size_t max_request_header_bytes = 4096;
constexpr std::size_t max_request_body_bytes = 4096;
// Reads of a frame ask for this much at a time: most frames fit in one.
constexpr std::size_t read_step_bytes = 256;

bool is_ordinary_end(const boost::system::error_code& error) {
    return error == websocket::error::closed || error == net::error::eof || error == net::error::operation_aborted ||
           error == net::error::connection_reset || error == net::error::broken_pipe;
}

} // namespace

Session::Session(Socket socket, std::shared_ptr<RelayContext> context)
    : strand_(socket.get_executor()), ws_(std::in_place, std::move(socket)), context_(std::move(context)),
      http_(std::make_unique<HttpPhase>()),
      budget_(context_->limits.max_frames_per_second.load(std::memory_order_relaxed),
              context_->limits.max_frame_burst.load(std::memory_order_relaxed), context_->clock->now()),
      heard_at_(context_->clock->now().time_since_epoch().count()) {}

Session::~Session() {
    // A connection that ends in a room leaves it, so the others are told.
    leave_room(true);
    context_->registry.remove(id_);
    // Its stream and buffers go with it: after a flood of connections the heap shrinks back too.
    context_->directory->memory_trim().soon();
}

void Session::start() {
    id_ = context_->registry.add(shared_from_this());
    net::dispatch(strand_, [self = shared_from_this()] {
        self->deadline_ = std::make_unique<net::steady_timer>(self->strand_, self->context_->settings.hello_timeout);
        self->deadline_->async_wait([self](const boost::system::error_code& error) { self->on_hello_deadline(error); });
        self->read_request();
    });
}

void Session::deliver(Payload payload) {
    net::post(strand_, [self = shared_from_this(), payload = std::move(payload)] { self->enqueue(payload); });
}

void Session::replaced() {
    net::post(strand_, [self = shared_from_this()] {
        if (!self->placement_.room || self->context_->directory->holds(self->placement_)) return;
        // The place is the newer connection's now: this one leaves nothing behind.
        self->placement_ = {};
        spdlog::info("relay event=replaced connection={}", self->id_);
        self->close_after_flush({websocket::close_code::policy_error, "replaced by a newer connection of this player"});
    });
}

void Session::close_going_away() {
    net::post(strand_, [self = shared_from_this()] {
        if (!self->upgraded_) {
            self->abort_connection();
            return;
        }
        // One that closes already (told the relay is restarting, say) finishes as it is.
        if (self->closing_) return;
        // Anything still queued is dropped: the relay is stopping.
        if (self->queue_.size() > 1) self->queue_.resize(self->writing_ ? 1 : 0);
        self->close_after_flush({websocket::close_code::going_away, "relay stopping"});
    });
}

void Session::close_restarting(bool unless_playing) {
    net::post(strand_, [self = shared_from_this(), unless_playing] {
        if (!self->upgraded_) return self->abort_connection();
        if (unless_playing && self->context_->directory->match_running(self->placement_)) return;
        self->say_closing();
    });
}

void Session::say_closing() {
    enqueue(outgoing::closing(RelayError::server_stopping, outgoing::restarting_message));
    close_after_flush({websocket::close_code::going_away, "server restarting"});
}

void Session::check_heartbeat() {
    net::post(strand_, [self = shared_from_this()] { self->on_heartbeat(); });
}

void Session::on_heartbeat() {
    // Before the upgrade the hello time-out bounds the connection; while closing, Beast's close
    // handshake time-out does.
    if (!upgraded_ || closing_ || failed_) return;
    const auto silent = context_->clock->now() - heard_at();
    const auto timeout = context_->settings.heartbeat_timeout;
    if (pinged_ && silent >= timeout) return fail(beast::error::timeout, "read");
    if (pinged_ || pinging_ || silent < timeout / 2) return;
    pinged_ = true;
    pinging_ = true;
    ws_->async_ping({}, [self = shared_from_this()](const boost::system::error_code& error) {
        self->pinging_ = false;
        if (error) self->fail(error, "ping");
    });
}

void Session::heard() {
    heard_at_.store(context_->clock->now().time_since_epoch().count(), std::memory_order_relaxed);
    pinged_ = false;
}

void Session::on_hello_deadline(const boost::system::error_code& error) {
    if (error || identity_ || failed_) return;
    spdlog::info("relay event=hello_timeout connection={}", id_);
    if (upgraded_) {
        close_after_flush({websocket::close_code::policy_error, "no hello in time"});
    } else {
        abort_connection();
    }
}

void Session::read_request() {
    http_->parser.header_limit(max_request_header_bytes);
    http_->parser.body_limit(max_request_body_bytes);
    http::async_read(
        ws_->next_layer(), http_->buffer, http_->parser,
        [self = shared_from_this()](const boost::system::error_code& error, std::size_t) { self->on_request(error); });
}

void Session::on_request(const boost::system::error_code& error) {
    if (error) return fail(error, "http read");
    http_->request = http_->parser.release();
    const auto& request = http_->request;
    if (websocket::is_upgrade(request)) {
        const auto& settings = context_->settings;
        // Beast bounds the upgrade and close handshakes; the relay's Heartbeat keeps the idle time,
        // so an idle connection has no timer of its own waiting.
        ws_->set_option(websocket::stream_base::timeout{settings.hello_timeout, websocket::stream_base::none(), false});
        // A frame whose header announces more than the limit is refused as the header comes, with
        // 1009, whether its payload ever comes or not; the teardown (relay_socket.h) then reads and
        // drops what the peer still sends until it closes too, so a peer in the middle of megabytes
        // can read why.
        ws_->read_message_max(settings.max_frame_bytes);
        ws_->auto_fragment(false);
        ws_->async_accept(request, [self = shared_from_this()](const boost::system::error_code& accept_error) {
            self->on_accepted(accept_error);
        });
        return;
    }
    const auto target = std::string_view(request.target());
    if (request.method() == http::verb::get && target.substr(0, target.find('?')) == "/healthz") {
        // A stopping relay tells a load balancer to send players elsewhere.
        const bool stopping = context_->draining.load();
        nlohmann::json health{{"status", stopping ? "stopping" : "ok"},
                              {"connections", context_->registry.size()},
                              {"rooms", context_->directory->room_count()},
                              {"redirects", context_->redirects.load()}};
        if (context_->cluster) health["redis"] = context_->cluster->health();
        return answer_http(stopping ? 503 : 200, health.dump());
    }
    if (request.method() == http::verb::get && target.substr(0, target.find('?')) == "/metrics") {
        return answer_http(200, render_relay_metrics(*context_), "text/plain; version=0.0.4");
    }
    if (auto operator_answer = answer_operator(request, *context_)) {
        return answer_http(operator_answer->status, std::move(operator_answer->body));
    }
    answer_http(404, R"({"status":"not found"})");
}

void Session::answer_http(unsigned status, std::string body, const char* content_type) {
    auto& response = http_->response;
    response.result(status);
    response.version(11);
    response.set(http::field::content_type, content_type);
    response.keep_alive(false);
    response.body() = std::move(body);
    response.prepare_payload();
    http::async_write(ws_->next_layer(), response,
                      [self = shared_from_this()](const boost::system::error_code&, std::size_t) { self->abort_connection(); });
}

void Session::on_accepted(const boost::system::error_code& error) {
    if (error) return fail(error, "websocket accept");
    upgraded_ = true;
    http_.reset();
    heard();
    // Pings and pongs are answered and read inside Beast's read; this only notes that they came.
    ws_->control_callback([this](websocket::frame_type, beast::string_view) { heard(); });
    read_frame();
}

// Between frames the connection holds no read buffer: a read into no bytes waits until a data frame
// begins (Beast answers pings and reads pongs meanwhile in its own fixed buffer), and only then is
// the frame read into read_buffer_, which is given back once the frame is handled.
void Session::read_frame() {
    // Not a null buffer: Beast's UTF-8 check walks back from the end of the bytes it is given.
    static char nothing;
    ws_->async_read_some(
        net::mutable_buffer(&nothing, 0),
        [self = shared_from_this()](const boost::system::error_code& error, std::size_t) { self->on_frame_begun(error); });
}

void Session::on_frame_begun(const boost::system::error_code& error) {
    if (error) return fail(error, "read");
    heard();
    // An empty message is whole already.
    if (ws_->is_message_done()) return on_frame(error, 0);
    read_frame_rest();
}

void Session::read_frame_rest() {
    ws_->async_read_some(
        read_buffer_, read_step_bytes,
        [self = shared_from_this()](const boost::system::error_code& error, std::size_t bytes) { self->on_frame(error, bytes); });
}

void Session::on_frame(const boost::system::error_code& error, std::size_t /*bytes*/) {
    if (error) return fail(error, "read");
    heard();
    if (closing_) {
        // What comes after our close is read and dropped until the peer's close frame, so that the
        // socket never closes with data unread (that would reset the connection, close frame and all).
        read_buffer_.consume(read_buffer_.size());
        return ws_->is_message_done() ? read_frame() : read_frame_rest();
    }
    if (!ws_->is_message_done()) return read_frame_rest();
    context_->frames_in.fetch_add(1, std::memory_order_relaxed);
    HeldFrame frame{beast::buffers_to_string(read_buffer_.data()), ws_->got_text()};
    read_buffer_.consume(read_buffer_.size());
    read_buffer_.shrink_to_fit(); // empty: frees it
    // A frame after a hello waits until the relay knows who sent it, and after a join until the
    // cluster's directory answered: it is kept, and reading stops there (resume_reading).
    if (verifying_ || awaiting_directory_) {
        held_ = std::make_unique<HeldFrame>(std::move(frame));
        return;
    }
    act_on(frame);
    // Read on even when this frame began a wait: the pings and pongs of both heartbeats are read
    // meanwhile, so a slow backend or directory answer does not look like a silent peer.
    read_frame();
}

void Session::act_on(const HeldFrame& frame) {
    if (!budget_.take(context_->clock->now())) {
        refuse({RelayError::rate_limited, "more than " + std::to_string(static_cast<long long>(budget_.per_second())) +
                                              " frames a second: this frame was not acted on"});
    } else if (!frame.text_frame) {
        refuse({RelayError::bad_frame, "frames must be text"});
    } else {
        auto parsed = parse_request(frame.text);
        if (auto* refused = std::get_if<RequestError>(&parsed)) {
            refuse(*refused);
        } else {
            std::visit([this](const auto& request) { handle(request); }, std::get<Request>(parsed));
        }
    }
}

// A wait is over: the frame that was kept meanwhile is acted on (dropped when closing), and reading
// goes on. Without one, the read that was ahead is still in flight.
void Session::resume_reading() {
    if (failed_ || verifying_ || awaiting_directory_ || !held_) return;
    const auto frame = std::move(held_);
    if (!closing_) act_on(*frame);
    read_frame();
}

void Session::handle(const HelloRequest& hello) {
    if (identity_ || verifying_) return refuse({RelayError::out_of_order, "hello was already said"});
    if (hello.protocol != protocol::relay_protocol_version) {
        server::count_hello_refused(server::HelloRefusal::version_mismatch);
        enqueue(outgoing::error(RelayError::version_mismatch,
                                "this relay speaks protocol " + std::to_string(protocol::relay_protocol_version)));
        return close_after_flush({websocket::close_code::policy_error, "protocol version"});
    }
    if (hello.app_id != context_->settings.app_id) {
        server::count_hello_refused(server::HelloRefusal::wrong_app);
        enqueue(outgoing::error(RelayError::wrong_app, "this relay does not serve app '" + hello.app_id + "'"));
        return close_after_flush({websocket::close_code::policy_error, "app id"});
    }
    verifying_ = true;
    context_->verifier->verify(hello, [self = shared_from_this(), nickname = hello.nickname,
                                       app_version = hello.app_version](std::optional<std::string> user_id) mutable {
        net::post(self->strand_, [self, user_id = std::move(user_id), nickname = std::move(nickname),
                                  app_version = std::move(app_version)]() mutable {
            self->on_verified(std::move(user_id), std::move(nickname), std::move(app_version));
        });
    });
}

void Session::on_verified(std::optional<std::string> user_id, std::string nickname, std::string app_version) {
    verifying_ = false;
    if (failed_) return;
    if (closing_) {
        // Nothing more to say; reading goes on until the peer's close frame.
    } else if (!user_id) {
        spdlog::info("relay event=hello_refused connection={}", id_);
        server::count_hello_refused(server::HelloRefusal::user_refused);
        enqueue(outgoing::error(RelayError::user_refused, "the user could not be verified"));
        close_after_flush({websocket::close_code::policy_error, "user refused"});
    } else {
        deadline_.reset();
        identity_ = PlayerIdentity{std::move(nickname), std::move(*user_id), std::move(app_version)};
        spdlog::info("relay event=hello connection={} user={} app_version={}", id_, identity_->user_id,
                     server::log_value(identity_->app_version));
        enqueue(outgoing::welcome(identity_->nickname, identity_->user_id));
    }
    // The frame that waited behind the hello is acted on now.
    resume_reading();
}

bool Session::refused_while_stopping(bool creating) {
    if (!context_->draining.load()) return false;
    const auto refusal = creating ? outgoing::create_failed(RelayError::server_stopping, outgoing::restarting_message)
                                  : outgoing::join_failed(RelayError::server_stopping, outgoing::restarting_message);
    enqueue(refusal);
    say_closing();
    return true;
}

void Session::handle(const JoinRandomRequest&) {
    if (!said_hello()) return;
    if (placement_.room) return refuse({RelayError::already_in_room, "leave the room first"});
    if (refused_while_stopping(false)) return;
    if (context_->cluster) return cluster_join_random();
    take_placement(context_->directory->join_random(weak_from_this(), *identity_), false);
}

void Session::handle(const JoinRoomRequest& request) {
    if (!said_hello()) return;
    if (placement_.room) return refuse({RelayError::already_in_room, "leave the room first"});
    if (context_->draining.load()) {
        // A player of a match under way may still come back to its place.
        if (auto back = context_->directory->rejoin(weak_from_this(), *identity_, request)) {
            placement_ = std::move(*back);
            return;
        }
        refused_while_stopping(false);
        return;
    }
    if (context_->cluster) return cluster_join_room(request);
    take_placement(context_->directory->join_named(weak_from_this(), *identity_, request), false);
}

void Session::handle(const CreateRoomRequest& request) {
    if (!said_hello()) return;
    if (placement_.room) return refuse({RelayError::already_in_room, "leave the room first"});
    if (refused_while_stopping(true)) return;
    if (context_->cluster) return cluster_create(request);
    take_placement(context_->directory->create(weak_from_this(), *identity_, request), true);
}

void Session::handle(const JoinRandomOrCreateRequest& request) {
    if (!said_hello()) return;
    if (placement_.room) return refuse({RelayError::already_in_room, "leave the room first"});
    if (refused_while_stopping(true)) return;
    if (context_->cluster) return cluster_join_random_or_create(request.create);
    take_placement(context_->directory->join_random_or_create(weak_from_this(), *identity_, request.create), true);
}

void Session::handle(const LeaveRoomRequest& request) {
    if (!in_room()) return;
    leave_room(request.become_inactive);
    // Through the strand's queue, so calls of the room already on their way arrive before it.
    deliver(outgoing::left_room());
}

void Session::handle(const SetRoomOpenRequest& request) {
    if (!in_room()) return;
    context_->directory->set_open(placement_, request.open);
}

void Session::handle(const RpcRequest& request) {
    if (!in_room()) return;
    if (auto refused = context_->directory->call(placement_, request.method, request.args, request.buffered)) {
        refuse(*refused);
    }
}

void Session::handle(const SpinRequest&) {
    if (!in_room()) return;
    context_->directory->spin(placement_);
}

void Session::handle(const InstantiateRequest& request) {
    if (!in_room()) return;
    if (auto refused = context_->directory->spawn(placement_, request.template_name)) refuse(*refused);
}

void Session::handle(const PingRequest& request) { enqueue(outgoing::pong(request.id)); }

void Session::handle(const MatchDecidedRequest&) {
    if (!in_room()) return;
    context_->directory->match_decided(placement_);
}

bool Session::said_hello() {
    if (identity_) return true;
    refuse({RelayError::out_of_order, "say hello first"});
    return false;
}

bool Session::in_room() {
    if (!said_hello()) return false;
    if (placement_.room) return true;
    refuse({RelayError::not_in_room, "join a room first"});
    return false;
}

void Session::take_placement(std::variant<Placement, RequestError> result, bool creating) {
    if (auto* placed = std::get_if<Placement>(&result)) {
        placement_ = std::move(*placed);
        return;
    }
    const auto& refused = std::get<RequestError>(result);
    enqueue(creating ? outgoing::create_failed(refused.code, refused.message)
                     : outgoing::join_failed(refused.code, refused.message));
}

void Session::remove_by_operator(std::string message) {
    net::post(strand_, [self = shared_from_this(), message = std::move(message)] {
        self->leave_room(false);
        self->enqueue(outgoing::error(RelayError::removed_by_operator, message));
        self->close_after_flush({websocket::close_code::policy_error, "removed by the operator"});
    });
}

namespace {
// A well-formed frame refused for the room's state (a call racing the room's end, a leave sent
// twice) is what a sound client sends now and then over a long session: only a frame that is
// malformed, out of turn or over a limit counts towards closing the connection.
bool CountsAsBadFrame(RelayError code) { return code != RelayError::not_in_room && code != RelayError::already_in_room; }
} // namespace

void Session::refuse(const RequestError& error) {
    spdlog::info("relay event=refused connection={} code={}", id_, protocol::error_name(error.code));
    enqueue(outgoing::error(error.code, error.message));
    if (!CountsAsBadFrame(error.code)) return;
    if (++bad_frames_ >= context_->limits.max_bad_frames.load(std::memory_order_relaxed)) {
        enqueue(outgoing::error(RelayError::too_many_errors, "too many refused frames"));
        close_after_flush({websocket::close_code::policy_error, "too many refused frames"});
    }
}

void Session::enqueue(const Payload& payload) {
    if (closing_ || failed_ || !upgraded_) return;
    queued_bytes_ += payload->size();
    if (queued_bytes_ > context_->settings.max_queued_bytes) {
        // A reader this slow would make the relay hold its output without end.
        spdlog::warn("relay event=slow_reader connection={} queued_bytes={}", id_, queued_bytes_);
        drop_from_room();
        return abort_connection();
    }
    queue_.push_back(payload);
    if (!writing_) write_next();
}

void Session::write_next() {
    if (queue_.empty()) {
        if (close_reason_) {
            writing_ = true; // the close frame is the last write
            ws_->async_close(*close_reason_,
                             [self = shared_from_this()](const boost::system::error_code& error) { self->on_closed(error); });
        }
        return;
    }
    writing_ = true;
    ws_->text(true);
    ws_->async_write(net::buffer(*queue_.front()),
                     [self = shared_from_this()](const boost::system::error_code& error, std::size_t bytes) {
                         self->on_written(error, bytes);
                     });
}

void Session::on_written(const boost::system::error_code& error, std::size_t /*bytes*/) {
    writing_ = false;
    if (error) return fail(error, "write");
    context_->frames_out.fetch_add(1, std::memory_order_relaxed);
    queued_bytes_ -= queue_.front()->size();
    queue_.erase(queue_.begin());
    if (queue_.empty()) queue_.shrink_to_fit(); // an idle connection holds no queue
    write_next();
}

void Session::close_after_flush(websocket::close_reason reason) {
    if (closing_ || failed_) return;
    close_reason_ = std::make_unique<websocket::close_reason>(std::move(reason));
    closing_ = true;
    bound_close();
    if (!writing_) write_next();
}

// Beast bounds the close handshake, yet a read in the middle of a frame and the close can wait on
// each other for good inside the stream (the read, refusing what came, wants to write its close
// while the close, written, wants to read), and then no handler of this session runs again. So the
// close has a bound of its own: past it the connection is ended and the stream dropped, which lets
// go of whatever waits in it, and so of this session and its connection slot.
void Session::bound_close() {
    deadline_ = std::make_unique<net::steady_timer>(strand_, context_->settings.hello_timeout);
    deadline_->async_wait([weak = weak_from_this()](const boost::system::error_code& error) {
        const auto self = weak.lock();
        if (error || !self) return;
        self->abort_connection();
        self->ws_.reset();
    });
}

void Session::on_closed(const boost::system::error_code& error) {
    writing_ = false;
    if (error) return fail(error, "close");
    // The peer's close frame ends the read loop; the socket goes with the last handler.
}

void Session::abort_connection() {
    if (failed_) return;
    failed_ = true;
    closing_ = true;
    leave_room(true);
    deadline_.reset();
    boost::system::error_code ignored;
    auto& socket = ws_->next_layer();
    socket.shutdown(net::ip::tcp::socket::shutdown_both, ignored);
    socket.close(ignored);
}

void Session::leave_room(bool become_inactive) {
    if (!placement_.room) return;
    context_->directory->leave(placement_, become_inactive);
    placement_ = {};
}

void Session::drop_from_room() {
    if (!placement_.room) return;
    context_->directory->drop(placement_);
    placement_ = {};
}

void Session::fail(const boost::system::error_code& error, const char* what) {
    if (failed_) return;
    if (error == beast::error::timeout) {
        spdlog::info("relay event=heartbeat_timeout connection={} during={}", id_, what);
        server::count_heartbeat_timeout();
    } else if (error == websocket::error::message_too_big) {
        spdlog::info("relay event=refused connection={} code=frame_too_large", id_);
    } else if (!is_ordinary_end(error)) {
        spdlog::info("relay event=connection_error connection={} during={} error=\"{}\"", id_, what, error.message());
    }
    // A player who closed the WebSocket has left; one whose connection broke may come back.
    if (error != websocket::error::closed) drop_from_room();
    abort_connection();
}

} // namespace wickspin::relay
