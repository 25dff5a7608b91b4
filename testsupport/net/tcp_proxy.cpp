#include "testsupport/net/tcp_proxy.h"

#include <array>
#include <deque>
#include <mutex>
#include <vector>

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>

namespace wickspin::testsupport {

namespace asio = boost::asio;
using asio::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

// While held, a waiting write looks again this often.
constexpr std::chrono::milliseconds held_look{10};

// One connection through the proxy: the client's socket, the server's, and the bytes on their way
// each way, in order, each due at the time it came plus the delay.
class Link : public std::enable_shared_from_this<Link> {
public:
    Link(tcp::socket client, const std::atomic<std::int64_t>& delay_ms, const std::atomic<bool>& held)
        : client_(std::move(client)),
          server_(client_.get_executor()), up_{&client_, &server_, asio::steady_timer(client_.get_executor())},
          down_{&server_, &client_, asio::steady_timer(client_.get_executor())}, delay_ms_(delay_ms), held_(held) {}

    void start(const tcp::endpoint& target) {
        server_.async_connect(target, [self = shared_from_this()](const boost::system::error_code& error) {
            if (error) return self->reset();
            self->read(self->up_);
            self->read(self->down_);
        });
    }

    void reset() {
        boost::system::error_code ignored;
        for (auto* socket : {&client_, &server_}) {
            if (!socket->is_open()) continue;
            socket->set_option(asio::socket_base::linger(true, 0), ignored);
            socket->close(ignored);
        }
    }

    void wake() {
        for (auto* direction : {&up_, &down_}) direction->timer.cancel();
    }

private:
    struct Direction {
        tcp::socket* from;
        tcp::socket* to;
        asio::steady_timer timer;
        std::array<char, 16 * 1024> buffer{};
        std::deque<std::pair<Clock::time_point, std::string>> queue{};
        bool busy = false;       // a write, or the wait for one, is under way
        bool read_ended = false; // the sender closed its side
    };

    void read(Direction& direction) {
        direction.from->async_read_some(
            asio::buffer(direction.buffer),
            [self = shared_from_this(), &direction](const boost::system::error_code& error, std::size_t bytes) {
                if (error) {
                    direction.read_ended = true;
                    return self->pump(direction);
                }
                direction.queue.emplace_back(Clock::now() + std::chrono::milliseconds(self->delay_ms_.load()),
                                             std::string(direction.buffer.data(), bytes));
                self->pump(direction);
                self->read(direction);
            });
    }

    void pump(Direction& direction) {
        if (direction.busy) return;
        if (direction.queue.empty()) {
            if (direction.read_ended) {
                boost::system::error_code ignored;
                direction.to->shutdown(tcp::socket::shutdown_send, ignored);
            }
            return;
        }
        const auto due = direction.queue.front().first;
        direction.busy = true;
        if (held_.load() || Clock::now() < due) {
            direction.timer.expires_at(held_.load() ? Clock::now() + held_look : due);
            direction.timer.async_wait([self = shared_from_this(), &direction](const boost::system::error_code&) {
                direction.busy = false;
                self->pump(direction);
            });
            return;
        }
        asio::async_write(*direction.to, asio::buffer(direction.queue.front().second),
                          [self = shared_from_this(), &direction](const boost::system::error_code& error, std::size_t) {
                              direction.busy = false;
                              if (error) return self->reset();
                              direction.queue.pop_front();
                              self->pump(direction);
                          });
    }

    tcp::socket client_;
    tcp::socket server_;
    Direction up_;
    Direction down_;
    const std::atomic<std::int64_t>& delay_ms_;
    const std::atomic<bool>& held_;
};

} // namespace

struct TcpProxy::Shared {
    std::mutex mutex;
    std::vector<std::weak_ptr<Link>> links;

    template <class Each> void for_each_link(Each each) {
        const std::lock_guard lock(mutex);
        std::erase_if(links, [](const auto& weak) { return weak.expired(); });
        for (const auto& weak : links) {
            if (auto link = weak.lock()) each(*link);
        }
    }
};

TcpProxy::TcpProxy(tcp::endpoint target)
    : acceptor_(io_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)), target_(std::move(target)),
      shared_(std::make_shared<Shared>()) {
    port_ = acceptor_.local_endpoint().port();
    accept_next();
    thread_ = std::thread([this] { io_.run(); });
}

TcpProxy::~TcpProxy() {
    io_.stop();
    thread_.join();
    // Nothing runs on the proxy's thread any more.
    boost::system::error_code ignored;
    acceptor_.close(ignored);
    shared_->for_each_link([](Link& link) { link.reset(); });
}

void TcpProxy::accept_next() {
    acceptor_.async_accept([this](const boost::system::error_code& error, tcp::socket socket) {
        if (error) return;
        ++accepted_;
        auto link = std::make_shared<Link>(std::move(socket), delay_ms_, held_);
        {
            const std::lock_guard lock(shared_->mutex);
            shared_->links.push_back(link);
        }
        link->start(target_);
        accept_next();
    });
}

void TcpProxy::release() {
    held_ = false;
    asio::post(io_, [shared = shared_] { shared->for_each_link([](Link& link) { link.wake(); }); });
}

void TcpProxy::reset_all() {
    asio::post(io_, [shared = shared_] { shared->for_each_link([](Link& link) { link.reset(); }); });
}

} // namespace wickspin::testsupport
