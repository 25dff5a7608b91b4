/*
 * Relays TCP connections from a loopback port to one target over a line that a test can slow,
 * hold, reset or cut. Each accepted socket becomes a Link with two Directions: Read queues what
 * arrives with its due time, and Pump alone decides when the front chunk is written on. Once the
 * I/O thread runs, link and timing state is touched only there, so the methods that change it go
 * through Run, which waits until the change is made. Pending handlers own the links, while the
 * proxy holds weak pointers, so a finished link disappears by itself.
 */
#include "testsupport/net/tcp_proxy.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <deque>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

#include <boost/asio/connect.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>

namespace wickspin::testsupport {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

// Closes a socket with a reset rather than a FIN, as a network that drops a connection does.
void ResetSocket(tcp::socket& socket) {
    boost::system::error_code ignored;
    if (!socket.is_open()) return;
    // Lingering for zero seconds makes close() discard unsent data and send a reset, so it must be
    // set before closing.
    socket.set_option(asio::socket_base::linger(true, 0), ignored);
    socket.close(ignored);
}

} // namespace

// Everything below lives on the proxy's I/O thread.
struct TcpProxy::State : std::enable_shared_from_this<State> {
    struct Link;

    // One direction of a link: what was read from `from` waits in `queue` until it is due and the
    // line is not held, then is written to `to`, one chunk at a time.
    struct Direction {
        struct Chunk {
            std::string bytes;
            Clock::time_point due;
        };
        tcp::socket& from;
        tcp::socket& to;
        asio::steady_timer timer;
        // The front chunk stays here while it is being written, because the write uses its bytes
        // in place; appending to a deque does not move them.
        std::deque<Chunk> queue;
        std::array<char, 16 * 1024> buffer{};
        // At most one of `writing` and `waiting` is true, as Pump starts a write or a wait only
        // when both are false. This keeps chunks in order and writes from overlapping.
        bool writing = false;
        bool waiting = false;
        bool ended = false; // `from` said it sends no more; `to` is told once the queue is empty
        Direction(tcp::socket& source, tcp::socket& sink) : from(source), to(sink), timer(source.get_executor()) {}
    };

    struct Link : std::enable_shared_from_this<Link> {
        std::weak_ptr<State> proxy;
        tcp::socket client;
        tcp::socket server;
        // The directions refer to the two sockets and take their executors on construction, so the
        // sockets must be declared first.
        Direction up{client, server};
        Direction down{server, client};
        bool connected = false;
        bool closed = false;
        explicit Link(asio::io_context& io) : client(io), server(io) {}
    };

    asio::io_context io;
    // Keeps run() from returning when nothing else is pending, so that tasks posted by Run are
    // still served.
    asio::executor_work_guard<asio::io_context::executor_type> work = asio::make_work_guard(io);
    tcp::acceptor acceptor{io};
    tcp::resolver::results_type target;
    std::vector<std::weak_ptr<Link>> links;
    std::chrono::milliseconds latency{0};
    // The clock's epoch, the default, lies in the past and means no hold; time_point::max() means
    // held until Release.
    Clock::time_point held_until{};
    Clock::time_point refused_until{};
    std::atomic<std::size_t> accepted{0};
    std::thread thread;

    void Accept() {
        acceptor.async_accept([self = shared_from_this()](const boost::system::error_code& error, tcp::socket socket) {
            if (error) return; // the proxy is closing
            self->Take(std::move(socket));
            self->Accept();
        });
    }

    void Take(tcp::socket socket) {
        // Refused connections count too. During a cut the client's connect can succeed, and the
        // reset follows.
        ++accepted;
        if (Clock::now() < refused_until) return ResetSocket(socket);
        auto link = std::make_shared<Link>(io);
        link->proxy = weak_from_this();
        link->client = std::move(socket);
        // Links that have ended leave expired pointers behind; they are swept out here so the list
        // does not grow with every connection.
        std::erase_if(links, [](const std::weak_ptr<Link>& weak) { return weak.expired(); });
        links.push_back(link);
        asio::async_connect(link->server, target, [this, link](const boost::system::error_code& error, const tcp::endpoint&) {
            if (link->closed) return;
            if (error) return Close(*link);
            link->connected = true;
            Read(*link, link->down);
            Pump(*link, link->up);
        });
        // What the client says before the target answers waits in the queue.
        Read(*link, link->up);
    }

    // Keeps one read pending per direction. At end of stream it reads no more but still pumps, so
    // that queued bytes go out before the end is passed on; other errors reset both sides.
    void Read(Link& link, Direction& direction) {
        direction.from.async_read_some(
            asio::buffer(direction.buffer),
            [this, link = link.shared_from_this(), &direction](const boost::system::error_code& error, std::size_t n) {
                if (link->closed) return;
                if (error == asio::error::eof) {
                    direction.ended = true;
                    return Pump(*link, direction);
                }
                if (error) return Close(*link);
                direction.queue.push_back({std::string(direction.buffer.data(), n), Clock::now() + latency});
                Pump(*link, direction);
                Read(*link, direction);
            });
    }

    // Can be called whenever something may have changed: it returns at once if the link is closed,
    // not yet connected, or already writing or waiting in this direction.
    void Pump(Link& link, Direction& direction) {
        if (link.closed || direction.writing || direction.waiting || !link.connected) return;
        if (direction.queue.empty()) {
            if (direction.ended) {
                boost::system::error_code ignored;
                // Ends only this direction; the other may go on carrying data.
                direction.to.shutdown(tcp::socket::shutdown_send, ignored);
            }
            return;
        }
        // The later of the two times counts: a chunk due in 50 ms on a line held for 200 ms more
        // goes after 200 ms.
        const auto ready_at = std::max(direction.queue.front().due, held_until);
        if (ready_at > Clock::now()) {
            direction.waiting = true;
            direction.timer.expires_at(ready_at);
            // The error is ignored on purpose. A cancelled wait means the hold has changed, so
            // Pump works out the time afresh, and after Close it stops at the `closed` check.
            direction.timer.async_wait([this, link = link.shared_from_this(), &direction](const boost::system::error_code&) {
                direction.waiting = false;
                Pump(*link, direction);
            });
            return;
        }
        direction.writing = true;
        asio::async_write(
            direction.to, asio::buffer(direction.queue.front().bytes),
            [this, link = link.shared_from_this(), &direction](const boost::system::error_code& error, std::size_t) {
                direction.writing = false;
                if (link->closed) return;
                if (error) return Close(*link);
                direction.queue.pop_front();
                Pump(*link, direction);
            });
    }

    // A connection that ends badly on one side is reset on the other too.
    void Close(Link& link) {
        // Closing the sockets makes their pending operations fail, and those handlers stop at this
        // flag.
        if (link.closed) return;
        link.closed = true;
        link.up.timer.cancel();
        link.down.timer.cancel();
        ResetSocket(link.client);
        ResetSocket(link.server);
    }

    template <class F> void ForEachLink(F&& f) {
        for (const auto& weak : links) {
            if (auto link = weak.lock()) f(*link);
        }
    }

    // The line's hold changed: every waiting chunk looks again when it may go.
    void WakeAll() {
        ForEachLink([](Link& link) {
            link.up.timer.cancel();
            link.down.timer.cancel();
        });
    }

    // Runs `task` on the I/O thread and waits for it.
    template <class F> auto Run(F task) {
        // The task can stay on this stack because get() blocks until it has run; get() also
        // rethrows what the task threw. Calling Run from the I/O thread itself would deadlock.
        std::packaged_task<decltype(task())()> packaged(std::move(task));
        auto done = packaged.get_future();
        asio::post(io, [&packaged] { packaged(); });
        return done.get();
    }
};

TcpProxy::TcpProxy(const std::string& target) : state_(std::make_shared<State>()) {
    const auto colon = target.rfind(':');
    if (colon == std::string::npos) throw std::invalid_argument("the proxy's target is HOST:PORT, not " + target);
    tcp::resolver resolver(state_->io);
    state_->target = resolver.resolve(target.substr(0, colon), target.substr(colon + 1));
    const tcp::endpoint local(asio::ip::make_address("127.0.0.1"), 0);
    state_->acceptor.open(local.protocol());
    state_->acceptor.set_option(tcp::acceptor::reuse_address(true));
    state_->acceptor.bind(local);
    state_->acceptor.listen();
    // The first accept is queued before the thread starts, and until then the state can be set up
    // directly, without Run.
    state_->Accept();
    state_->thread = std::thread([state = state_] { state->io.run(); });
}

TcpProxy::~TcpProxy() {
    // This needs the loop still running, so the work guard is released only afterwards. Closing
    // the acceptor also ends the accept handler, which holds a reference to the state.
    state_->Run([state = state_.get()] {
        boost::system::error_code ignored;
        state->acceptor.close(ignored);
        state->ForEachLink([state](State::Link& link) { state->Close(link); });
    });
    // With every socket closed, what is pending ends at once and the thread runs out of work.
    state_->work.reset();
    state_->thread.join();
}

unsigned short TcpProxy::port() const { return state_->acceptor.local_endpoint().port(); }

std::string TcpProxy::address() const { return "127.0.0.1:" + std::to_string(port()); }

void TcpProxy::Delay(std::chrono::milliseconds latency) {
    state_->Run([state = state_.get(), latency] { state->latency = latency; });
}

void TcpProxy::Hold(std::chrono::milliseconds span) {
    state_->Run([state = state_.get(), span] {
        state->held_until = Clock::now() + span;
        // Chunks already waiting have timers set for the old time; without the wake, a hold
        // shorter than the previous one would not take effect for them.
        state->WakeAll();
    });
}

void TcpProxy::HoldUntilReleased() {
    // No wake is needed: a chunk whose timer fires meets the new hold in Pump and waits again.
    state_->Run([state = state_.get()] { state->held_until = Clock::time_point::max(); });
}

void TcpProxy::Release() {
    state_->Run([state = state_.get()] {
        state->held_until = {};
        state->WakeAll();
    });
}

void TcpProxy::Reset() {
    // Only existing links are reset; new connections are still taken.
    state_->Run([state = state_.get()] { state->ForEachLink([state](State::Link& link) { state->Close(link); }); });
}

void TcpProxy::Cut(std::chrono::milliseconds span) {
    state_->Run([state = state_.get(), span] {
        // Set in the same task as the closing, so a client that reconnects at once is already
        // refused.
        state->refused_until = Clock::now() + span;
        state->ForEachLink([state](State::Link& link) { state->Close(link); });
    });
}

std::size_t TcpProxy::Accepted() const { return state_->accepted.load(); }

std::size_t TcpProxy::Open() const {
    return state_->Run([state = state_.get()] {
        std::size_t open = 0;
        // Links still connecting to the target count as open. The flag is checked because a closed
        // link lives on until its last handler has run.
        state->ForEachLink([&open](const State::Link& link) { open += link.closed ? 0 : 1; });
        return open;
    });
}

} // namespace wickspin::testsupport
