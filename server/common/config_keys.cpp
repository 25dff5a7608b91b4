/*
 * Holds the names the config file may use as constant data: one array of keys for each table,
 * gathered in one array of tables that both functions below read. check_config_shape looks up here
 * the names it meets in the file; the kind a key must have, the words of its error, and whether
 * its value is hidden or a reload applies it all come from the same entry. Nothing here reads a
 * setting or checks a range. The arrays last as long as the process and do not change, so the
 * spans and pointers handed out stay valid.
 */
#include "server/common/config_keys.h"

#include <array>

namespace wickspin::server {

namespace {

using enum SettingKind;

// The two flags after the expected text are secret, then reloadable, so `false, true` marks a
// value that may be shown and that a reload applies: in this table log_level alone. The array's
// size is deduced, so a new entry needs no count changed. A range in the expected text is only
// wording for the error: `threads = 5000` passes the shape check, which compares kinds, and the
// range is left to the reader.
constexpr std::array server_keys{
    SettingKey{"relay_listen", text, "HOST:PORT"},
    SettingKey{"api_listen", text, "HOST:PORT"},
    SettingKey{"data", text, "the data folder's path (text)"},
    SettingKey{"threads", whole_number, "a whole number from 0 to 1024"},
    SettingKey{"log_level", text, "trace, debug, info, warning, error, critical or off", false, true},
    SettingKey{"log_format", text, "\"text\" or \"json\""},
    SettingKey{"log_file", text, "a file to write the log to"},
    SettingKey{"descriptor_reserve", whole_number, "a whole number of descriptors"},
};

// A single `true` after the expected text marks a secret: service_key, smtp_password and
// social_app_secret keep their value out of the wrong-kind error. A reload applies
// max_connections_per_address and the three limits whose names begin with signin_failures_per; the
// other keys, signin_failure_window_ms among them, wait for a restart.
constexpr std::array api_keys{
    SettingKey{"database_url", text, "a postgresql:// URL"},
    SettingKey{"sqlite_file", text, "a file name"},
    SettingKey{"migrate_at_start", boolean, "true or false"},
    SettingKey{"db_connections", whole_number, "a whole number"},
    SettingKey{"workers", whole_number, "a whole number"},
    SettingKey{"io_threads", whole_number, "a whole number"},
    SettingKey{"hash_workers", whole_number, "a whole number"},
    SettingKey{"hash_queue", whole_number, "a whole number"},
    SettingKey{"outside_workers", whole_number, "a whole number"},
    SettingKey{"outside_calls", whole_number, "a whole number"},
    SettingKey{"outside_timeout_ms", whole_number, "milliseconds"},
    SettingKey{"outside_failures_to_open", whole_number, "a whole number"},
    SettingKey{"outside_open_ms", whole_number, "milliseconds"},
    SettingKey{"max_body_bytes", whole_number, "a whole number of bytes"},
    SettingKey{"idle_timeout_ms", whole_number, "milliseconds"},
    SettingKey{"trusted_proxies", texts, "a list of addresses or networks"},
    SettingKey{"max_connections", whole_number, "a whole number"},
    SettingKey{"max_connections_per_address", whole_number, "a whole number", false, true},
    SettingKey{"connection_limit_exempt", texts, "a list of addresses or networks"},
    SettingKey{"argon2_opslimit", whole_number, "a whole number"},
    SettingKey{"argon2_memlimit_kib", whole_number, "KiB"},
    SettingKey{"starting_wallet", whole_number, "coins"},
    SettingKey{"match_stake", whole_number, "coins"},
    SettingKey{"daily_gift_coins", whole_number, "coins"},
    SettingKey{"daily_gift_utc_offset_minutes", whole_number, "minutes from -840 to 840"},
    SettingKey{"service_key", text, "text of at least 16 characters", true},
    SettingKey{"session_ttl_ms", whole_number, "milliseconds"},
    SettingKey{"device_token_ttl_ms", whole_number, "milliseconds"},
    SettingKey{"sessions_per_account", whole_number, "a whole number"},
    SettingKey{"signin_failure_window_ms", whole_number, "milliseconds"},
    SettingKey{"signin_failures_per_account_address", whole_number, "a whole number", false, true},
    SettingKey{"signin_failures_per_address", whole_number, "a whole number", false, true},
    SettingKey{"signin_failures_per_account", whole_number, "a whole number", false, true},
    SettingKey{"reset_link_ttl_ms", whole_number, "milliseconds"},
    SettingKey{"reset_window_ms", whole_number, "milliseconds"},
    SettingKey{"resets_per_account_address", whole_number, "a whole number"},
    SettingKey{"resets_per_address", whole_number, "a whole number"},
    SettingKey{"resets_per_account", whole_number, "a whole number"},
    SettingKey{"reset_link_tries", whole_number, "a whole number"},
    SettingKey{"signup_window_ms", whole_number, "milliseconds"},
    SettingKey{"signups_per_address", whole_number, "a whole number"},
    SettingKey{"public_url", text, "a URL"},
    SettingKey{"mail_from", text, "a mail address"},
    SettingKey{"smtp_url", text, "an smtp:// or smtps:// URL"},
    SettingKey{"smtp_user", text, "text"},
    SettingKey{"smtp_password", text, "text", true},
    SettingKey{"outbox_dir", text, "a folder"},
    SettingKey{"web_root", text, "the browser build's folder"},
    SettingKey{"web_origins", texts, "a list of origins (https://HOST)"},
    SettingKey{"web_relay_urls", texts, "a list of ws:// or wss:// relay addresses"},
    SettingKey{"web_social_dialog_url", text, "a URL"},
    SettingKey{"web_social_token_url", text, "a URL"},
    SettingKey{"tournament_list_cache_ms", whole_number, "milliseconds"},
    SettingKey{"default_start_date", text, "a date"},
    SettingKey{"port_file", text, "a file"},
    SettingKey{"node_name", text, "text"},
    SettingKey{"social_app_id", text, "text"},
    SettingKey{"social_app_secret", text, "text", true},
    SettingKey{"social_graph_url", text, "a URL"},
};

// service_key and the two connection limits also stand in [api], each with an entry of its own, so
// a change to one does not carry over to the other. max_connections_per_address can be reloaded
// and max_connections cannot, as in ConnectionBudget, where the total is const and the per-address
// limit can be set later.
constexpr std::array relay_keys{
    SettingKey{"app_id", text, "text"},
    SettingKey{"heartbeat_timeout_ms", whole_number, "milliseconds"},
    SettingKey{"hello_timeout_ms", whole_number, "milliseconds"},
    SettingKey{"player_ttl_ms", whole_number, "milliseconds"},
    SettingKey{"rejoin_ttl_ms", whole_number, "milliseconds"},
    SettingKey{"max_frame_bytes", whole_number, "a whole number of bytes"},
    SettingKey{"max_queued_bytes", whole_number, "a whole number of bytes"},
    SettingKey{"max_bad_frames", whole_number, "a whole number", false, true},
    SettingKey{"max_frames_per_second", whole_number, "a whole number", false, true},
    SettingKey{"max_frame_burst", whole_number, "a whole number", false, true},
    SettingKey{"max_room_buffered", whole_number, "a whole number"},
    SettingKey{"max_room_buffered_bytes", whole_number, "a whole number of bytes"},
    SettingKey{"backend", text, "HOST:PORT"},
    SettingKey{"verify_timeout_ms", whole_number, "milliseconds"},
    SettingKey{"service_key", text, "text of at least 16 characters", true},
    SettingKey{"stake_timeout_ms", whole_number, "milliseconds"},
    SettingKey{"stake_hold_ms", whole_number, "milliseconds"},
    SettingKey{"stop_grace_ms", whole_number, "milliseconds"},
    SettingKey{"max_connections", whole_number, "a whole number"},
    SettingKey{"max_connections_per_address", whole_number, "a whole number", false, true},
};

// ticket_secret_env and redis_password_env hold the name of an environment variable, not the
// secret kept in it, so they are not marked secret. No key of this table is applied by a reload.
constexpr std::array cluster_keys{
    SettingKey{"redis_url", text, "redis://HOST:PORT or unix:///PATH"},
    SettingKey{"public_url", text, "ws://HOST:PORT/PATH"},
    SettingKey{"presence_ttl_ms", whole_number, "milliseconds"},
    SettingKey{"ticket_ttl_ms", whole_number, "milliseconds"},
    SettingKey{"key_prefix", text, "text"},
    SettingKey{"ticket_secret_env", text, "the name of an environment variable"},
    SettingKey{"redis_user", text, "a Redis ACL user name"},
    SettingKey{"redis_password_env", text, "the name of an environment variable"},
};

// `relays` is a list of texts: a single address written as a plain string is refused, while an
// empty list passes the shape check.
constexpr std::array console_keys{
    SettingKey{"enabled", boolean, "true or false"},
    SettingKey{"listen", text, "HOST:PORT"},
    SettingKey{"relays", texts, "a list of http://HOST:PORT addresses of relay nodes"},
    SettingKey{"session_ttl_ms", whole_number, "milliseconds"},
    SettingKey{"port_file", text, "a file"},
};

// Each span views an array above, which must therefore be defined first and have static storage.
// The order counts too: check_config_shape names the first table that knows a misplaced key, so
// `max_connections` outside any table is said to belong in [api], not [relay].
constexpr std::array tables{
    SettingTable{"server", server_keys},   SettingTable{"api", api_keys},         SettingTable{"relay", relay_keys},
    SettingTable{"cluster", cluster_keys}, SettingTable{"console", console_keys},
};

} // namespace

// Each call views the same array, so iterators from two calls can be compared, as
// check_config_shape does.
std::span<const SettingTable> config_tables() { return tables; }

// Both names must match exactly, case included. The table is needed because names repeat:
// `public_url` is a key of [api] and of [cluster], with different expected texts. The pointer is
// to the constant entry itself, so the caller must not free it.
const SettingKey* find_setting(std::string_view table, std::string_view name) {
    for (const auto& candidate : tables) {
        if (candidate.name != table) continue;
        for (const auto& key : candidate.keys) {
            if (key.name == name) return &key;
        }
    }
    // Reached for an unknown table as well as an unknown key; a caller that must tell them apart
    // checks the table first.
    return nullptr;
}

} // namespace wickspin::server
