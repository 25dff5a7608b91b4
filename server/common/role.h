#pragma once

#include <functional>
#include <utility>

#include <boost/asio/ip/tcp.hpp>

#include "server/common/server_config.h"

namespace wickspin::server {

// A running service of the server binary (the relay or the api). Its sockets live on the shared
// io_context; stop() closes its listener and its connections so io_context::run can return.
class Role {
public:
    Role() = default;
    Role(const Role&) = delete;
    Role& operator=(const Role&) = delete;
    virtual ~Role() = default;
    virtual void stop() = 0;
    // Stops gracefully: takes no new work, lets the work under way end (each role bounds how long),
    // then stops; `done` is called once then, on the io_context. Without more to end, a stop.
    virtual void drain(std::function<void()> done) {
        stop();
        const auto then = std::move(done);
        then();
    }
    // Where it listens (the real port when port 0 was asked).
    virtual boost::asio::ip::tcp::endpoint local_endpoint() const = 0;
    // Takes the settings of `config` (read again on SIGHUP, already checked) that apply while it
    // runs (config_keys.cpp marks them reloadable); the rest waits for a restart.
    virtual void reload(const ServerConfig& config) = 0;
};

} // namespace wickspin::server
