/*
 * Checks the password hashing from the key derivation up to the stored text. The derivation is
 * compared with known results first, since the other tests only show that hashing and verifying
 * agree with each other. Then a stored value is made with HashPassword and tried with right and
 * wrong logins through VerifyPassword, and damaged stored values must be refused even with the
 * right password.
 */
#include "service/password_hash.h"

#include <gtest/gtest.h>

namespace dolvane {
namespace {

std::string Hex(const std::string& bytes) {
    static const char d[] = "0123456789abcdef";
    std::string out;
    // Unsigned, so that a byte above 127 is not sign-extended: 0xC5 gives index 12 and then 5,
    // "c5".
    for (unsigned char c : bytes) {
        out += d[c >> 4];
        out += d[c & 15];
    }
    return out;
}

// The 64-byte cases need two blocks of the 32-byte SHA-256 output, so they also cover the block
// counter.
TEST(PasswordHash, Pbkdf2HmacSha256PublishedVectors) {
    struct Case {
        const char *password, *salt;
        uint32_t iterations;
        size_t length;
        const char* hex;
    } cases[] = {
        {"password", "salt", 1, 32, "1205e6fc161dddfb14f8287977a37bcd63783cab6d92f937beb974ae29ac28af"},
        {"password", "salt", 4096, 32, "c5e99f135ad1f1ab1a7a8b1647f2e6c444cbc2788dc83cdd2b05aa5405d79f43"},
        {"passwd", "salt", 1, 64,
         "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc49ca9cccf179b645991664b39d77ef317c71b845b1e30"
         "bd509112041d3a19783"},
        {"Password", "NaCl", 80000, 64,
         "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56a1d425a1225833549adb841b51c9b3176a272bdebba1d"
         "078478f62b397f33c8d"},
    };
    for (const auto& c : cases) {
        auto got = Pbkdf2Sha256(c.password, c.salt, c.iterations, c.length);
        ASSERT_TRUE(got);
        EXPECT_EQ(Hex(*got), c.hex) << c.password << " " << c.iterations;
    }
}

TEST(PasswordHash, StoredFormVerifiesWithoutRegardToCaseAndSaltsDiffer) {
    auto a = HashPassword("Sesame", 1000);
    auto b = HashPassword("Sesame", 1000);
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(IsPasswordHash(*a));
    EXPECT_EQ(a->rfind("pbkdf2-sha256$1000$", 0), 0u);
    // Neither spelling of the password's tail may be found in clear in the stored text.
    EXPECT_EQ(a->find("esame"), std::string::npos);
    // Same password and iteration count, so only the salt can make the two differ.
    EXPECT_NE(*a, *b);
    for (const char* login : {"Sesame", "sesame", "SESAME"}) EXPECT_TRUE(VerifyPassword(*a, login)) << login;
    for (const char* login : {"", "Sesame ", "Sesam", "sesamf"}) EXPECT_FALSE(VerifyPassword(*a, login)) << login;
}

TEST(PasswordHash, MalformedStoredValuesNeverMatch) {
    auto good = HashPassword("x", 10);
    ASSERT_TRUE(good);
    const std::string body = good->substr(kPasswordHashPrefix.size());
    const std::string cases[] = {
        "x",
        "pbkdf2-sha256$",
        "pbkdf2-sha256$10$",
        "pbkdf2-sha256$0$" + body.substr(body.find('$') + 1),
        "pbkdf2-sha256$99999999999$" + body.substr(body.find('$') + 1),
        "pbkdf2-sha256$ten$" + body.substr(body.find('$') + 1),
        good->substr(0, good->size() - 2),
        good->substr(0, good->size() - 1) + "g",
        "pbkdf2-sha256$10$$" + body.substr(body.rfind('$') + 1),
    };
    // The login is the right password each time, so only the damaged form can cause the refusal. A
    // bare "x" must not match as plain text, and 99999999999 does not fit the 32-bit iteration
    // count.
    for (const auto& c : cases) EXPECT_FALSE(VerifyPassword(c, "x")) << c;
}

}  // namespace
}  // namespace dolvane
