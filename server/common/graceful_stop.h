#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/strand.hpp>

#include "server/common/role.h"

namespace wickspin::server {

// Stops the roles of the process on a signal: the first stop lets each role end its work under way
// (Role::drain), the last role first, so that a relay ends its matches while the api beside it still
// answers what the relay asks of it; a second stop stops every role at once. `done` is called once,
// when every role has stopped. Everything runs on a strand of `io`: signals and roles may call in
// from any of its threads.
class GracefulStop {
public:
    GracefulStop(boost::asio::io_context& io, std::vector<Role*> roles, std::function<void()> done);
    void stop();

private:
    void stop_on_strand();
    void drain_next();

    boost::asio::strand<boost::asio::io_context::executor_type> strand_;
    std::vector<Role*> roles_; // in the order they started
    std::function<void()> done_;
    std::size_t drained_ = 0; // roles stopped, from the back
    int stops_ = 0;
};

} // namespace wickspin::server
