// The game's reading of a backend answer: the body parsed as the request envelope parses it, the
// body as it is logged (the session token hidden), every member read as text and as a number by
// the game's rules, and the list elements read as the tournament screens read them.
#include <cstddef>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "client/game/account/request_envelope.h"
#include "client/game/tournament/tournament_requests.h"

namespace {

using namespace wickspin::game;

// Reads every member of `node` (and of the objects under it, one level down) both ways.
void read_members(const BackendAnswer& answer) {
    const auto& json = answer.json();
    if (!json.is_object()) return;
    for (const auto& [key, value] : json.items()) {
        (void)answer.Text({key.c_str()});
        (void)answer.Int({key.c_str()});
        if (!value.is_object()) continue;
        for (const auto& [inner, unused] : value.items()) {
            (void)answer.Text({key.c_str(), inner.c_str()});
            (void)answer.Int({key.c_str(), inner.c_str()});
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string body(reinterpret_cast<const char*>(data), size);
    (void)LoggableBody(body);
    auto json = nlohmann::json::parse(body, nullptr, false);
    if (json.is_discarded()) return 0;
    const BackendAnswer answer(std::move(json));
    read_members(answer);
    const auto& root = answer.json();
    if (!root.is_object() || !root.contains("data") || !root["data"].is_array()) return 0;
    for (const auto& element : root["data"]) {
        const BackendAnswer place(element);
        read_members(place);
        (void)ReadJoinedTournament(place);
        (void)ReadFinishedTournament(place);
    }
    return 0;
}
