#pragma once

#include <functional>
#include <vector>

#include <boost/asio/signal_set.hpp>

#include "server/common/role.h"
#include "server/common/server_config.h"

namespace wickspin::server {

// What SIGHUP does to a running server: the log file is reopened (after a rotation), then the
// config is read again (with the command line's settings over it) and checked as at start; a config
// that would not start is refused with a log line and the running settings stay. Otherwise every
// changed setting is logged, either taken at once (the log level, the limits config_keys.cpp marks
// as reloadable) or waiting for a restart, and each role applies its new limits.
class ConfigReload {
public:
    ConfigReload(std::function<ServerConfig()> read_config, ServerConfig running, std::vector<Role*> roles, bool runs_api,
                 bool runs_relay);
    void operator()();
    // Runs a reload on every signal `hangups` catches, for as long as it is open.
    void on(boost::asio::signal_set& hangups);

private:
    std::function<ServerConfig()> read_config_;
    ServerConfig started_; // what a restart would change: the log file, the addresses, the database
    ServerConfig running_; // as last read: the reloadable settings in force
    std::vector<Role*> roles_;
    bool runs_api_;
    bool runs_relay_;
};

} // namespace wickspin::server
