/*
 * Turns a password into a one-line text record and checks a login against such a record. After the
 * prefix come the iteration count in decimal, the salt in hex and the hash in hex, parted by '$'.
 * Checking derives the hash again with the salt and count read from the record, so records made
 * with different counts can live side by side. Both directions fold case first, so passwords that
 * differ only in the case of A to Z match.
 */
#include "service/password_hash.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <charconv>
#include <vector>

namespace dolvane {

namespace {

std::string Hex(std::string_view bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    // Unsigned, so that a byte from 0x80 up shifts to an index of 0 to 15: 0xa7 gives "a7".
    for (unsigned char b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

std::optional<std::string> Unhex(std::string_view text) {
    if (text.size() % 2 != 0) return std::nullopt;
    std::string out;
    for (size_t i = 0; i < text.size(); i += 2) {
        unsigned value = 0;
        auto [end, ec] = std::from_chars(text.data() + i, text.data() + i + 2, value, 16);
        // The parse stops without an error at a bad second digit, so "4g" would pass as 4 but for
        // the end check.
        if (ec != std::errc() || end != text.data() + i + 2) return std::nullopt;
        out += static_cast<char>(value);
    }
    return out;
}

struct ParsedHash {
    uint32_t iterations = 0;
    std::string salt;
    std::string hash;
};

std::optional<ParsedHash> Parse(std::string_view stored) {
    if (!IsPasswordHash(stored)) return std::nullopt;
    stored.remove_prefix(kPasswordHashPrefix.size());
    const size_t a = stored.find('$');
    if (a == std::string_view::npos) return std::nullopt;
    const size_t b = stored.find('$', a + 1);
    if (b == std::string_view::npos) return std::nullopt;
    ParsedHash p;
    auto [end, ec] = std::from_chars(stored.data(), stored.data() + a, p.iterations);
    // The cap bounds the work one record can demand of a login.
    if (ec != std::errc() || end != stored.data() + a || p.iterations == 0 || p.iterations > kPasswordHashMaxIterations)
        return std::nullopt;
    auto salt = Unhex(stored.substr(a + 1, b - a - 1));
    auto hash = Unhex(stored.substr(b + 1));
    // VerifyPassword compares kPasswordHashBytes bytes unchecked and relies on this length test. A
    // further '$' lands in the hash text and fails in Unhex.
    if (!salt || !hash || salt->empty() || hash->size() != kPasswordHashBytes) return std::nullopt;
    p.salt = std::move(*salt);
    p.hash = std::move(*hash);
    return p;
}

}  // namespace

std::string FoldCase(std::string_view text) {
    std::string out(text);
    // Bytes outside A to Z, UTF-8 sequences included, stay as they are, whatever the locale.
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    return out;
}

std::optional<std::string> Pbkdf2Sha256(std::string_view password, std::string_view salt, uint32_t iterations,
                                        size_t length) {
    std::string out(length, '\0');
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                          reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()),
                          static_cast<int>(iterations), EVP_sha256(), static_cast<int>(length),
                          reinterpret_cast<unsigned char*>(out.data())) != 1)
        return std::nullopt;
    return out;
}

bool IsPasswordHash(std::string_view stored) {
    return stored.substr(0, kPasswordHashPrefix.size()) == kPasswordHashPrefix;
}

std::optional<std::string> HashPassword(std::string_view plain, uint32_t iterations) {
    std::string salt(kPasswordSaltBytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), static_cast<int>(salt.size())) != 1)
        return std::nullopt;
    auto hash = Pbkdf2Sha256(FoldCase(plain), salt, iterations, kPasswordHashBytes);
    if (!hash) return std::nullopt;
    return std::string(kPasswordHashPrefix) + std::to_string(iterations) + "$" + Hex(salt) + "$" + Hex(*hash);
}

bool VerifyPassword(std::string_view stored, std::string_view login) {
    auto parsed = Parse(stored);
    if (!parsed) return false;
    auto hash = Pbkdf2Sha256(FoldCase(login), parsed->salt, parsed->iterations, kPasswordHashBytes);
    // The comparison takes the same time wherever the bytes differ; a failed derivation counts as
    // a mismatch.
    return hash && CRYPTO_memcmp(hash->data(), parsed->hash.data(), kPasswordHashBytes) == 0;
}

}  // namespace dolvane
