/*
 * Builds the relay's settings from a TOML table, starting from the defaults of the struct and
 * replacing those whose key is present. The small readers check one value each and refuse a bad
 * one by naming its key; limits that depend on each other are compared once both are read. A key
 * that is not asked for here is passed over without an error, and node_name is not read from this
 * table, so it keeps its default.
 */
#include "server/relay/relay_settings.h"

#include <limits>
#include <stdexcept>
#include <string>

#include "server/common/config_error.h"
#include "server/common/config_number.h"
#include "server/common/listen_address.h"

namespace wickspin::relay {

namespace {

// Only a missing key gives the fallback; an empty text that is present replaces it. The refusal
// must not return, since the value is dereferenced right after it.
std::string text(const toml::table& table, std::string_view key, const std::string& fallback) {
    const auto* node = table.get(key);
    if (node == nullptr) return fallback;
    const auto value = node->value<std::string>();
    if (!value) server::refuse_setting("relay", key, "text");
    return *value;
}

// The fallback is returned unchecked, so a default may lie outside the range asked of the file. A
// fraction such as 1.5 or a text is no whole number and is refused, not rounded or converted.
long long positive_integer(const toml::table& table, std::string_view key, long long fallback, bool zero_allowed,
                           long long most = std::numeric_limits<long long>::max()) {
    const auto* node = table.get(key);
    if (node == nullptr) return fallback;
    const auto value = server::whole_number(node);
    if (!value || *value < 0 || (*value == 0 && !zero_allowed) || *value > most) {
        // The upper bound is named only where the caller set one, for instance "a whole number, at
        // least 1, at most 2147483647" with a 32-bit int.
        server::refuse_setting("relay", key,
                               std::string(zero_allowed ? "a whole number, 0 or more" : "a whole number, at least 1") +
                                   (most < std::numeric_limits<long long>::max() ? ", at most " + std::to_string(most) : ""));
    }
    return *value;
}

std::chrono::milliseconds milliseconds(const toml::table& table, std::string_view key, std::chrono::milliseconds fallback,
                                       bool zero_allowed = false) {
    return std::chrono::milliseconds(positive_integer(table, key, fallback.count(), zero_allowed));
}

// Zero is refused, and a negative number never reaches the cast, which would turn it into a huge
// size.
std::size_t size(const toml::table& table, std::string_view key, std::size_t fallback) {
    return static_cast<std::size_t>(positive_integer(table, key, static_cast<long long>(fallback), false));
}

} // namespace

RelaySettings read_relay_settings(const toml::table& table) {
    RelaySettings settings;
    settings.app_id = text(table, "app_id", settings.app_id);
    settings.heartbeat_timeout = milliseconds(table, "heartbeat_timeout_ms", settings.heartbeat_timeout);
    settings.hello_timeout = milliseconds(table, "hello_timeout_ms", settings.hello_timeout);
    // Zero is a real choice for this and the next setting: no place is kept for the player.
    settings.player_ttl = milliseconds(table, "player_ttl_ms", settings.player_ttl, true);
    settings.rejoin_ttl = milliseconds(table, "rejoin_ttl_ms", settings.rejoin_ttl, true);
    settings.max_frame_bytes = size(table, "max_frame_bytes", settings.max_frame_bytes);
    settings.max_queued_bytes = size(table, "max_queued_bytes", settings.max_queued_bytes);
    // The bound is the largest int, so the cast cannot change the number.
    settings.max_bad_frames = static_cast<int>(
        positive_integer(table, "max_bad_frames", settings.max_bad_frames, false, std::numeric_limits<int>::max()));
    settings.max_frames_per_second = static_cast<int>(
        positive_integer(table, "max_frames_per_second", settings.max_frames_per_second, false, std::numeric_limits<int>::max()));
    settings.max_frame_burst = static_cast<int>(
        positive_integer(table, "max_frame_burst", settings.max_frame_burst, false, std::numeric_limits<int>::max()));
    settings.max_room_buffered = size(table, "max_room_buffered", settings.max_room_buffered);
    settings.max_room_buffered_bytes = size(table, "max_room_buffered_bytes", settings.max_room_buffered_bytes);
    // A joiner gets the whole replay at once: it must fit its output queue with room to spare.
    if (settings.max_room_buffered_bytes > settings.max_queued_bytes / 2) {
        // With the defaults 64 KiB stands against half of 256 KiB and passes. Lowering
        // max_queued_bytes alone to 65536 is refused, since the default replay of 65536 is over
        // 32768; the message then names a key that the file may not contain.
        server::refuse_setting("relay", "max_room_buffered_bytes", "at most half of max_queued_bytes");
    }
    settings.backend = text(table, "backend", settings.backend);
    if (!settings.backend.empty()) {
        // The address is parsed only to find a mistake at start, and the result is dropped; the
        // setting stays a text.
        try {
            (void)server::parse_listen_address(settings.backend);
        } catch (const std::invalid_argument&) {
            server::refuse_setting("relay", "backend", "HOST:PORT of the api, an IP address and a port");
        }
    }
    settings.verify_timeout = milliseconds(table, "verify_timeout_ms", settings.verify_timeout);
    settings.service_key = text(table, "service_key", settings.service_key);
    settings.stake_timeout = milliseconds(table, "stake_timeout_ms", settings.stake_timeout);
    settings.stake_hold = milliseconds(table, "stake_hold_ms", settings.stake_hold);
    settings.stop_grace = milliseconds(table, "stop_grace_ms", settings.stop_grace, true);

    // Zero is allowed for both connection limits but differs in meaning: here the relay works out
    // its own limit, below there is none per address.
    settings.max_connections = static_cast<std::size_t>(positive_integer(table, "max_connections", 0, true));
    settings.max_connections_per_address = static_cast<std::size_t>(positive_integer(
        table, "max_connections_per_address", static_cast<long long>(settings.max_connections_per_address), true));
    return settings;
}

} // namespace wickspin::relay
