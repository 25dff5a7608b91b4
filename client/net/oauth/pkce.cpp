/*
 * Makes the random texts and SHA-256 challenges for a browser login, all as unpadded URL-safe
 * Base64. Functions that use libsodium directly for randomness or hashing start it first through
 * NeedSodium.
 */
#include "client/net/oauth/pkce.h"

#include <array>
#include <stdexcept>

#include <sodium.h>

namespace wickspin::net {

namespace {
void NeedSodium() {
    // A repeated sodium_init returns 1, so only a negative result is a failure.
    if (sodium_init() < 0) throw std::runtime_error("libsodium cannot start");
}

std::string Base64Url(const unsigned char* bytes, std::size_t size) {
    // The length macro counts the closing NUL: 44 for 32 bytes, cut back to 43 below.
    std::string text(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
    sodium_bin2base64(text.data(), text.size(), bytes, size, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    text.resize(text.find('\0'));
    return text;
}

std::string RandomText(std::size_t bytes) {
    NeedSodium();
    // The buffer bounds the request: bytes may be at most 64.
    std::array<unsigned char, 64> buffer{};
    randombytes_buf(buffer.data(), bytes);
    return Base64Url(buffer.data(), bytes);
}
} // namespace

std::string PkceChallenge(const std::string& verifier) {
    NeedSodium();
    std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
    crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size());
    return Base64Url(digest.data(), digest.size());
}

// 32 random bytes make a 43-character verifier, the shortest the RFC allows, with 256 bits in it.
Pkce MakePkce() {
    Pkce pkce{RandomText(32), {}};
    pkce.challenge = PkceChallenge(pkce.verifier);
    return pkce;
}

std::string RandomState() { return RandomText(16); }

} // namespace wickspin::net
