#pragma once

#include <chrono>
#include <memory>
#include <string>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "server/relay/match_staker.h"

namespace wickspin::relay {

// Takes and gives back stakes with the backend's server-to-server calls (POST
// /api/internal/match_stake and /api/internal/match_refund with the service key as bearer). The
// backend keys a stake by match, start and account, so a retry after a lost answer never takes or
// gives back twice; a transport failure or a 5xx answer is tried again, 250 ms doubling to 2 s
// apart, until the deadline. Each try is bounded by `timeout`.
class BackendMatchStaker final : public MatchStaker {
public:
    BackendMatchStaker(boost::asio::io_context& io, boost::asio::ip::tcp::endpoint backend, std::string service_key,
                       std::chrono::milliseconds timeout);
    void take(const StakeRequest& request, Deadline deadline, Done done) override;
    void give_back(const StakeRequest& request, Deadline deadline, Done done) override;
    void stop() override;

    struct Calls;

private:
    void call(const char* path, const StakeRequest& request, Deadline deadline, Done done);

    boost::asio::io_context& io_;
    boost::asio::ip::tcp::endpoint backend_;
    std::string service_key_;
    std::chrono::milliseconds timeout_;
    std::shared_ptr<Calls> calls_; // the calls under way, for stop()
};

} // namespace wickspin::relay
