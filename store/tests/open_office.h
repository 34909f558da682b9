#pragma once
// A test with a freshly made post office opened in the core for the supervisor.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/testsupport/temp_root.h"
#include "store/testsupport/office_fixture.h"

namespace storetest {

class OpenOfficeTest : public ::testing::Test {
protected:
    void SetUp() override {
        OfficeFixture::Reset();
        ASSERT_EQ(OfficeFixture::Create(base), 0);
        ASSERT_EQ(OfficeFixture::Open(base), 0);
    }
    void TearDown() override { OfficeFixture::Reset(); }
    testsupport::TempRoot root;
    std::filesystem::path base = root / "office";
};

}  // namespace storetest
