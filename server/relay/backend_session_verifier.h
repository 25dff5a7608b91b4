#pragma once

#include <chrono>
#include <optional>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "server/relay/user_verifier.h"

namespace wickspin::relay {

// Who a player is, as the game backend vouches for it: a hello with a session token is asked of
// the backend (GET /api/session with the token as bearer), and the account id it answers is the
// user id the room shows. A hello without a token is a guest, shown with an empty user id whatever
// it claims, so no client can pass itself off as an account. A token the backend refuses, or a
// backend that cannot be reached in time, refuses the hello.
class BackendSessionVerifier final : public UserVerifier {
public:
    // `backend` is where the api listens; nullopt when this relay has none, and then every hello
    // with a token is refused.
    BackendSessionVerifier(boost::asio::io_context& io, std::optional<boost::asio::ip::tcp::endpoint> backend,
                           std::chrono::milliseconds timeout);
    void verify(const HelloRequest& hello, Done done) override;

private:
    boost::asio::io_context& io_;
    std::optional<boost::asio::ip::tcp::endpoint> backend_;
    std::chrono::milliseconds timeout_;
};

} // namespace wickspin::relay
