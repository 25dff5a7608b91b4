/*
 * Forwards TCP bytes between loopback clients and one target, holding each chunk back for the
 * configured delay. Every accepted client gets a Link, in which index 0 is the client's side and 1
 * the target's, and each side has its own buffer, queue and timer. Handlers all run on the proxy's
 * single thread, so the queues need no lock; the delay is atomic because other threads may change
 * it meanwhile.
 */
#include "testsupport/net/delay_proxy.h"

#include <array>
#include <deque>
#include <vector>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>

namespace wickspin::testsupport {

namespace asio = boost::asio;
using asio::ip::tcp;

namespace {

tcp::endpoint endpoint_of(const std::string& address) {
    const auto colon = address.rfind(':');
    return {asio::ip::make_address(address.substr(0, colon)), static_cast<unsigned short>(std::stoi(address.substr(colon + 1)))};
}

} // namespace

// Both directions of one connection. Each direction reads into chunks stamped with when they are
// due, and writes them in order once due; an end on either side closes both.
class DelayProxy::Link : public std::enable_shared_from_this<Link> {
public:
    Link(tcp::socket client, asio::io_context& io, const std::atomic<long long>& delay_ms)
        : sockets_{std::move(client), tcp::socket(io)}, timers_{asio::steady_timer(io), asio::steady_timer(io)},
          delay_ms_(delay_ms) {}

    // Reading starts only once the target is connected. Each handler holds a shared pointer to the
    // link, which keeps it alive while an operation is pending.
    void start(const tcp::endpoint& target) {
        sockets_[1].async_connect(target, [self = shared_from_this()](const boost::system::error_code& error) {
            if (error) return self->close();
            self->read(0);
            self->read(1);
        });
    }

private:
    struct Chunk {
        std::chrono::steady_clock::time_point due;
        std::vector<char> bytes;
    };

    // Reads from side `from` for the other side.
    void read(int from) {
        sockets_[from].async_read_some(asio::buffer(buffers_[from]), [self = shared_from_this(), from](
                                                                         const boost::system::error_code& error, std::size_t n) {
            if (error) return self->close();
            const auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(self->delay_ms_.load());
            auto& queue = self->queues_[from];
            queue.push_back({due, std::vector<char>(self->buffers_[from].begin(), self->buffers_[from].begin() + n)});
            // A chunk stays queued until it is written, so a size of 1 means the direction was
            // idle and needs starting; otherwise the running chain of writes reaches this chunk by
            // itself.
            if (queue.size() == 1) self->write_when_due(from);
            self->read(from);
        });
    }

    // Only the front chunk is timed, which keeps the order when the delay shrinks: a chunk due at
    // 100 ms still goes before a later one due at 30 ms, which is then sent at once.
    void write_when_due(int from) {
        auto& timer = timers_[from];
        timer.expires_at(queues_[from].front().due);
        timer.async_wait([self = shared_from_this(), from](const boost::system::error_code& error) {
            if (error) return;
            const int to = 1 - from;
            asio::async_write(self->sockets_[to], asio::buffer(self->queues_[from].front().bytes),
                              [self, from](const boost::system::error_code& write_error, std::size_t) {
                                  if (write_error) return self->close();
                                  self->queues_[from].pop_front();
                                  if (!self->queues_[from].empty()) self->write_when_due(from);
                              });
        });
    }

    // May run more than once, as each pending operation that fails calls it; closing a closed
    // socket does no harm.
    void close() {
        boost::system::error_code ignored;
        for (auto& socket : sockets_) socket.close(ignored);
        for (auto& timer : timers_) timer.cancel();
    }

    std::array<tcp::socket, 2> sockets_; // the client that connected, the target
    std::array<asio::steady_timer, 2> timers_;
    std::array<std::array<char, 16384>, 2> buffers_{};
    std::array<std::deque<Chunk>, 2> queues_; // what each side sent, not yet delivered
    const std::atomic<long long>& delay_ms_;
};

DelayProxy::DelayProxy(const std::string& target, std::chrono::milliseconds delay)
    : acceptor_(io_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)), target_(endpoint_of(target)),
      delay_ms_(delay.count()), port_(acceptor_.local_endpoint().port()) {
    accept_next();
    thread_ = std::thread([this] { io_.run(); });
}

// The pending accept would keep run() going, so the loop is stopped explicitly; the links still
// held by unfinished handlers are destroyed with `io_`.
DelayProxy::~DelayProxy() {
    io_.stop();
    thread_.join();
}

void DelayProxy::accept_next() {
    acceptor_.async_accept([this](const boost::system::error_code& error, tcp::socket client) {
        if (error) return;
        std::make_shared<Link>(std::move(client), io_, delay_ms_)->start(target_);
        accept_next();
    });
}

} // namespace wickspin::testsupport
