#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "client/engine/routine.h"
#include "client/game/platform/web_client.h"

namespace wickspin::game {

// A backend answer read by the game's rules: a missing member, or a path through something that is
// not an object, reads as empty text and as 0; numbers read as their decimal text; a text holding a
// number reads as that number's integer part (64 bits: a wallet may hold more than an int), and a
// number whose integer part 64 bits cannot hold as 0.
class BackendAnswer {
public:
    explicit BackendAnswer(nlohmann::json json, long code = 200) : json_(std::move(json)), code_(code) {}
    [[nodiscard]] std::string Text(std::initializer_list<const char*> path) const;
    [[nodiscard]] std::int64_t Int(std::initializer_list<const char*> path) const;
    [[nodiscard]] const nlohmann::json& json() const { return json_; }
    // The HTTP status code the answer came with.
    [[nodiscard]] long code() const { return code_; }

private:
    [[nodiscard]] const nlohmann::json* Find(std::initializer_list<const char*> path) const;
    nlohmann::json json_;
    long code_;
};

// How a request ended, for the screens that tell the player when it did not get through.
enum class RequestEnd {
    Answered,     // a JSON answer, kept in `answer`
    NetworkError, // no answer at all
    Refused,      // an answer that is not JSON, or a status code other than 200 or 201 where that is tested
};

// The request envelope every backend request shares: send the form (or a GET), wait for the answer,
// log "Network Issue" or the body, parse it, and keep it only for status code 200 or 201 (or
// `also_read_code`, a refusal the caller reads too). `answer` is left empty when the request ends
// early; `ended`, when given, says how it ended. Session and device tokens in a logged body are hidden.
engine::Routine SendBackendRequest(std::string url, WebForm form, std::optional<BackendAnswer>& answer, bool is_get = false,
                                   bool test_status_code = true, long also_read_code = 0, RequestEnd* ended = nullptr);

// The body as it may be logged: the session and device tokens replaced.
std::string LoggableBody(const std::string& body);

} // namespace wickspin::game
