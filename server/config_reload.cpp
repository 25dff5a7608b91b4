/*
 * Applies a re-read config to the running server in a fixed order: log file, reading and checking,
 * logging the differences, then the log level and the roles. Nothing but the log file is touched
 * before the new config has passed its checks. Two snapshots serve the comparison: started_ never
 * changes, while running_ moves on with each accepted reload.
 */
#include "server/config_reload.h"

#include <spdlog/spdlog.h>

#include "server/common/config_changes.h"
#include "server/common/config_keys.h"
#include "server/common/log_level.h"
#include "server/common/service_log.h"
#include "server/common/service_manager.h"
#include "server/common/terminal_text.h"
#include "server/role_settings.h"

namespace wickspin::server {

// started_ must be declared before running_, as in the header: it copies `running` before that is
// moved from.
ConfigReload::ConfigReload(std::function<ServerConfig()> read_config, ServerConfig running, std::vector<Role*> roles,
                           bool runs_api, bool runs_relay)
    : read_config_(std::move(read_config)), started_(running), running_(std::move(running)), roles_(std::move(roles)),
      runs_api_(runs_api), runs_relay_(runs_relay) {}

void ConfigReload::on(boost::asio::signal_set& hangups) {
    // Each wait catches one signal, so the handler arms the next after its reload; an error, such
    // as a cancelled set, ends the chain. Both this object and `hangups` must outlive the pending
    // wait.
    hangups.async_wait([this, &hangups](const boost::system::error_code& error, int) {
        if (error) return;
        (*this)();
        on(hangups);
    });
}

void ConfigReload::operator()() {
    tell_reloading();
    // Ready again whatever the outcome: the server goes on serving.
    struct Ready {
        Ready() = default;
        Ready(const Ready&) = delete;
        Ready& operator=(const Ready&) = delete;
        ~Ready() { tell_ready(); }
    } ready;
    // The file first, so that after a rotation every line of this reload is in the new one.
    try {
        reopen_log(started_.log_file);
    } catch (const std::exception& error) {
        spdlog::error("reload event=log_file_not_reopened reason={}", log_value(error.what()));
    }
    ServerConfig next;
    try {
        next = read_config_();
        (void)read_role_settings(next, runs_api_, runs_relay_);
    } catch (const std::exception& error) {
        spdlog::error("reload event=refused reason={} (the running settings stay)", log_value(error.what()));
        return;
    }
    int taken = 0;
    int waiting = 0;
    const auto setting_of = [](const SettingChange& change) {
        // The space makes log_value quote the result, as in setting="[relay] max_connections".
        return log_value("[" + std::string(change.table) + "] " + std::string(change.key->name));
    };
    // Compared with the last accepted config, so a limit raised from 10 to 20 is reported once and
    // not again by the next reload.
    for (const auto& change : changed_settings(running_.file, next.file)) {
        if (!change.key->reloadable) continue;
        ++taken;
        spdlog::info("reload event=changed setting={} was={} now={}", setting_of(change), log_value(change.was),
                     log_value(change.now));
    }
    // The rest still holds what the server started with, however many reloads came since.
    for (const auto& change : changed_settings(started_.file, next.file)) {
        if (change.key->reloadable) continue;
        ++waiting;
        spdlog::warn("reload event=needs_restart setting={} was={} now={}", setting_of(change), log_value(change.was),
                     log_value(change.now));
    }
    // Set after the lines above, which still follow the old level; with a new level of warn, the
    // closing info line below is not written.
    spdlog::set_level(next.log_level);
    for (auto* role : roles_) role->reload(next);
    spdlog::info("reload event=done changed={} needs_restart={} log_level={}", taken, waiting, log_level_name(next.log_level));
    running_ = std::move(next);
}

} // namespace wickspin::server
