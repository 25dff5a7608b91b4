#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <semaphore>
#include <string>
#include <string_view>

namespace wickspin::api {

// Unguessable text for session tokens and reset links: 32 random bytes, base64url without padding.
std::string random_secret();

// What the database keeps of a secret: an unkeyed BLAKE2b digest in hex, so a leaked table grants nothing.
std::string secret_digest(std::string_view secret);

// Whether two secrets are equal, in time that depends on neither (both are digested first, so
// not even their lengths show).
bool same_secret(std::string_view presented, std::string_view expected);

// argon2id through libsodium with the configured cost, at most `slots` hashes at once (the others
// wait for a slot): the memory they take is bounded, and threads beyond the slots are free to wait
// on the database meanwhile.
class PasswordHasher {
public:
    PasswordHasher(std::uint64_t opslimit, std::size_t memlimit_bytes, std::ptrdiff_t slots);
    // Throws std::runtime_error when the machine lacks the memory the cost asks for.
    std::string hash(std::string_view password) const;
    bool verify(const std::string& hash, std::string_view password) const;
    // Costs the same as a real verify; keeps sign-ins for unknown e-mails as slow as the others.
    void verify_nothing(std::string_view password) const;

private:
    std::uint64_t opslimit_;
    std::size_t memlimit_;
    mutable std::counting_semaphore<> slots_;
    std::string decoy_hash_;
};

} // namespace wickspin::api
