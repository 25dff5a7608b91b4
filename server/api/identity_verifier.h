#pragma once

#include <optional>
#include <string>

namespace wickspin::api {

struct VerifiedIdentity {
    std::string social_id;
    std::string name;
};

// Asks the identity provider whether an access token belongs to the social id it claims.
class IdentityVerifier {
public:
    virtual ~IdentityVerifier() = default;
    virtual std::optional<VerifiedIdentity> verify(const std::string& social_id, const std::string& access_token) = 0;
};

// For a backend with no social application set up: every social sign-up is refused.
class RefusingIdentityVerifier final : public IdentityVerifier {
public:
    std::optional<VerifiedIdentity> verify(const std::string&, const std::string&) override { return std::nullopt; }
};

} // namespace wickspin::api
