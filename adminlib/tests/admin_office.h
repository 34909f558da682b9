/*
 * Builds a LAN post office on disk for adminlib tests and gives each test a fresh library state.
 * SetUp and TearDown clear the store fixture, the admin session and the core texts, so nothing
 * carries over between tests. A test calls MakeOffice first, then AddUsers, and only then opens a
 * session. OpenStandardOffice runs all three steps.
 */
#pragma once
// Test support: a LAN post office on disk (through the system's own writers) with users and their
// passwords, and a fresh library state around each test.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "adminlib/admin_session.h"
#include "common/record.h"
#include "common/testsupport/temp_root.h"
#include "outside/wmcore/config.h"
#include "outside/wmcore/core_extras.h"
#include "outside/wmcore/network.h"
#include "outside/wmcore/session.h"
#include "outside/wmcore/user_lists.h"
#include "outside/wmcore/user_password.h"
#include "store/office_config.h"
#include "store/office_open.h"
#include "store/testsupport/office_fixture.h"

namespace admintest {

namespace fs = std::filesystem;

class AdminOfficeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        storetest::OfficeFixture::Reset();
        adminlib::ResetAdminSession();
        wmcore::ResetCoreTexts2();
        // Each test's office lives in its own temporary root, under "OFFICE".
        base_ = root_.path() / "OFFICE";
    }
    void TearDown() override {
        adminlib::ResetAdminSession();
        storetest::OfficeFixture::Reset();
        wmcore::ResetCoreTexts2();
    }

    // A LAN office; `defaultRights` is the word new users get.
    void MakeOffice(std::uint16_t defaultRights = 0x0006, std::uint16_t defaultPostBoxRights = 0x0002) {
        // The office's working subdirectories must exist before the configuration is saved.
        for (const char* sub : {"POSTA", "SCHRANKY", "ARCHIV", "GATE"}) fs::create_directories(base_ / sub);
        storetest::OfficeOptions options;
        options.defaultRights = defaultRights;
        auto rec = storetest::OfficeFixture::NewRecord(base_, options);
        common::RecordWriter(rec).U16(13865, defaultPostBoxRights);
        common::RecordWriter(rec).ShortStr(1337, 60, options.fullName, common::CodePage::kCp852);
        // The mail type is set before the save, so the record is written as a LAN office.
        wmcore::SetMailType(wmcore::kMailLan);
        ASSERT_EQ(store::DoSaveEMIConfiguration(rec, true, false, base_.string()), 0);
        // The fixture is cleared again so that later openings read the configuration back from
        // disk rather than from memory.
        storetest::OfficeFixture::Reset();
    }

    // `passwords` is matched to `users` by index and needs at least as many entries. An empty
    // password writes no password file for that user.
    void AddUsers(const std::vector<wmcore::Account>& users, const std::vector<std::string>& passwords) {
        ASSERT_TRUE(wmcore::WriteAccountList(base_.string(), users));
        for (std::size_t i = 0; i < users.size(); ++i) {
            // Each user gets a directory named by its user id under POSTA, and its password file
            // goes there.
            const fs::path dir = base_ / "POSTA" / users[i].userId;
            fs::create_directories(dir);
            if (!passwords[i].empty()) {
                ASSERT_TRUE(wmcore::WriteUserPassword(passwords[i], dir.string(), users[i].userId));
            }
        }
    }

    // The usual office: the supervisor and one user, opened by the supervisor.
    void OpenStandardOffice() {
        MakeOffice();
        AddUsers({{"SUPERVISOR", "00000001", "Správce"}, {"NOVAK", "00001A2B", "Jan Novák"}},
                 {"ADMIN", "TAJNE"});
        // The supervisor opens with its name and password in lower case. The stored names are
        // upper case.
        ASSERT_EQ(adminlib::InitMailVyx(Dir(), "supervisor", "admin"), 0);
    }

    std::string Dir() const { return base_.string(); }
    fs::path Gate() const { return base_ / "GATE"; }

    testsupport::TempRoot root_;
    fs::path base_;
};

}  // namespace admintest
