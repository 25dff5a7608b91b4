/*
 * Makes, digests and compares secrets and hashes passwords, all through libsodium. Random secrets
 * get a fast digest, because they cannot be guessed, while passwords get the deliberately slow
 * argon2id. PasswordHasher guards each argon2id run with a semaphore slot, and its constructor
 * already runs one to make the decoy hash.
 */
#include "server/api/secrets.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include <sodium.h>

namespace wickspin::api {

namespace {
// sodium_init() may be called repeatedly: it gives 1 when the library is already set up, and only
// a negative result is a failure.
void ensure_sodium() {
    if (sodium_init() < 0) throw std::runtime_error("libsodium cannot start");
}
} // namespace

std::string random_secret() {
    ensure_sodium();
    std::array<unsigned char, 32> bytes{};
    randombytes_buf(bytes.data(), bytes.size());
    // 32 bytes make 43 base64url characters; the length macro adds one for the terminating zero,
    // which the return relies on.
    std::array<char, sodium_base64_ENCODED_LEN(32, sodium_base64_VARIANT_URLSAFE_NO_PADDING)> text{};
    sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    return text.data();
}

std::string secret_digest(std::string_view secret) {
    ensure_sodium();
    std::array<unsigned char, crypto_generichash_BYTES> digest{};
    crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const unsigned char*>(secret.data()), secret.size(),
                       nullptr, 0);
    std::array<char, crypto_generichash_BYTES * 2 + 1> hex{};
    sodium_bin2hex(hex.data(), hex.size(), digest.data(), digest.size());
    return hex.data();
}

bool same_secret(std::string_view presented, std::string_view expected) {
    ensure_sodium();
    using Digest = std::array<unsigned char, crypto_generichash_BYTES>;
    const auto digest = [](std::string_view text) {
        Digest out{};
        crypto_generichash(out.data(), out.size(), reinterpret_cast<const unsigned char*>(text.data()), text.size(), nullptr, 0);
        return out;
    };
    // Both digests have the same length, which sodium_memcmp() needs, as it compares a fixed
    // number of bytes.
    const Digest a = digest(presented);
    const Digest b = digest(expected);
    return sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

namespace {
// A hashing slot held for the length of one argon2id run.
class Slot {
public:
    explicit Slot(std::counting_semaphore<>& slots) : slots_(slots) { slots_.acquire(); }
    ~Slot() { slots_.release(); }
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;

private:
    std::counting_semaphore<>& slots_;
};
} // namespace

PasswordHasher::PasswordHasher(std::uint64_t opslimit, std::size_t memlimit_bytes, std::ptrdiff_t slots)
    : opslimit_(opslimit), memlimit_(memlimit_bytes), slots_(std::max<std::ptrdiff_t>(slots, 1)) {
    ensure_sodium();
    if (opslimit_ < crypto_pwhash_OPSLIMIT_MIN || memlimit_ < crypto_pwhash_MEMLIMIT_MIN) {
        throw std::runtime_error("argon2id cost below libsodium's minimum");
    }
    // Comes last because hash() uses the cost and the slots, and the decoy must carry the same
    // cost as real hashes.
    decoy_hash_ = hash(random_secret());
}

std::string PasswordHasher::hash(std::string_view password) const {
    std::array<char, crypto_pwhash_STRBYTES> out{};
    const Slot slot(slots_);
    if (crypto_pwhash_str_alg(out.data(), password.data(), password.size(), opslimit_, memlimit_, crypto_pwhash_ALG_ARGON2ID13) !=
        0) {
        throw std::runtime_error("argon2id ran out of memory");
    }
    return out.data();
}

bool PasswordHasher::verify(const std::string& hash_text, std::string_view password) const {
    const Slot slot(slots_);
    // The hash text holds its own salt and cost, so hashes made under an earlier setting still
    // verify.
    return crypto_pwhash_str_verify(hash_text.c_str(), password.data(), password.size()) == 0;
}

void PasswordHasher::verify_nothing(std::string_view password) const { (void)verify(decoy_hash_, password); }

} // namespace wickspin::api
