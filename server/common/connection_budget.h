#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <variant>

#include <boost/asio/ip/address.hpp>

namespace wickspin::server {

class ConnectionBudget;

// One admitted connection's place in its role's budget; the place is given back when the ticket
// is destroyed or released. Move-only.
class ConnectionTicket {
public:
    ConnectionTicket() = default;
    ConnectionTicket(std::shared_ptr<ConnectionBudget> budget, boost::asio::ip::address address);
    ConnectionTicket(ConnectionTicket&& other) noexcept = default;
    ConnectionTicket& operator=(ConnectionTicket&& other) noexcept;
    ConnectionTicket(const ConnectionTicket&) = delete;
    ConnectionTicket& operator=(const ConnectionTicket&) = delete;
    ~ConnectionTicket() { release(); }
    void release();

private:
    std::shared_ptr<ConnectionBudget> budget_;
    boost::asio::ip::address address_;
};

// Why a connection was not admitted.
enum class ConnectionRefusal { role_full, address_full };
const char* to_string(ConnectionRefusal refusal);

// How many connections one role (the relay, the api) holds at once: in all, and from one peer
// address. A flood from one address meets the per-address limit long before it fills the role, and
// a role that fills meets its own limit, never another role's descriptors. Thread-safe.
class ConnectionBudget : public std::enable_shared_from_this<ConnectionBudget> {
public:
    using Exempt = std::function<bool(const boost::asio::ip::address&)>;

    // `max_per_address` 0: no per-address limit; addresses for which `exempt` holds (a trusted proxy
    // that carries many callers) are not limited per address, but still count in the total.
    static std::shared_ptr<ConnectionBudget> create(std::size_t max_total, std::size_t max_per_address, Exempt exempt = {});

    // A ticket for a connection from `peer`, or why it is refused.
    std::variant<ConnectionTicket, ConnectionRefusal> admit(const boost::asio::ip::address& peer);

    std::size_t open() const;
    std::size_t max_total() const { return max_total_; }
    std::size_t max_per_address() const { return max_per_address_.load(std::memory_order_relaxed); }
    // A new per-address limit (a reload): connections already open stay, new ones meet it.
    void set_max_per_address(std::size_t limit) { max_per_address_.store(limit, std::memory_order_relaxed); }

private:
    friend class ConnectionTicket;
    ConnectionBudget(std::size_t max_total, std::size_t max_per_address, Exempt exempt);
    void give_back(const boost::asio::ip::address& address);

    const std::size_t max_total_;
    std::atomic<std::size_t> max_per_address_;
    const Exempt exempt_;
    mutable std::mutex mutex_;
    std::size_t open_ = 0;
    std::unordered_map<boost::asio::ip::address, std::size_t> per_address_;
};

// An IPv4 address the peer reached us through as an IPv4-mapped IPv6 address counts as itself.
boost::asio::ip::address plain_address(const boost::asio::ip::address& address);

// make_shared for an object whose life holds `ticket`: the place is given back the moment the
// object is destroyed (not when the last weak_ptr to it goes).
template <class T, class... Args> std::shared_ptr<T> make_shared_holding(ConnectionTicket ticket, Args&&... args) {
    return std::shared_ptr<T>(new T(std::forward<Args>(args)...), [ticket = std::move(ticket)](T* object) mutable {
        delete object;
        ticket.release();
    });
}

} // namespace wickspin::server
