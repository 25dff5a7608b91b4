#pragma once

#include <functional>
#include <optional>
#include <string>

#include "server/relay/request.h"

namespace wickspin::relay {

// Decides which user id the other players see for a hello. The answer may come later and on any
// thread (a backend check of the session token); `done` gets the user id, or nullopt to refuse.
class UserVerifier {
public:
    using Done = std::function<void(std::optional<std::string> user_id)>;
    UserVerifier() = default;
    UserVerifier(const UserVerifier&) = delete;
    UserVerifier& operator=(const UserVerifier&) = delete;
    virtual ~UserVerifier() = default;
    virtual void verify(const HelloRequest& hello, Done done) = 0;
};

} // namespace wickspin::relay
