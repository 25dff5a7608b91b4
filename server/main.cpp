// wickspin-server: the relay and the api roles, together (the embedded default) or apart,
// plus the operator's admin commands.
#include <algorithm>
#include <csignal>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <CLI/CLI.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <spdlog/spdlog.h>

#include "server/api/api_role.h"
#include "server/common/server_config.h"
#include "server/relay/relay_role.h"

int main(int argc, char** argv) {
    using namespace wickspin;
    CLI::App app{"Wickspin server: the realtime relay and the game backend"};
    std::optional<std::string> config_path;
    std::optional<std::string> relay_listen;
    std::optional<std::string> api_listen;
    std::optional<std::string> data_dir;
    app.add_option("--config", config_path, "config file (TOML)");
    app.add_option("--relay-listen", relay_listen, "relay address, HOST:PORT");
    app.add_option("--api-listen", api_listen, "api address, HOST:PORT");
    app.add_option("--data", data_dir, "data folder");
    auto* relay_only = app.add_subcommand("relay", "run the relay only");
    auto* api_only = app.add_subcommand("api", "run the api only");
    auto* admin = app.add_subcommand("admin", "operator commands (admin help lists them)");
    std::vector<std::string> admin_args;
    admin->add_option("args", admin_args, "command and its arguments");
    admin->allow_extras();
    app.require_subcommand(0, 1);
    CLI11_PARSE(app, argc, argv);

    server::ServerConfig config;
    try {
        config = server::load_server_config(config_path);
    } catch (const std::exception& error) {
        std::cerr << error.what() << "\n";
        return 2;
    }
    if (relay_listen) config.relay_listen = *relay_listen;
    if (api_listen) config.api_listen = *api_listen;
    if (data_dir) config.data_dir = *data_dir;
    spdlog::set_level(spdlog::level::from_str(config.log_level));

    if (admin->parsed()) {
        for (const auto& extra : admin->remaining()) admin_args.push_back(extra);
        return api::run_admin(config, admin_args);
    }

    boost::asio::io_context io;
    std::vector<std::unique_ptr<server::Role>> roles;
    try {
        if (!api_only->parsed()) roles.push_back(relay::start_relay(io, config));
        if (!relay_only->parsed()) roles.push_back(api::start_api(io, config));
    } catch (const std::exception& error) {
        spdlog::error("cannot start: {}", error.what());
        return 1;
    }

    boost::asio::signal_set signals(io, SIGINT, SIGTERM);
    signals.async_wait([&](const boost::system::error_code&, int signal) {
        spdlog::info("stopping on signal {}", signal);
        for (auto& role : roles) role->stop();
        // Roles close their sockets; whatever is still queued after a grace period is dropped.
        io.stop();
    });

    const unsigned threads = config.threads ? config.threads : std::max(1U, std::thread::hardware_concurrency());
    std::vector<std::jthread> pool;
    for (unsigned i = 1; i < threads; ++i) pool.emplace_back([&io] { io.run(); });
    io.run();
    pool.clear();
    spdlog::info("stopped");
    return 0;
}
