/*
 * Checks the directory through both entry points. With no client installed, the library call
 * returns 2 and resets accepted. Once the client is installed, names match regardless of case or a
 * leading dot, passwords must match exactly, and an unknown name yields 2. Reset at both ends
 * keeps the shared table from leaking into other tests.
 */
#include <gtest/gtest.h>

#include "compat/novell/nds_directory.h"

namespace {

// Builds the length-prefixed form the library call reads; the length byte can only hold sizes
// below 256.
std::basic_string<unsigned char> Short(std::string_view s) {
    std::basic_string<unsigned char> out(1, static_cast<unsigned char>(s.size()));
    out.append(s.begin(), s.end());
    return out;
}

}  // namespace

TEST(NdsDirectory, AbsentClientThenTableAnswers) {
    novell::Reset();
    // Non-zero starting values show that the call clears accepted even when it returns early.
    unsigned char accepted = 9;
    std::int32_t err = 1;
    EXPECT_EQ(novell::NdsVerifyPasswordH(Short("CN=Jan").c_str(), Short("x").c_str(), &accepted, &err), 2);
    EXPECT_EQ(accepted, 0);

    novell::SetClientInstalled(true);
    novell::AddObject(".CN=Jan.O=Firma", "Tajne1");
    EXPECT_EQ(novell::VerifyObjectPassword("cn=jan.o=firma", "Tajne1"), novell::kNdsOk);
    EXPECT_EQ(novell::NdsVerifyPasswordH(Short("CN=Jan.O=Firma").c_str(), Short("Tajne1").c_str(), &accepted, &err), 0);
    EXPECT_EQ(accepted, 1);
    // This password differs from the stored one only in case, so the check completes but is
    // refused.
    EXPECT_EQ(novell::NdsVerifyPasswordH(Short("CN=Jan.O=Firma").c_str(), Short("tajne1").c_str(), &accepted, &err), 0);
    EXPECT_EQ(accepted, 0);
    EXPECT_EQ(err, novell::kNdsWrongPassword);
    EXPECT_EQ(novell::NdsVerifyPasswordH(Short("CN=Petr").c_str(), Short("x").c_str(), &accepted, &err), 2);
    novell::Reset();
}
