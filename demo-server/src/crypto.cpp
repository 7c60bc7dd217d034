/*
 * Makes random tokens and passwords, keyed and plain digests, and salted password hashes, using
 * OpenSSL for the cryptography. Random bytes or digests are produced first and then turned into
 * text as base64url, hex or a readable alphabet. Hashing a password writes its salt and iteration
 * count into the result, and verification reads them back to repeat the derivation, so the two
 * functions must agree on the text layout. The functions share no mutable state of their own, and
 * failures of the random generator, HMAC or PBKDF2 are thrown.
 */
#include "crypto.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <array>
#include <charconv>
#include <stdexcept>
#include <vector>

namespace tvrl::demo {
namespace {

// Applies to new hashes only: verify_password takes the count from the stored text, so changing
// this leaves existing hashes usable.
constexpr int kIterations = 100000;
constexpr std::size_t kSaltBytes = 16;
// verify_password demands exactly this length, so another value would make every hash stored with
// 32 bytes fail to match.
constexpr std::size_t kHashBytes = 32;

std::vector<unsigned char> random_bytes(std::size_t n) {
    std::vector<unsigned char> out(n);
    if (RAND_bytes(out.data(), static_cast<int>(n)) != 1) {
        throw std::runtime_error("генератор случайных чисел недоступен");
    }
    return out;
}

std::string to_hex(const unsigned char* data, std::size_t n) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(n * 2);
    for (std::size_t i = 0; i < n; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 0x0f];
    }
    return out;
}

// An empty result stands for malformed input as well as for empty input; one bad pair discards the
// bytes already decoded.
std::vector<unsigned char> from_hex(std::string_view hex) {
    std::vector<unsigned char> out;
    if (hex.size() % 2 != 0) return out;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        unsigned value = 0;
        auto [ptr, ec] = std::from_chars(hex.data() + i, hex.data() + i + 2, value, 16);
        // The pointer check catches half-valid pairs: for "4g" from_chars succeeds with 4 but
        // stops before the "g".
        if (ec != std::errc{} || ptr != hex.data() + i + 2) return {};
        out.push_back(static_cast<unsigned char>(value));
    }
    return out;
}

std::vector<unsigned char> pbkdf2(std::string_view password, const std::vector<unsigned char>& salt,
                                  int iterations) {
    std::vector<unsigned char> out(kHashBytes);
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(),
                          static_cast<int>(salt.size()), iterations, EVP_sha256(),
                          static_cast<int>(out.size()), out.data()) != 1) {
        throw std::runtime_error("PBKDF2 не удался");
    }
    return out;
}

std::string base64url(const unsigned char* data, std::size_t n) {
    static constexpr char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    unsigned buffer = 0;
    int bits = 0;
    for (std::size_t i = 0; i < n; ++i) {
        // Old bits are never cleared: they shift out of the unsigned buffer harmlessly, and the
        // 0x3f mask keeps just the six bits wanted.
        buffer = (buffer << 8) | data[i];
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            out += alphabet[(buffer >> bits) & 0x3f];
        }
    }
    // Pads the leftover bits with zeros on the right. For 32 bytes, 256 bits make 42 full
    // characters with 4 bits over, so this adds the 43rd.
    if (bits > 0) out += alphabet[(buffer << (6 - bits)) & 0x3f];
    return out;
}

}  // namespace

std::string random_token() {
    auto bytes = random_bytes(32);
    return base64url(bytes.data(), bytes.size());
}

std::string keyed_token(std::string_view key, std::string_view message) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned length = 0;
    if (HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
             reinterpret_cast<const unsigned char*>(message.data()), message.size(), digest.data(),
             &length) == nullptr) {
        throw std::runtime_error("HMAC недоступен");
    }
    return base64url(digest.data(), length);
}

std::string random_password() {
    // Read aloud or typed from a note: no 0/O, 1/l/I look-alikes. 57 symbols, 12 of them: about
    // 70 random bits. Bytes past the largest multiple of the alphabet's size are drawn again, so
    // every symbol is equally likely.
    static constexpr std::string_view alphabet =
        "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
    // With 57 symbols, 256 % 57 is 28 and the limit is 228: bytes 0–227 give each symbol exactly
    // four values, and 228–255 are dropped.
    constexpr unsigned limit = 256 - 256 % alphabet.size();
    std::string out;
    // A batch of 16 falls short when more than four bytes are dropped, so another is drawn; the
    // size check inside ignores any surplus.
    while (out.size() < 12) {
        for (unsigned char b : random_bytes(16)) {
            if (b < limit && out.size() < 12) out += alphabet[b % alphabet.size()];
        }
    }
    return out;
}

std::string sha256_hex(std::string_view data) {
    std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
    SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest.data());
    return to_hex(digest.data(), digest.size());
}

std::string hash_password(std::string_view password) {
    auto salt = random_bytes(kSaltBytes);
    auto hash = pbkdf2(password, salt, kIterations);
    return "pbkdf2-sha256$" + std::to_string(kIterations) + "$" + to_hex(salt.data(), salt.size()) +
           "$" + to_hex(hash.data(), hash.size());
}

bool verify_password(std::string_view password, std::string_view stored) {
    constexpr std::string_view prefix = "pbkdf2-sha256$";
    if (stored.substr(0, prefix.size()) != prefix) return false;
    stored.remove_prefix(prefix.size());
    // Both positions count from the end of the removed prefix: the iteration count ends at d1, the
    // salt lies between d1 and d2, and the rest is the hash.
    auto d1 = stored.find('$');
    if (d1 == std::string_view::npos) return false;
    auto d2 = stored.find('$', d1 + 1);
    if (d2 == std::string_view::npos) return false;
    int iterations = 0;
    auto [ptr, ec] = std::from_chars(stored.data(), stored.data() + d1, iterations);
    // Rejects an empty, overflowing or partly numeric count, and the upper bound limits how much
    // work a stored value can demand.
    if (ec != std::errc{} || ptr != stored.data() + d1 || iterations < 1 || iterations > 10000000) {
        return false;
    }
    auto salt = from_hex(stored.substr(d1 + 1, d2 - d1 - 1));
    auto expected = from_hex(stored.substr(d2 + 1));
    // The length check also guarantees that the comparison below does not read past the end of the
    // decoded hash.
    if (salt.empty() || expected.size() != kHashBytes) return false;
    auto actual = pbkdf2(password, salt, iterations);
    return CRYPTO_memcmp(actual.data(), expected.data(), kHashBytes) == 0;
}

}  // namespace tvrl::demo
