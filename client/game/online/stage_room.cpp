/*
 * Builds the room names by which the two sides of a tournament match meet without exchanging
 * anything. Each builder first turns down a caller or match that has no room, then Compose joins
 * the parts with dots, hashing everything after the match name when the result is too long. The
 * match name stays readable in both forms, so MatchNameOfRoom can cut it back out.
 */
#include "client/game/online/stage_room.h"

#include <array>
#include <cstdint>

#include "client/game/tournament/tournament_sheduled.h"

namespace wickspin::game {

namespace {
// League match k + 1 is played by league places 2k and 2k + 1.
constexpr const auto& kLeagueMatchNames = TournamentSheduled::kLeagueMatchNames;

// FNV-1a, 64 bits, in hex: the same on every device and build.
std::string Digest(const std::string& text) {
    std::uint64_t hash = 14695981039346656037ULL;
    // Bytes are read as unsigned, since a sign-extended char would change the hash between
    // platforms.
    for (const unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ULL;
    }
    constexpr const char* kHex = "0123456789abcdef";
    std::string digest(16, '0');
    for (int i = 15; i >= 0; --i, hash >>= 4) digest[static_cast<std::size_t>(i)] = kHex[hash & 0xF];
    return digest;
}

std::string Compose(const std::string& match_name, const std::string& tournament_id, const std::string& key) {
    std::string name = match_name + "." + tournament_id + "." + key;
    // A 15-byte match name with a digest takes 15 + 1 + 16 = 32 bytes.
    if (name.size() <= kRoomNameLimit) return name;
    return match_name + "." + Digest(tournament_id + "." + key);
}
} // namespace

std::optional<std::string> LeagueRoomName(const std::string& match_name, const std::string& tournament_id,
                                          const std::string& user_id, const std::vector<LeaguePlace>& places) {
    // An empty id would otherwise equal the empty string that stands for a missing place below.
    if (user_id.empty()) return std::nullopt;
    for (std::size_t k = 0; k < kLeagueMatchNames.size(); ++k) {
        if (match_name != kLeagueMatchNames[k]) continue;
        const std::size_t first = 2 * k;
        const std::string one = first < places.size() ? places[first].user_id : std::string();
        const std::string two = first + 1 < places.size() ? places[first + 1].user_id : std::string();
        if (user_id != one && user_id != two) return std::nullopt;
        // The ids go in place order, not caller first, so both sides get one name.
        return Compose(match_name, tournament_id, one + "-" + two);
    }
    return std::nullopt;
}

std::optional<std::string> StageRoomName(const std::string& match_name, const std::string& tournament_id,
                                         const std::string& match_id) {
    if (match_name.empty() || match_id.empty()) return std::nullopt;
    return Compose(match_name, tournament_id, match_id);
}

std::string MatchNameOfRoom(const std::string& room_name) { return room_name.substr(0, room_name.find('.')); }

} // namespace wickspin::game
