/*
 * Lays the server config over the defaults held in ApiSettings and checks the outcome before
 * handing it back. The helpers read one key each and leave the target alone when the key is
 * absent, so a default survives simply by not being mentioned. Fields of ServerConfig and one
 * environment variable then override some of the values read, and fallbacks fill what is still
 * empty, so the order of these steps decides which source wins. Checks that compare settings or
 * bar zero run near the end, on final values. A bad value ends the whole read with an exception,
 * so no half-checked settings are returned.
 */
#include "server/api/api_settings.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <stdexcept>

#include "server/api/cors.h"
#include "server/api/provider_token_verifier.h"
#include "server/api/trusted_proxies.h"
#include "server/common/config_error.h"
#include "server/common/config_number.h"
#include "server/common/listen_address.h"
#include "server/common/node_name.h"

namespace wickspin::api {

namespace {

// The type of the target picks the branch at compile time, so changing a field's type in the
// settings also changes what the config file may hold for it. Types not named here fall to the
// last branch and are read as whole numbers. Each branch relies on refuse_setting not returning,
// since the value is dereferenced right after it.
template <class T>
void read(const toml::node_view<const toml::node>& table, const char* key, T& target, const char* table_name = "api") {
    const auto node = table[key];
    if (!node) return;
    if constexpr (std::is_same_v<T, std::vector<std::string>>) {
        const auto* array = node.as_array();
        if (!array) server::refuse_setting(table_name, key, "a list of texts");
        // A list in the file replaces the default list and is not added to it; an empty array
        // therefore yields an empty list.
        target.clear();
        for (const auto& element : *array) {
            const auto value = element.value<std::string>();
            if (!value) server::refuse_setting(table_name, key, "a list of texts");
            target.push_back(*value);
        }
    } else if constexpr (std::is_same_v<T, std::string>) {
        const auto value = node.value<std::string>();
        if (!value) server::refuse_setting(table_name, key, "text");
        target = *value;
    } else if constexpr (std::is_same_v<T, std::filesystem::path>) {
        const auto value = node.value<std::string>();
        if (!value) server::refuse_setting(table_name, key, "text");
        target = *value;
    } else if constexpr (std::is_same_v<T, bool>) {
        const auto value = node.value<bool>();
        if (!value) server::refuse_setting(table_name, key, "true or false");
        target = *value;
    } else {
        // No more than the setting can hold, so the number taken is the number written.
        const auto value = server::whole_number(node.node());
        constexpr auto most = std::numeric_limits<T>::max();
        // The test for negatives must precede the casts: -1 cast to uint64_t is
        // 18446744073709551615, which would pass as a 64-bit size_t. For an int target the largest
        // number taken is 2147483647, and 2147483648 is refused instead of being cut down by the
        // cast below.
        if (!value || *value < 0 || static_cast<std::uint64_t>(*value) > static_cast<std::uint64_t>(most)) {
            server::refuse_setting(table_name, key, "a whole number from 0 to " + std::to_string(most));
        }
        target = static_cast<T>(*value);
    }
}

// A whole number that may be negative, within [low, high].
void read_between(const toml::node_view<const toml::node>& table, const char* key, int& target, int low, int high) {
    const auto node = table[key];
    if (!node) return;
    const auto value = server::whole_number(node.node());
    // Both ends are allowed. Since low and high are ints, whatever passes here also fits the cast
    // to int.
    if (!value || *value < low || *value > high) {
        server::refuse_setting("api", key, "a whole number from " + std::to_string(low) + " to " + std::to_string(high));
    }
    target = static_cast<int>(*value);
}

// The checks look at the resulting values, whether they came from the file or the defaults, and do
// not depend on `enabled`: a malformed listen address is refused even while the console is off.
void read_console(const toml::node_view<const toml::node>& table, ConsoleSettings& console) {
    read(table, "enabled", console.enabled, "console");
    read(table, "listen", console.listen, "console");
    // The parsed address is thrown away; the call is made only for its exception, which is turned
    // into a refusal naming the table and key.
    try {
        (void)server::parse_listen_address(console.listen);
    } catch (const std::invalid_argument&) {
        server::refuse_setting("console", "listen", "HOST:PORT, an IP address and a port (127.0.0.1:8090)");
    }
    read(table, "relays", console.relays, "console");
    for (const auto& relay : console.relays) {
        if (!relay.starts_with("http://")) server::refuse_setting("console", "relays", "a list of http://HOST:PORT addresses");
    }
    read(table, "session_ttl_ms", console.session_ttl_ms, "console");
    read(table, "port_file", console.port_file, "console");
    // Negative numbers were already refused by read, so 0 is the one value left to catch.
    if (console.session_ttl_ms < 1) server::refuse_setting("console", "session_ttl_ms", "milliseconds, at least 1");
}

} // namespace

// For settings with several sources the later assignment wins, so a new override belongs after the
// read of its key and before any fallback that tests whether it is empty. The listen address, data
// directory and service key are copied from `config` and not looked up in [api] here.
ApiSettings read_api_settings(const server::ServerConfig& config) {
    ApiSettings settings;
    settings.listen = config.api_listen;
    settings.data_dir = config.data_dir;
    // With no [api] table this view is empty, every lookup in it finds nothing, and the defaults
    // stand.
    const toml::node_view<const toml::node> api = config.file["api"];
    read(api, "database_url", settings.database_url);
    read(api, "sqlite_file", settings.sqlite_file);
    read(api, "migrate_at_start", settings.migrate_at_start);
    read(api, "db_connections", settings.db_connections);
    read(api, "workers", settings.workers);
    read(api, "io_threads", settings.io_threads);
    read(api, "hash_workers", settings.hash_workers);
    read(api, "hash_queue", settings.hash_queue);
    read(api, "outside_workers", settings.outside_workers);
    read(api, "outside_calls", settings.outside_calls);
    read(api, "outside_timeout_ms", settings.outside_timeout_ms);
    read(api, "outside_failures_to_open", settings.outside_failures_to_open);
    read(api, "outside_open_ms", settings.outside_open_ms);
    read(api, "max_body_bytes", settings.max_body_bytes);
    read(api, "idle_timeout_ms", settings.idle_timeout_ms);
    read(api, "trusted_proxies", settings.trusted_proxies);
    // Built only to have its constructor parse the entries, then dropped. The text of its
    // exception goes into the refusal, so the operator learns what was wrong with the list.
    try {
        TrustedProxies checked(settings.trusted_proxies);
    } catch (const std::invalid_argument& error) {
        server::refuse_setting("api", "trusted_proxies", std::string("a list of addresses or networks (") + error.what() + ")");
    }
    read(api, "max_connections", settings.max_connections);
    read(api, "max_connections_per_address", settings.max_connections_per_address);
    read(api, "connection_limit_exempt", settings.connection_limit_exempt);
    try {
        TrustedProxies checked(settings.connection_limit_exempt);
    } catch (const std::invalid_argument& error) {
        server::refuse_setting("api", "connection_limit_exempt",
                               std::string("a list of addresses or networks (") + error.what() + ")");
    }
    read(api, "argon2_opslimit", settings.argon2_opslimit);
    // The file counts in KiB and the setting in bytes. Starting from the default lets an absent
    // key come back unchanged: 19922944 bytes become 19456 KiB, and then 19922944 bytes again.
    std::size_t memlimit_kib = settings.argon2_memlimit_bytes / 1024;
    read(api, "argon2_memlimit_kib", memlimit_kib);
    // Tested before multiplying, because unsigned overflow wraps silently: with a 64-bit size_t,
    // 18014398509481984 KiB times 1024 would come out as 0 bytes.
    if (memlimit_kib > std::numeric_limits<std::size_t>::max() / 1024) {
        server::refuse_setting("api", "argon2_memlimit_kib", "no more KiB than this machine can address");
    }
    settings.argon2_memlimit_bytes = memlimit_kib * 1024;
    read(api, "starting_wallet", settings.starting_wallet);
    read(api, "match_stake", settings.match_stake);
    read(api, "daily_gift_coins", settings.daily_gift_coins);
    // Offsets west of UTC are negative, which read would refuse. The range is -840 to 840 minutes;
    // an offset of 5 hours 30 minutes is written 330.
    read_between(api, "daily_gift_utc_offset_minutes", settings.daily_gift_utc_offset_minutes, -14 * 60, 14 * 60);
    settings.service_key = config.service_key;
    read(api, "session_ttl_ms", settings.session_ttl_ms);
    read(api, "device_token_ttl_ms", settings.device_token_ttl_ms);
    read(api, "sessions_per_account", settings.sessions_per_account);
    read(api, "signin_failure_window_ms", settings.signin_failure_window_ms);
    read(api, "signin_failures_per_account_address", settings.signin_failures_per_account_address);
    read(api, "signin_failures_per_address", settings.signin_failures_per_address);
    read(api, "signin_failures_per_account", settings.signin_failures_per_account);
    read(api, "reset_link_ttl_ms", settings.reset_link_ttl_ms);
    read(api, "reset_window_ms", settings.reset_window_ms);
    read(api, "resets_per_account_address", settings.resets_per_account_address);
    read(api, "resets_per_address", settings.resets_per_address);
    read(api, "resets_per_account", settings.resets_per_account);
    read(api, "reset_link_tries", settings.reset_link_tries);
    read(api, "signup_window_ms", settings.signup_window_ms);
    read(api, "signups_per_address", settings.signups_per_address);
    read(api, "public_url", settings.public_url);
    read(api, "mail_from", settings.mail_from);
    read(api, "smtp_url", settings.smtp_url);
    read(api, "smtp_user", settings.smtp_user);
    read(api, "smtp_password", settings.smtp_password);
    read(api, "outbox_dir", settings.outbox_dir);
    read(api, "web_root", settings.web_root);
    read(api, "web_origins", settings.web_origins);
    read(api, "web_relay_urls", settings.web_relay_urls);
    read(api, "web_social_dialog_url", settings.web_social_dialog_url);
    read(api, "web_social_token_url", settings.web_social_token_url);
    // A folder given in `config` beats the one in [api]; an empty one means none was given and
    // leaves the file's value.
    if (!config.web_root.empty()) settings.web_root = config.web_root;
    read(api, "tournament_list_cache_ms", settings.tournament_list_cache_ms);
    read(api, "default_start_date", settings.default_start_date);
    read(api, "port_file", settings.port_file);
    read(api, "node_name", settings.node_name);
    // The name from the file is an input to node_name, not the final answer, so it has to be read
    // first.
    settings.node_name = server::node_name(settings.node_name);
    read(api, "social_app_id", settings.social_app_id);
    read(api, "social_app_secret", settings.social_app_secret);
    read(api, "social_graph_url", settings.social_graph_url);
    // A variable that is set but empty counts as unset, so it cannot blank out a secret from the
    // file.
    if (const char* secret = std::getenv("WICKSPIN_SOCIAL_APP_SECRET"); secret && *secret) settings.social_app_secret = secret;
    // Must come before the provider block, which supplies an application id only if none is set by
    // then.
    if (!config.social_app_id.empty()) settings.social_app_id = config.social_app_id;
    if (!config.social_provider.empty()) {
        // The provider replaces the graph URL even when the file sets one, whereas the dialog and
        // token URLs below are filled only if the file left them empty.
        settings.social_graph_url = config.social_provider;
        // A stand-in on this machine serves its demo application; its secret, like any application
        // secret, comes from the config or WICKSPIN_SOCIAL_APP_SECRET (scripts/run.sh gives it).
        if (is_loopback_url(config.social_provider) && settings.social_app_id.empty()) settings.social_app_id = kStandInAppId;
        // The stand-in serves its pages and its token endpoint under the same base.
        if (settings.web_social_dialog_url.empty()) settings.web_social_dialog_url = config.social_provider;
        if (settings.web_social_token_url.empty()) settings.web_social_token_url = config.social_provider + "/oauth/access_token";
    }
    // These public defaults come after the provider block on purpose. Set earlier, they would make
    // both URLs non-empty, and the page would keep using the public service although another
    // provider was chosen.
    if (settings.web_social_dialog_url.empty()) settings.web_social_dialog_url = "https://www.facebook.com/v19.0";
    if (settings.web_social_token_url.empty())
        settings.web_social_token_url = "https://graph.facebook.com/v19.0/oauth/access_token";
    for (const auto& origin : settings.web_origins) {
        // Cors::allowed compares whole strings, and browsers send an origin without a path, so an
        // entry ending in a slash would never match. Refusing it here shows the mistake at start,
        // with the entry quoted.
        if (!is_web_origin(origin))
            throw std::runtime_error("[api] web_origins: \"" + origin +
                                     "\" is not an origin (http(s)://HOST or http(s)://HOST:PORT)");
    }
    if (settings.db_connections == 0) server::refuse_setting("api", "db_connections", "a whole number, at least 1");
    // A limit of 0 would refuse every sign-in (sign-up, reset...), the owner's too; a pool of 0
    // threads would answer nothing.
    for (const auto& [key, value] :
         {std::pair{"signin_failures_per_account_address", settings.signin_failures_per_account_address},
          std::pair{"signin_failures_per_address", settings.signin_failures_per_address},
          std::pair{"signin_failures_per_account", settings.signin_failures_per_account},
          std::pair{"resets_per_account_address", settings.resets_per_account_address},
          std::pair{"resets_per_address", settings.resets_per_address},
          std::pair{"resets_per_account", settings.resets_per_account}, std::pair{"reset_link_tries", settings.reset_link_tries},
          std::pair{"signups_per_address", settings.signups_per_address},
          std::pair{"sessions_per_account", settings.sessions_per_account},
          std::pair{"outside_failures_to_open", settings.outside_failures_to_open},
          std::pair{"outside_workers", static_cast<int>(std::min<std::size_t>(settings.outside_workers, 1))},
          std::pair{"outside_calls", static_cast<int>(std::min<std::size_t>(settings.outside_calls, 1))}}) {
        // The two outside_ counts arrive as 0 or 1. They are size_t while the list holds ints, so
        // they are capped at 1 before the cast: 16 becomes 1 and passes, 0 stays 0 and is refused,
        // and a huge count cannot turn negative.
        if (value < 1) server::refuse_setting("api", key, "a whole number, at least 1");
    }
    // BoundedPool asserts the same relation between jobs and threads. With the default of 16
    // calls, raising outside_workers alone to 20 is refused until outside_calls is raised too.
    if (settings.outside_calls < settings.outside_workers) {
        server::refuse_setting("api", "outside_calls", "a whole number, at least outside_workers");
    }
    // Compared only when both are given, as 0 means a size chosen elsewhere: 8 workers with a
    // queue of 0 is valid and must not be refused.
    if (settings.hash_workers && settings.hash_queue && settings.hash_queue < settings.hash_workers) {
        server::refuse_setting("api", "hash_queue", "a whole number, at least hash_workers");
    }
    for (const auto& [key, value] :
         {std::pair{"signin_failure_window_ms", settings.signin_failure_window_ms},
          std::pair{"reset_window_ms", settings.reset_window_ms}, std::pair{"signup_window_ms", settings.signup_window_ms},
          std::pair{"outside_timeout_ms", settings.outside_timeout_ms}}) {
        if (value < 1) server::refuse_setting("api", key, "milliseconds, at least 1");
    }
    // A missing [console] table goes through the same checks with the defaults.
    read_console(config.file["console"], settings.console);
    return settings;
}

} // namespace wickspin::api
