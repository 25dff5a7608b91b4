#pragma once

#include <chrono>
#include <optional>
#include <string>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "server/relay/match_staker.h"

namespace wickspin::relay {

// Takes stakes with the backend's server-to-server call (POST /api/internal/match_stake with the
// service key as bearer). The backend keys a stake by match and account, so a retry after a lost
// answer never takes twice; a transport failure or a 5xx answer is tried again a few times.
class BackendMatchStaker final : public MatchStaker {
public:
    BackendMatchStaker(boost::asio::io_context& io, boost::asio::ip::tcp::endpoint backend, std::string service_key,
                       std::chrono::milliseconds timeout);
    void take(const StakeRequest& request, Done done) override;

private:
    boost::asio::io_context& io_;
    boost::asio::ip::tcp::endpoint backend_;
    std::string service_key_;
    std::chrono::milliseconds timeout_;
};

} // namespace wickspin::relay
