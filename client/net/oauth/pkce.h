#pragma once

#include <string>

namespace wickspin::net {

// The proof key of an authorization code request (RFC 7636, method S256): the verifier stays on
// this device until the code is exchanged; only its challenge goes to the browser.
struct Pkce {
    std::string verifier;
    std::string challenge;
};

Pkce MakePkce();
// The challenge of `verifier`: BASE64URL(SHA-256(verifier)) without padding.
std::string PkceChallenge(const std::string& verifier);
// An unguessable value for the request's `state`, checked on the way back.
std::string RandomState();

} // namespace wickspin::net
