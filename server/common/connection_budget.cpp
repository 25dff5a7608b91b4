/*
 * Counts open connections in total and per address, and ties each counted place to a ticket. A
 * successful admit raises the counts and returns a ticket that shares ownership of the budget, so
 * the budget outlives its tickets. Releasing or destroying the ticket calls give_back, which
 * lowers the same counts under the same mutex.
 */
#include "server/common/connection_budget.h"

namespace wickspin::server {

namespace ip = boost::asio::ip;

ip::address plain_address(const ip::address& address) {
    if (address.is_v6() && address.to_v6().is_v4_mapped()) {
        return ip::make_address_v4(ip::v4_mapped, address.to_v6());
    }
    return address;
}

const char* to_string(ConnectionRefusal refusal) {
    return refusal == ConnectionRefusal::role_full ? "max_connections" : "max_connections_per_address";
}

ConnectionTicket::ConnectionTicket(std::shared_ptr<ConnectionBudget> budget, ip::address address)
    : budget_(std::move(budget)), address_(address) {}

ConnectionTicket& ConnectionTicket::operator=(ConnectionTicket&& other) noexcept {
    if (this != &other) {
        // The place held so far is given back before the other one is taken over; the moved-from
        // ticket is left without a budget and releases nothing.
        release();
        budget_ = std::move(other.budget_);
        address_ = other.address_;
    }
    return *this;
}

void ConnectionTicket::release() {
    if (budget_) budget_->give_back(address_);
    // Clearing the pointer makes a second release do nothing, so a place is not given back twice.
    budget_.reset();
}

std::shared_ptr<ConnectionBudget> ConnectionBudget::create(std::size_t max_total, std::size_t max_per_address, Exempt exempt) {
    // The constructor is private, which rules out std::make_shared.
    return std::shared_ptr<ConnectionBudget>(new ConnectionBudget(max_total, max_per_address, std::move(exempt)));
}

ConnectionBudget::ConnectionBudget(std::size_t max_total, std::size_t max_per_address, Exempt exempt)
    : max_total_(max_total), max_per_address_(max_per_address), exempt_(std::move(exempt)) {}

std::variant<ConnectionTicket, ConnectionRefusal> ConnectionBudget::admit(const ip::address& peer) {
    const auto address = plain_address(peer);
    // The exemption callback runs before the mutex is taken, so it does not hold up other threads.
    const bool limited = max_per_address_ > 0 && !(exempt_ && exempt_(address));
    std::lock_guard lock(mutex_);
    if (open_ >= max_total_) return ConnectionRefusal::role_full;
    if (limited) {
        auto& count = per_address_[address];
        // A newly inserted count is 0 and the limit here is at least 1, so a refusal leaves no
        // empty entry behind.
        if (count >= max_per_address_) return ConnectionRefusal::address_full;
        ++count;
    }
    ++open_;
    // Exempt addresses are not kept in the map; give_back finds none and only lowers the total.
    return ConnectionTicket(shared_from_this(), address);
}

void ConnectionBudget::give_back(const ip::address& address) {
    std::lock_guard lock(mutex_);
    --open_;
    // An entry is erased when its count reaches zero, which keeps the map no larger than the
    // number of open connections.
    if (const auto found = per_address_.find(address); found != per_address_.end() && --found->second == 0) {
        per_address_.erase(found);
    }
}

std::size_t ConnectionBudget::open() const {
    std::lock_guard lock(mutex_);
    return open_;
}

} // namespace wickspin::server
