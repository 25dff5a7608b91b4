// The native relay transport: an I/O thread of its own running Boost.Beast connections.
#include <thread>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include "client/net/relay/relay_connection.h"
#include "client/net/relay/relay_route.h"
#include "client/net/relay/relay_transport.h"

namespace wickspin::net {

namespace {

namespace asio = boost::asio;

// The I/O thread and the connection that lives on it; only that thread touches the members past `io`.
class RelayIoThread final : public RelayTransport {
public:
    // Connections take only these two limits from the transport's timing, and each one opened
    // later is given this same copy.
    explicit RelayIoThread(RelayTiming timing) : timing_{timing.connect_timeout, timing.heartbeat_timeout} {}

    // Says goodbye to the relay (bounded to half a second) and joins the thread.
    ~RelayIoThread() override {
        // Posted rather than called here, because `connection_` may only be touched on the I/O
        // thread.
        asio::post(io_, [this] {
            if (connection_) connection_->close();
            connection_.reset();
        });
        // Without the guard, run() returns once no handler or pending operation is left, so the
        // close posted above still runs before the join ends.
        work_.reset();
        thread_.join();
    }
    RelayIoThread(const RelayIoThread&) = delete;
    RelayIoThread& operator=(const RelayIoThread&) = delete;

    void open(std::vector<RelayUrl> nodes, std::size_t first, std::string hello, std::shared_ptr<RelayInbox> inbox) override {
        asio::post(io_, [this, nodes = std::move(nodes), first, hello = std::move(hello), inbox = std::move(inbox)]() mutable {
            // The replaced connection's end goes to the queue nobody polls any more; its later events
            // are dropped by serial once the new one opens.
            if (connection_) connection_->close();
            // Emptied so that connect() does not close the same connection again with
            // close(false).
            connection_.reset();
            // Swapped after close(), so whatever that call reports at once still lands in the old
            // queue.
            inbox_ = std::move(inbox);
            hello_ = std::move(hello);
            route_.start(std::move(nodes), first);
            // next_node() takes its index modulo the number of nodes, so `nodes` must not be
            // empty.
            connect(route_.next_node(), false);
        });
    }

    void rejoin(std::string room, protocol::Rejoin place, std::shared_ptr<RelayInbox> inbox) override {
        asio::post(io_, [this, room = std::move(room), place = std::move(place), inbox = std::move(inbox)]() mutable {
            if (connection_) connection_->close();
            connection_.reset();
            inbox_ = std::move(inbox);
            // The route answers with the URL last passed to opened(), so a rejoin relies on an
            // earlier open().
            auto again = route_.rejoin(std::move(room), std::move(place));
            connect(std::move(again.url), false, std::move(again.first_request));
        });
    }

    void send(std::string frame, std::shared_ptr<RelayInbox> inbox) override {
        asio::post(io_, [this, inbox = std::move(inbox), frame = std::move(frame)]() mutable {
            if (!connection_) {
                // The caller's own `inbox` is used because `inbox_` is still null before the first
                // open().
                inbox->push(make_event(RelayEventKind::Error, "connection", "not connected to the relay"));
                return;
            }
            connection_->send(std::move(frame));
        });
    }

    void close() override {
        asio::post(io_, [this] {
            if (connection_) connection_->close();
            connection_.reset();
        });
    }

private:
    // Runs on the I/O thread, from the posted calls or from take(). Whatever connection is left is
    // closed quietly and replaced.
    void connect(RelayUrl url, bool continuing, std::string first_request = {}) {
        if (connection_) connection_->close(false);
        // Has to come before `url` is moved into the connection below.
        route_.opened(url);
        connection_ =
            std::make_shared<RelayConnection>(io_, std::move(url), timing_, hello_,
                                              [this, serial = ++opened_](RelayEvent event) { take(serial, std::move(event)); });
        if (continuing) connection_->continue_earlier();
        if (!first_request.empty()) connection_->send(std::move(first_request));
        connection_->start();
    }

    void take(std::uint64_t serial, RelayEvent event) {
        // The serial grows with each connection: once connection 2 is opened, a late event
        // carrying 1 no longer matches and is dropped.
        if (serial != opened_) return;
        auto step = route_.take(std::move(event));
        switch (step.kind) {
        case RelayRoute::Step::Kind::try_next:
            // With three nodes and `first` 2, the nodes are tried at 2, 0 and 1. Each failure but
            // the last ends here without reaching the inbox; the third is reported.
            return connect(route_.next_node(), false);
        case RelayRoute::Step::Kind::move:
            return connect(std::move(step.url), true, std::move(step.first_request));
        case RelayRoute::Step::Kind::leave_quiet:
            connection_->close(false);
            break;
        case RelayRoute::Step::Kind::report:
            break;
        }
        inbox_->push(std::move(step.event));
    }

    asio::io_context io_;
    // Keeps run() from returning while there is no connection and nothing posted.
    asio::executor_work_guard<asio::io_context::executor_type> work_ = asio::make_work_guard(io_);
    RelayConnection::Timing timing_;
    std::shared_ptr<RelayConnection> connection_;
    std::shared_ptr<RelayInbox> inbox_;
    // Kept for the connections made after a failed node, a redirect or a rejoin, which bring no
    // hello of their own.
    std::string hello_;
    RelayRoute route_;
    std::uint64_t opened_ = 0; // connections opened; events of an earlier one are dropped
    // Declared last: the thread starts running as soon as this member is built, and by then the
    // others must exist.
    std::thread thread_{[this] { io_.run(); }};
};

} // namespace

std::unique_ptr<RelayTransport> make_relay_transport(RelayTiming timing) { return std::make_unique<RelayIoThread>(timing); }

} // namespace wickspin::net
