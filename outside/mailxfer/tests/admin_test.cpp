/*
 * Tests the administrator helpers: the MD5 hex digest against known inputs, hashing that includes
 * every byte, and a stored credential "user:digest" that splits into user and digest and lets in
 * only the exact user and password. Each test starts and ends with a library reset, so no
 * administrator carries over between tests.
 */
#include <gtest/gtest.h>

#include "outside/mailxfer/admin.h"
#include "outside/mailxfer/state.h"

namespace mailxfer {
namespace {

class AdminTest : public ::testing::Test {
protected:
    void SetUp() override { ResetLibrary(); }
    void TearDown() override { ResetLibrary(); }
};

TEST_F(AdminTest, Md5Vectors) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
        // The HTTP Digest example of RFC 2617: HA1 of "Mufasa:testrealm@host.com:Circle Of Life".
        {"Mufasa:testrealm@host.com:Circle Of Life", "939e7578ed9e3c518a452acee763bce9"},
    };
    for (const auto& c : cases) EXPECT_EQ(MD5Digest(c.in), c.out) << c.in;
}

TEST_F(AdminTest, DigestHashesBytesIncludingNul) {
    // Built with an explicit length, the string keeps the NUL, so three bytes are hashed; a plain
    // literal would stop at the NUL.
    std::string withNul("a\0b", 3);
    EXPECT_NE(MD5Digest(withNul), MD5Digest("a"));
    EXPECT_EQ(MD5Digest(withNul).size(), 32u);
}

TEST_F(AdminTest, CredentialChecksLogins) {
    EXPECT_FALSE(VerifyMailVyxAdminPassword("", ""));  // no administrator: nobody gets in
    // The digest covers user, the fixed part MAIN and password joined by colons. Verification
    // recomputes it from both arguments, so a change in case in either one fails.
    std::string credential = "admin:" + MD5Digest("admin:MAIN:tajne");
    SetAdmin(credential);
    EXPECT_EQ(GetAdmin(), credential);
    EXPECT_EQ(AdminUser(), "admin");
    EXPECT_EQ(AdminDigest(), MD5Digest("admin:MAIN:tajne"));
    EXPECT_TRUE(VerifyMailVyxAdminPassword("admin", "tajne"));
    EXPECT_FALSE(VerifyMailVyxAdminPassword("admin", "Tajne"));
    EXPECT_FALSE(VerifyMailVyxAdminPassword("Admin", "tajne"));

    SetAdmin("");
    EXPECT_EQ(AdminUser(), "");
    EXPECT_FALSE(VerifyMailVyxAdminPassword("admin", "tajne"));
}

}  // namespace
}  // namespace mailxfer
