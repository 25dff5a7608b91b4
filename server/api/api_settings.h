#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "server/api/request_limits.h"
#include "server/api/session_tokens.h"
#include "server/api/sign_in_limits.h"
#include "server/common/server_config.h"

namespace wickspin::api {

// The operator console ([console] of the server config): a site of its own for operators, on an
// address of its own, off unless enabled.
struct ConsoleSettings {
    bool enabled = false;
    std::string listen = "127.0.0.1:8090";
    // Relay nodes whose rooms the console shows (http://HOST:PORT, the relay's own port); the relay
    // of this process, when it runs one, is added at start.
    std::vector<std::string> relays;
    std::int64_t session_ttl_ms = 8LL * 3600 * 1000;
    std::filesystem::path port_file; // when set, HOST:PORT is written there once listening (as [api] port_file)
};

// The address of the relay beside the api in one process, as the page's players reach it: known
// only once that relay listens, after the api started (main sets it). Safe between threads.
class RelayBeside {
public:
    void set(std::string url) {
        const std::lock_guard lock(mutex_);
        url_ = std::move(url);
    }
    [[nodiscard]] std::string get() const {
        const std::lock_guard lock(mutex_);
        return url_;
    }

private:
    mutable std::mutex mutex_;
    std::string url_;
};

// Settings of the [api] table of the server config; every duration is a setting so tests can shorten it.
struct ApiSettings {
    std::string listen = "127.0.0.1:8080";
    std::filesystem::path data_dir = "data";
    std::string database_url; // postgresql://...; empty: SQLite in data_dir
    std::string sqlite_file = "wickspin.db";
    // Pending migrations are applied at start; off, a database behind this build stops the start
    // (the operator runs `admin db migrate` first).
    bool migrate_at_start = true;
    std::size_t db_connections = 4;
    std::size_t io_threads = 0; // threads for HTTP connections; 0: one per core
    std::size_t workers = 0;    // threads for blocking work (database, the sign-in's argon2id); 0: one per core
    // Threads and room of the hashing queue (sign-ups, reset requests and their links): past its
    // room a request is refused at once, so a flood of them never takes the sign-ins' workers.
    std::size_t hash_workers = 0; // 0: half the cores, at least 1
    std::size_t hash_queue = 0;   // jobs held at once, running or waiting; 0: 32 per hash worker (about 1.3 s of waiting)
    // Calls to outside services (the social network's token check): threads, jobs held at once
    // (past it a social sign-up is refused at once), the time one call may take, and the circuit
    // that stops calling after that many failures in a row, for a while.
    std::size_t outside_workers = 4;
    std::size_t outside_calls = 16;
    std::int64_t outside_timeout_ms = 5000;
    int outside_failures_to_open = 5;
    std::int64_t outside_open_ms = 30'000;
    std::size_t max_body_bytes = 16 * 1024;
    std::int64_t idle_timeout_ms = 30'000;
    // Proxies in front of the api (addresses or networks) whose X-Forwarded-For names the caller;
    // empty: the caller is the socket's peer, and the header is never read.
    std::vector<std::string> trusted_proxies;
    // Connection budget: past it a connection is answered 503 with Retry-After and closed. Counted
    // by the socket's peer (X-Forwarded-For is not read before a connection is taken); trusted
    // proxies and the `connection_limit_exempt` addresses or networks are not limited per address.
    std::size_t max_connections = 0;               // in all; 0: the api's share of the descriptor limit
    std::size_t max_connections_per_address = 128; // 0: no per-address limit
    std::vector<std::string> connection_limit_exempt;

    // argon2id cost; the default is the OWASP minimum (m=19 MiB, t=2, p=1).
    std::uint64_t argon2_opslimit = 2;
    std::size_t argon2_memlimit_bytes = 19 * 1024 * 1024;

    std::int64_t starting_wallet = 1000;
    std::int64_t match_stake = 100; // what the relay's stake call takes from each player
    std::int64_t daily_gift_coins = 300;
    int daily_gift_utc_offset_minutes = 0; // a gift day starts at midnight of this UTC offset
    // The key the relay presents to /api/internal/match_stake (ServerConfig::service_key); empty:
    // that endpoint refuses every call. Never logged.
    std::string service_key;
    std::int64_t session_ttl_ms = 30LL * 24 * 3600 * 1000;
    std::int64_t device_token_ttl_ms = 90LL * 24 * 3600 * 1000; // a remembered device, from its last use
    int sessions_per_account = 20; // live sessions, and remembered devices, an account keeps: the newest

    // Failed sign-ins allowed per window: one address on one account, one address on all accounts,
    // all addresses on one account (past that, each address gets one try per window).
    std::int64_t signin_failure_window_ms = 15 * 60 * 1000;
    int signin_failures_per_account_address = 5;
    int signin_failures_per_address = 20;
    int signin_failures_per_account = 100;

    std::int64_t reset_link_ttl_ms = 60 * 60 * 1000;
    // Reset requests per window: one address naming one e-mail, one address in all, all addresses
    // naming one e-mail (past it, one per address); and wrong passwords typed on one link.
    std::int64_t reset_window_ms = 60 * 60 * 1000;
    int resets_per_account_address = 3;
    int resets_per_address = 10;
    int resets_per_account = 10;
    int reset_link_tries = 5;
    // Sign-ups per window from one address.
    std::int64_t signup_window_ms = 60 * 60 * 1000;
    int signups_per_address = 10;

    std::string public_url; // base of the links in e-mails; empty: http:// and the address the api bound
    std::string mail_from = "Wickspin <no-reply@wickspin.invalid>";
    std::string smtp_url; // smtp:// or smtps://; empty: write mails to the outbox folder
    std::string smtp_user;
    std::string smtp_password;
    std::filesystem::path outbox_dir; // empty: data_dir/outbox

    // The social network's application, for verifying a player's access token at the social sign-up.
    // Without an id and a secret the social sign-up refuses everyone.
    std::string social_app_id;
    std::string social_app_secret; // or WICKSPIN_SOCIAL_APP_SECRET, which wins; never logged
    std::string social_graph_url = "https://graph.facebook.com/v19.0";

    // The browser build's folder (build-web/web), served at /play/; empty: no page is served. Read
    // once at start.
    std::filesystem::path web_root;
    // Origins (scheme://host[:port]) of pages elsewhere that may call the api from the browser
    // (CORS); the page served at /play/ is of the api's own origin and needs none.
    std::vector<std::string> web_origins;
    // The relay as the page's players reach it (ws:// or wss://, several for a cluster); empty: the
    // relay beside this api in the same process (main sets it once that relay listens).
    std::vector<std::string> web_relay_urls;
    std::shared_ptr<RelayBeside> relay_beside = std::make_shared<RelayBeside>();
    // Where the page sends a social login: the provider's dialogs and its token endpoint; empty:
    // the provider's own (or the stand-in's, beside social_graph_url, with --social-provider).
    std::string web_social_dialog_url;
    std::string web_social_token_url;

    std::int64_t tournament_list_cache_ms = 1000;
    std::string default_start_date = "2026-12-31";
    std::filesystem::path port_file; // when set, the bound HOST:PORT is written there once listening
    // This node's name in /metrics and the log, telling apart api nodes on one database;
    // WICKSPIN_NODE_NAME wins; empty: the host name.
    std::string node_name;
    ConsoleSettings console;

    std::filesystem::path sqlite_path() const { return data_dir / sqlite_file; }
    std::filesystem::path outbox() const { return outbox_dir.empty() ? data_dir / "outbox" : outbox_dir; }
    std::string link_base() const { return public_url.empty() ? "http://" + listen : public_url; }
    SignInLimitSettings sign_in_limits() const {
        return {signin_failure_window_ms, signin_failures_per_account_address, signin_failures_per_address,
                signin_failures_per_account};
    }
    RequestLimitSettings reset_limits() const {
        return {reset_window_ms, resets_per_address, resets_per_account_address, resets_per_account};
    }
    RequestLimitSettings signup_limits() const { return {signup_window_ms, signups_per_address, 0, 0}; }
    SessionLifetimes session_lifetimes() const { return {session_ttl_ms, device_token_ttl_ms, sessions_per_account}; }
};

// The application that every stand-in provider knows (see tools/idp), used when the backend is
// pointed at a loopback provider with no application of its own; its secret is a setting as any.
inline constexpr const char* kStandInAppId = "wickspin-local";

// Reads [api] of `config` over the defaults; throws server::SettingError for a bad value.
ApiSettings read_api_settings(const server::ServerConfig& config);

} // namespace wickspin::api
