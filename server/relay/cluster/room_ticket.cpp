/*
 * Turns a RoomTicket into a text that carries its own proof, and reads such a text back. sign
 * dumps the fields as JSON, takes the MAC of exactly those bytes and joins the two parts, each in
 * base64url, with a dot. verify walks the same path backwards and parses the JSON only once the
 * MAC has matched, so unsigned bytes never reach the parser. Both depend on the one key that the
 * constructor derives.
 */
#include "server/relay/cluster/room_ticket.h"

#include <stdexcept>
#include <vector>

#include <nlohmann/json.hpp>
#include <sodium.h>

namespace wickspin::relay::cluster {

namespace {

constexpr int base64_variant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;
// A ticket longer than this is no ticket of ours (the payload holds a few short texts).
constexpr std::size_t max_ticket_bytes = 2048;

std::string base64(const unsigned char* bytes, std::size_t size) {
    // The encoded length counts the closing NUL: a 32-byte MAC needs 44 bytes here and is cut to
    // 43 characters below.
    std::string text(sodium_base64_encoded_len(size, base64_variant), '\0');
    sodium_bin2base64(text.data(), text.size(), bytes, size, base64_variant);
    text.resize(text.find('\0'));
    return text;
}

std::optional<std::vector<unsigned char>> bytes_of(std::string_view text) {
    std::vector<unsigned char> bytes(text.size());
    std::size_t size = 0;
    // With no end pointer to fill, libsodium fails unless the whole text decodes, so trailing junk
    // is refused too.
    if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &size, nullptr, base64_variant) != 0 ||
        size == 0) {
        return std::nullopt;
    }
    bytes.resize(size);
    return bytes;
}

long long milliseconds_of(std::chrono::system_clock::time_point time) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
}

} // namespace

TicketSigner::TicketSigner(std::string_view secret) {
    if (sodium_init() < 0) throw std::runtime_error("libsodium cannot start");
    // The MAC key is a hash of the secret under a context of its own, so the secret itself signs nothing.
    static constexpr std::string_view context = "wickspin room ticket";
    // The context goes in as the hash's key. Changing it, or the size of key_, changes the MAC
    // key, and nodes built differently would refuse each other's tickets.
    crypto_generichash(key_, sizeof key_, reinterpret_cast<const unsigned char*>(secret.data()), secret.size(),
                       reinterpret_cast<const unsigned char*>(context.data()), context.size());
}

TicketSigner::~TicketSigner() { sodium_memzero(key_, sizeof key_); }

std::string TicketSigner::sign(const RoomTicket& ticket) const {
    const auto payload = nlohmann::json{{"room", ticket.room},
                                        {"user", ticket.user_id},
                                        {"nick", ticket.nickname},
                                        {"seat", ticket.seat},
                                        {"exp", milliseconds_of(ticket.expires)}}
                             .dump();
    unsigned char mac[crypto_auth_hmacsha256_BYTES];
    crypto_auth_hmacsha256(mac, reinterpret_cast<const unsigned char*>(payload.data()), payload.size(), key_);
    return base64(reinterpret_cast<const unsigned char*>(payload.data()), payload.size()) + "." + base64(mac, sizeof mac);
}

std::optional<RoomTicket> TicketSigner::verify(std::string_view text, std::chrono::system_clock::time_point now) const {
    if (text.size() > max_ticket_bytes) return std::nullopt;
    // A dot is not in the base64url alphabet, so the first one ends the payload and a second makes
    // the MAC part undecodable.
    const auto dot = text.find('.');
    if (dot == std::string_view::npos) return std::nullopt;
    const auto payload = bytes_of(text.substr(0, dot));
    const auto mac = bytes_of(text.substr(dot + 1));
    // The MAC check reads 32 bytes whatever the vector holds, so the length must be settled first.
    if (!payload || !mac || mac->size() != crypto_auth_hmacsha256_BYTES) return std::nullopt;
    if (crypto_auth_hmacsha256_verify(mac->data(), payload->data(), payload->size(), key_) != 0) return std::nullopt;
    // With exceptions off, bad JSON gives a discarded value, which is no object.
    const auto json = nlohmann::json::parse(payload->begin(), payload->end(), nullptr, false);
    if (!json.is_object()) return std::nullopt;
    try {
        RoomTicket ticket{json.at("room").get<std::string>(), json.at("user").get<std::string>(),
                          json.at("nick").get<std::string>(), json.at("seat").get<std::string>(),
                          std::chrono::system_clock::time_point(std::chrono::milliseconds(json.at("exp").get<long long>()))};
        // The moment of expiry itself is already too late.
        if (ticket.expires <= now) return std::nullopt;
        return ticket;
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

} // namespace wickspin::relay::cluster
