// wickspin-server: the relay and the api roles, together (the embedded default) or apart,
// plus the operator's admin commands.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <CLI/CLI.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <spdlog/spdlog.h>

#include "server/api/api_role.h"
#include "server/api/secrets.h"
#include "server/common/descriptor_plan.h"
#include "server/common/graceful_stop.h"
#include "server/common/listen_address.h"
#include "server/common/ready_file.h"
#include "server/common/server_config.h"
#include "server/common/service_log.h"
#include "server/common/service_manager.h"
#include "server/common/usable_cores.h"
#include "server/config_reload.h"
#include "server/console/console_role.h"
#include "server/relay/relay_role.h"
#include "server/role_settings.h"

namespace {

// Where the words of an admin command start: after the word "admin" that is no option's value.
// They are the command's as given (a COINS of "-5" or "--5" is read and refused by the command with
// its reason), so the server's parser never sees them. argc when there is no admin command.
int admin_words_start(int argc, char** argv, const CLI::App& app) {
    std::vector<std::string> options_with_values;
    for (const auto* option : app.get_options()) {
        if (option->get_items_expected_min() == 0) continue;
        for (const auto& name : option->get_lnames()) options_with_values.push_back("--" + name);
    }
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "admin") return i + 1;
        if (std::find(options_with_values.begin(), options_with_values.end(), word) != options_with_values.end()) ++i;
    }
    return argc;
}

} // namespace

int main(int argc, char** argv) {
    using namespace wickspin;
    CLI::App app{"Wickspin server: the realtime relay and the game backend"};
    app.set_version_flag("--version", "wickspin-server " WICKSPIN_VERSION);
    const server::ServerConfig defaults;
    std::optional<std::string> config_path;
    std::optional<std::string> relay_listen;
    std::optional<std::string> api_listen;
    std::optional<std::string> data_dir;
    app.add_option("--config", config_path, "config file (TOML)");
    app.add_option("--relay-listen", relay_listen, "relay address, HOST:PORT")->default_str(defaults.relay_listen);
    app.add_option("--api-listen", api_listen, "api address, HOST:PORT")->default_str(defaults.api_listen);
    app.add_option("--data", data_dir, "data folder")->default_str(defaults.data_dir.string());
    std::string social_provider;
    std::string social_app_id;
    app.add_option("--social-provider", social_provider, "api: base URL of the social network's Graph API (the stand-in)");
    app.add_option("--social-app-id", social_app_id, "api: the social network's application id");
    std::optional<std::string> public_url;
    app.add_option("--public-url", public_url,
                   "relay node of a cluster: the ws:// URL players reach it at, its name in the directory "
                   "(overrides [cluster] public_url)");
    std::optional<std::string> ready_file;
    std::string web_root;
    app.add_option("--web-root", web_root, "api: the browser build's folder to serve at /play/ (build-web/web)");
    app.add_option("--ready-file", ready_file, "once listening, write the relay's bound HOST:PORT to this file");
    // Options of the server may stand before or after the role.
    app.fallthrough();
    auto* relay_only = app.add_subcommand("relay", "run the relay only");
    auto* api_only = app.add_subcommand("api", "run the api only");
    auto* check_config = app.add_subcommand("check-config", "read and check the config, then exit (0: good, 2: refused)");
    auto* admin = app.add_subcommand("admin", "operator commands (admin help lists them)");
    app.require_subcommand(0, 1);
    const int admin_start = admin_words_start(argc, argv, app);
    const std::vector<std::string> admin_args(argv + admin_start, argv + argc);
    CLI11_PARSE(app, admin_start, argv);

    // The command line's settings win over the file's, at start and at every reload.
    const auto read_config = [&] {
        auto read = server::load_server_config(config_path);
        if (relay_listen) read.relay_listen = *relay_listen;
        if (public_url) {
            if (!public_url->starts_with("ws://") && !public_url->starts_with("wss://")) {
                throw std::runtime_error("--public-url must be the ws://HOST:PORT/PATH players reach this node at");
            }
            read.public_url = *public_url;
        }
        if (api_listen) read.api_listen = *api_listen;
        if (data_dir) read.data_dir = *data_dir;
        if (!social_provider.empty()) read.social_provider = social_provider;
        if (!social_app_id.empty()) read.social_app_id = social_app_id;
        if (!web_root.empty()) read.web_root = web_root;
        return read;
    };
    server::ServerConfig config;
    try {
        config = read_config();
        if (check_config->parsed()) {
            (void)server::read_role_settings(config, true, true);
            std::cout << "config " << config_path.value_or("(none: the defaults)") << " is good\n";
            return 0;
        }
        if (admin->parsed()) {
            // An admin command logs to the terminal that runs it, never to the service's log file:
            // run as root, it would leave a file there that the service could not open.
            auto on_terminal = config;
            on_terminal.log_file.clear();
            server::start_logging(on_terminal);
        } else {
            server::start_logging(config);
        }
    } catch (const std::exception& error) {
        std::cerr << error.what() << "\n";
        return 2;
    }

    if (admin->parsed()) return api::run_admin(config, admin_args);

    // Two roles in one process share a fresh key when none is configured, so the relay's stake calls
    // to the api beside it need no setup.
    if (!relay_only->parsed() && !api_only->parsed() && config.service_key.empty()) {
        config.service_key = api::random_secret();
    }

    const bool run_api = !relay_only->parsed();
    const bool run_relay = !api_only->parsed();
    boost::asio::io_context io;
    // Caught from here on: a SIGHUP (a log rotation) must never end the server, and a SIGTERM that
    // comes as soon as a role says it is ready (its ready file) stops it gracefully.
    boost::asio::signal_set hangups(io, SIGHUP);
    boost::asio::signal_set signals(io, SIGINT, SIGTERM);
    std::vector<std::unique_ptr<server::Role>> roles;
    try {
        auto [api_settings, relay_settings] = server::read_role_settings(config, run_api, run_relay);
        std::vector<server::ConnectionWish> wishes;
        if (run_api) wishes.push_back({"api", api_settings->max_connections, 1});
        if (run_relay) wishes.push_back({"relay", relay_settings->max_connections, 3});
        // Each role gets its own connection budget, and together they leave the reserve free: a
        // flood of one role meets its budget, never the other role's descriptors.
        const auto descriptors = server::raise_descriptor_limit();
        const auto plan = server::plan_descriptors(descriptors, config.descriptor_reserve, wishes);
        for (const auto& warning : plan.warnings) spdlog::warn("server event=max_connections_lowered: {}", warning);
        std::size_t next_budget = 0;
        // The api starts first, so that a relay beside it checks session tokens at its real port.
        std::optional<boost::asio::ip::tcp::endpoint> own_api;
        api::ApiRole* api_role = nullptr;
        std::shared_ptr<api::RelayBeside> relay_for_page;
        if (run_api) {
            relay_for_page = api_settings->relay_beside;
            api_settings->max_connections = plan.budgets[next_budget++];
            if (run_relay) {
                // The relay beside the api calls it from the address it listens on, for many players.
                api_settings->connection_limit_exempt.push_back(
                    server::reachable(server::parse_listen_address(api_settings->listen)).address().to_string());
            }
            spdlog::info("api event=connection_budget max_connections={} max_connections_per_address={}",
                         api_settings->max_connections, api_settings->max_connections_per_address);
            auto started = api::start_api(io, std::move(*api_settings));
            api_role = started.get();
            roles.push_back(std::move(started));
            own_api = roles.back()->local_endpoint();
        }
        if (run_relay) {
            relay_settings->max_connections = plan.budgets[next_budget++];
            spdlog::info("relay event=connection_budget max_connections={} max_connections_per_address={} descriptors={}",
                         relay_settings->max_connections, relay_settings->max_connections_per_address, descriptors);
            auto relay_role = relay::start_relay(io, config, std::move(*relay_settings), own_api);
            // Beside the api, the relay's series show on the api's /metrics too: one scrape sees the node.
            if (api_role) api_role->server().metrics().add_section(relay_role->metrics_section());
            const auto bound = relay_role->local_endpoint();
            std::cout << "relay listening on " << bound.address().to_string() << ":" << bound.port() << std::endl;
            // The page served beside it reaches this relay at the port it listens on, on the host the
            // page was loaded from (the page puts that host in).
            if (relay_for_page) relay_for_page->set("ws://{page_host}:" + std::to_string(bound.port()) + "/relay");
            if (ready_file) server::write_ready_file(*ready_file, bound);
            roles.push_back(std::move(relay_role));
        }
        // The operator console, on its own address, once the relay beside it listens. It stands before
        // the relay in the roles, so that it stops after the relay's drain: an operator watches the
        // node's last matches end from it.
        if (api_role && api_role->server().settings().console.enabled) {
            const auto own_relay = run_relay ? std::optional(roles.back()->local_endpoint()) : std::nullopt;
            roles.insert(run_relay ? roles.end() - 1 : roles.end(), console::start_console(io, api_role->server(), own_relay));
        }
    } catch (const std::exception& error) {
        // Seen whatever the log level: a start that fails says why.
        if (!spdlog::should_log(spdlog::level::err)) std::cerr << "cannot start: " << error.what() << "\n";
        spdlog::error("cannot start: {}", error.what());
        return 1;
    }

    std::vector<server::Role*> running;
    for (auto& role : roles) running.push_back(role.get());
    server::ConfigReload reload(read_config, config, running, run_api, run_relay);
    reload.on(hangups);
    server::tell_ready();

    boost::asio::steady_timer grace(io);
    std::vector<server::Role*> in_order;
    for (auto& role : roles) in_order.push_back(role.get());
    // Roles end their work under way, then close their sockets; what is still queued a second
    // after the last one stopped is dropped. A second signal stops them at once.
    server::GracefulStop stopping(io, std::move(in_order), [&] {
        grace.expires_after(std::chrono::seconds(1));
        grace.async_wait([&io](const boost::system::error_code& wait_error) {
            if (!wait_error) io.stop();
        });
    });
    std::function<void(const boost::system::error_code&, int)> on_signal = [&](const boost::system::error_code& error,
                                                                               int signal) {
        if (error) return;
        spdlog::info("stopping on signal {}", signal);
        server::tell_stopping();
        hangups.cancel();
        stopping.stop();
        signals.async_wait(on_signal);
    };
    signals.async_wait(on_signal);

    const unsigned threads = config.threads ? config.threads : server::usable_cores();
    std::vector<std::jthread> pool;
    for (unsigned i = 1; i < threads; ++i) pool.emplace_back([&io] { io.run(); });
    io.run();
    pool.clear();
    spdlog::info("stopped");
    return 0;
}
