// The relay transport of the browser build: the browser's WebSocket, on the page's one thread. What
// a connection reports is queued as on the native transport, and poll() hands it to the game in
// its frame. The browser answers the relay's pings by itself but shows them to nobody, so the
// connection keeps its own heartbeat with the protocol's ping.
#include <cstring>
#include <memory>

#include <emscripten/eventloop.h>
#include <emscripten/html5.h>
#include <emscripten/websocket.h>

#include "client/net/relay/relay_frame.h"
#include "client/net/relay/relay_route.h"
#include "client/net/relay/relay_transport.h"
#include "protocol/relay_messages.h"

namespace wickspin::net {

namespace {

constexpr unsigned short normal_closure = 1000;

// One WebSocket to one relay node: says hello once open, reads frames into events, and reports its
// end once. After its last event it reports nothing more.
class BrowserRelayConnection {
public:
    using Sink = std::function<void(RelayEvent)>;

    BrowserRelayConnection(const RelayUrl& url, RelayTiming timing, std::string hello, Sink sink)
        : url_(relay_url_text(url)), timing_(timing), sink_(std::move(sink)) {
        outbox_.push_back(std::move(hello));
    }
    ~BrowserRelayConnection() { release(); }
    BrowserRelayConnection(const BrowserRelayConnection&) = delete;
    BrowserRelayConnection& operator=(const BrowserRelayConnection&) = delete;

    void continue_earlier() { reader_.continue_earlier(); }

    void start() {
        EmscriptenWebSocketCreateAttributes attributes;
        emscripten_websocket_init_create_attributes(&attributes);
        attributes.url = url_.c_str();
        attributes.protocols = nullptr;
        attributes.createOnMainThread = EM_TRUE;
        const EMSCRIPTEN_WEBSOCKET_T socket = emscripten_websocket_new(&attributes);
        if (socket <= 0) return end("the browser refused the relay address " + url_);
        socket_ = socket;
        emscripten_websocket_set_onopen_callback(socket_, this, &BrowserRelayConnection::on_open);
        emscripten_websocket_set_onmessage_callback(socket_, this, &BrowserRelayConnection::on_message);
        emscripten_websocket_set_onerror_callback(socket_, this, &BrowserRelayConnection::on_error);
        emscripten_websocket_set_onclose_callback(socket_, this, &BrowserRelayConnection::on_close);
        connect_timer_ = emscripten_set_timeout(&BrowserRelayConnection::on_connect_timeout,
                                                static_cast<double>(timing_.connect_timeout.count()), this);
    }

    void send(std::string frame) {
        if (ended_) return;
        if (!open_) {
            outbox_.push_back(std::move(frame));
            return;
        }
        if (emscripten_websocket_send_utf8_text(socket_, frame.c_str()) != EMSCRIPTEN_RESULT_SUCCESS)
            end("connection lost while sending");
    }

    // Reports Disconnected at once (unless `report` is false: the client moves to another node),
    // then closes the socket; the browser says goodbye to the relay.
    void close(bool report = true) {
        if (ended_) return;
        if (report) {
            end("disconnected by this client");
        } else {
            ended_ = true;
            release();
        }
    }

private:
    static EM_BOOL on_open(int, const EmscriptenWebSocketOpenEvent*, void* self) {
        static_cast<BrowserRelayConnection*>(self)->opened();
        return EM_TRUE;
    }
    static EM_BOOL on_message(int, const EmscriptenWebSocketMessageEvent* event, void* self) {
        auto& connection = *static_cast<BrowserRelayConnection*>(self);
        if (!event->isText) return EM_TRUE; // the protocol is text frames only
        // The browser hands the text with its terminating zero counted.
        const auto* text = reinterpret_cast<const char*>(event->data);
        connection.heard();
        connection.reader_.read(std::string_view(text, strnlen(text, event->numBytes)),
                                [&connection](RelayEvent relay_event) { connection.report(std::move(relay_event)); });
        return EM_TRUE;
    }
    static EM_BOOL on_error(int, const EmscriptenWebSocketErrorEvent*, void* self) {
        // The browser tells nothing more of an error; the close that follows says the rest.
        static_cast<BrowserRelayConnection*>(self)->end("the connection to " + static_cast<BrowserRelayConnection*>(self)->url_ +
                                                        " failed");
        return EM_TRUE;
    }
    static EM_BOOL on_close(int, const EmscriptenWebSocketCloseEvent* event, void* self) {
        static_cast<BrowserRelayConnection*>(self)->end("the relay closed the connection (" + std::to_string(event->code) + " " +
                                                        event->reason + ")");
        return EM_TRUE;
    }
    static void on_connect_timeout(void* self) {
        auto& connection = *static_cast<BrowserRelayConnection*>(self);
        connection.connect_timer_ = 0;
        if (!connection.open_) connection.end("cannot connect to " + connection.url_ + ": no answer in time");
    }
    static void on_heartbeat(void* self) { static_cast<BrowserRelayConnection*>(self)->check_heartbeat(); }

    void opened() {
        open_ = true;
        clear_connect_timer();
        heard();
        last_check_ = emscripten_get_now();
        heartbeat_timer_ =
            emscripten_set_interval(&BrowserRelayConnection::on_heartbeat, static_cast<double>(check_every()), this);
        auto queued = std::move(outbox_);
        outbox_.clear();
        for (auto& frame : queued) send(std::move(frame));
    }

    [[nodiscard]] double check_every() const { return static_cast<double>(timing_.heartbeat_timeout.count()) / 4; }

    void heard() {
        last_heard_ = emscripten_get_now();
        ping_sent_ = false;
    }

    // A relay silent for half the time-out is pinged, one silent for all of it is lost. A check that
    // comes much later than asked (a hidden page's timers are slowed down) counts the time it missed
    // as heard: the page, not the relay, was away.
    void check_heartbeat() {
        const double now = emscripten_get_now();
        if (now - last_check_ > 3 * check_every()) last_heard_ = now;
        last_check_ = now;
        const double silent = now - last_heard_;
        if (silent >= static_cast<double>(timing_.heartbeat_timeout.count())) return end("the relay stopped answering");
        if (silent >= static_cast<double>(timing_.heartbeat_timeout.count()) / 2 && !ping_sent_) {
            ping_sent_ = true;
            send(protocol::request::ping(0));
        }
    }

    void end(const std::string& message) {
        if (ended_) return;
        ended_ = true;
        release();
        sink_(reader_.end(message));
    }

    void report(RelayEvent event) {
        if (!ended_) sink_(std::move(event));
    }

    void clear_connect_timer() {
        if (connect_timer_ != 0) emscripten_clear_timeout(connect_timer_);
        connect_timer_ = 0;
    }

    // Stops every callback into this connection and lets the socket go.
    void release() {
        clear_connect_timer();
        if (heartbeat_timer_ != 0) emscripten_clear_interval(heartbeat_timer_);
        heartbeat_timer_ = 0;
        if (socket_ > 0) {
            emscripten_websocket_close(socket_, normal_closure, "");
            emscripten_websocket_delete(socket_);
        }
        socket_ = 0;
    }

    std::string url_;
    RelayTiming timing_;
    Sink sink_;
    RelayFrameReader reader_;
    std::vector<std::string> outbox_; // the hello and what was asked before the socket opened
    EMSCRIPTEN_WEBSOCKET_T socket_ = 0;
    long connect_timer_ = 0;
    long heartbeat_timer_ = 0;
    double last_heard_ = 0;
    double last_check_ = 0;
    bool ping_sent_ = false;
    bool open_ = false;
    bool ended_ = false;
};

class BrowserRelayTransport final : public RelayTransport {
public:
    explicit BrowserRelayTransport(RelayTiming timing) : timing_(timing) {}
    ~BrowserRelayTransport() override {
        if (retire_timer_ != 0) emscripten_clear_timeout(retire_timer_);
    }
    BrowserRelayTransport(const BrowserRelayTransport&) = delete;
    BrowserRelayTransport& operator=(const BrowserRelayTransport&) = delete;

    void open(std::vector<RelayUrl> nodes, std::size_t first, std::string hello, std::shared_ptr<RelayInbox> inbox) override {
        // The replaced connection's end goes to the queue nobody polls any more.
        close();
        inbox_ = std::move(inbox);
        hello_ = std::move(hello);
        route_.start(std::move(nodes), first);
        connect(route_.next_node(), false);
    }

    void rejoin(std::string room, protocol::Rejoin place, std::shared_ptr<RelayInbox> inbox) override {
        // The lost connection's end goes to the queue nobody polls any more.
        close();
        inbox_ = std::move(inbox);
        auto again = route_.rejoin(std::move(room), std::move(place));
        connect(again.url, false, std::move(again.first_request));
    }

    void send(std::string frame, std::shared_ptr<RelayInbox> inbox) override {
        if (!connection_) {
            inbox->push(make_event(RelayEventKind::Error, "connection", "not connected to the relay"));
            return;
        }
        connection_->send(std::move(frame));
    }

    void close() override {
        if (connection_) connection_->close();
        retire();
    }

private:
    void connect(const RelayUrl& url, bool continuing, std::string first_request = {}) {
        if (connection_) connection_->close(false);
        retire();
        route_.opened(url);
        connection_ = std::make_unique<BrowserRelayConnection>(
            url, timing_, hello_, [this, serial = ++opened_](RelayEvent event) { take(serial, std::move(event)); });
        if (continuing) connection_->continue_earlier();
        if (!first_request.empty()) connection_->send(std::move(first_request));
        connection_->start();
    }

    // A connection may end inside one of its own callbacks: it is destroyed later, outside them.
    void retire() {
        if (!connection_) return;
        retired_.push_back(std::move(connection_));
        if (retire_timer_ != 0) return;
        retire_timer_ = emscripten_set_timeout(
            [](void* self) {
                auto& transport = *static_cast<BrowserRelayTransport*>(self);
                transport.retire_timer_ = 0;
                transport.retired_.clear();
            },
            0, this);
    }

    void take(std::uint64_t serial, RelayEvent event) {
        if (serial != opened_) return;
        auto step = route_.take(std::move(event));
        switch (step.kind) {
        case RelayRoute::Step::Kind::try_next:
            return connect(route_.next_node(), false);
        case RelayRoute::Step::Kind::move:
            return connect(step.url, true, std::move(step.first_request));
        case RelayRoute::Step::Kind::leave_quiet:
            connection_->close(false);
            break;
        case RelayRoute::Step::Kind::report:
            break;
        }
        inbox_->push(std::move(step.event));
    }

    RelayTiming timing_;
    std::unique_ptr<BrowserRelayConnection> connection_;
    std::vector<std::unique_ptr<BrowserRelayConnection>> retired_;
    long retire_timer_ = 0;
    std::shared_ptr<RelayInbox> inbox_;
    std::string hello_;
    RelayRoute route_;
    std::uint64_t opened_ = 0; // connections opened; events of an earlier one are dropped
};

} // namespace

std::unique_ptr<RelayTransport> make_relay_transport(RelayTiming timing) {
    return std::make_unique<BrowserRelayTransport>(timing);
}

} // namespace wickspin::net
