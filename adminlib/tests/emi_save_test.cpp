/*
 * Tests saving the office configuration: MVYX.EMI with its copy MVYX.EMY and numbered backup
 * generations, the stored form of two fields, the refusal to overwrite a file that cannot be read,
 * and the error codes reported when writes fail. It also covers the newest date among the
 * configuration files and the administration lock seen across processes. SessionCopy takes a copy
 * of the session record so that tests can edit and save it without touching the live one, and
 * InChild runs a check in a forked process.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>

#include "admin_office.h"
#include "adminlib/admin_lock.h"
#include "adminlib/core_binding.h"
#include "adminlib/emi_save.h"
#include "adminlib/mail_rights.h"
#include "common/atomic_file.h"
#include "outside/wmcore/paths.h"

namespace {

using namespace adminlib;
using admintest::AdminOfficeTest;
namespace fs = std::filesystem;

using SaveTest = AdminOfficeTest;

std::vector<std::uint8_t> SessionCopy() {
    return std::vector<std::uint8_t>(GetEMIRecord(), GetEMIRecord() + kEmiRecordSize);
}

std::string FileBytes(const fs::path& p) {
    return testsupport::ReadFile(p);
}

TEST_F(SaveTest, TenSavesKeepNineBackupsAndTheRecordAsItWas) {
    OpenStandardOffice();
    // Mail rights stored before saving must survive all ten saves.
    ASSERT_EQ(StoreUserMailRights("00001A2B", 0x0123), 0);
    auto record = SessionCopy();
    std::vector<std::string> saved;
    for (int i = 0; i < 10; ++i) {
        common::RecordWriter(record).ShortStr(1337, 60, "Pošta " + std::to_string(i),
                                              common::CodePage::kCp852);
        const auto before = record;
        ASSERT_EQ(SaveEMIConfiguration(record, false, ""), 0);
        // Saving changes the stored form of some fields, so the equality shows that they are put
        // back in memory after writing.
        EXPECT_EQ(record, before) << i;  // coding string and coding type back in their in-memory form
        saved.push_back(FileBytes(base_ / "MVYX.EMI"));
    }
    // Generation k holds the file from k saves before the last: EM1 is saved[8] and EM9 is
    // saved[0]. There is no EM0 and no tenth generation, and EMY equals the newest EMI.
    for (int k = 1; k <= 9; ++k)
        EXPECT_EQ(FileBytes(base_ / ("MVYX.EM" + std::to_string(k))), saved[9 - k]) << k;
    EXPECT_FALSE(fs::exists(base_ / "MVYX.EM0"));
    EXPECT_FALSE(fs::exists(base_ / "MVYX.E10"));
    EXPECT_EQ(FileBytes(base_ / "MVYX.EMY"), saved[9]);
    // The rights entries behind the record went along with every save.
    std::uint16_t rights = 0;
    ASSERT_EQ(LookUpUserMailRights("00001A2B", rights), 0);
    EXPECT_EQ(rights, 0x0123);
}

TEST_F(SaveTest, StoredFormOfCodingTypeAndCodingString) {
    OpenStandardOffice();
    auto record = SessionCopy();
    // The field at 10225 is set to 0 and the field at 13863 to 1234 to see how the save treats
    // each of them.
    common::RecordWriter(record).U16(10225, 0);
    common::RecordWriter(record).U16(13863, 1234);
    const std::string coding = common::RecordView(record).ShortStr(1033, 8);
    ASSERT_EQ(SaveEMIConfiguration(record, false, Dir()), 0);
    EXPECT_EQ(common::RecordView(record).U16(13863), kConfigVersion);  // the one change the save makes
    EXPECT_EQ(common::RecordView(record).U16(10225), 0);
    const auto bytes = common::ReadFileBytes(base_ / "MVYX.EMI");
    ASSERT_TRUE(bytes);
    // The record in the file starts after the header of kEmiHeaderSize bytes.
    const common::RecordView file(std::span<const std::uint8_t>(*bytes).subspan(wmcore::kEmiHeaderSize));
    // The file holds 65535 where memory holds 0, and reading back gives 0 again.
    EXPECT_EQ(file.U16(10225), 65535);
    EXPECT_EQ(file.U16(13863), kConfigVersion);
    // The coding string is stored through the mask table, and read back plain.
    EXPECT_NE(file.ShortStr(1033, 8, common::CodePage::kRaw), coding);
    Bytes back, table;
    ASSERT_TRUE(ReadEMIConfigurationCore(Dir(), back, table));
    EXPECT_EQ(common::RecordView(back).ShortStr(1033, 8), coding);
    EXPECT_EQ(common::RecordView(back).U16(10225), 0);
}

TEST_F(SaveTest, FirstSaveMakesNoBackupAndAnUnreadableFileIsNotReplaced) {
    MakeOffice();
    Bytes record, table;
    ASSERT_TRUE(ReadEMIConfigurationCore(Dir(), record, table));
    const fs::path other = root_.path() / "NOVY";
    fs::create_directories(other);
    // In an empty directory the save writes EMI and EMY but no EM1, because there was nothing to
    // keep.
    ASSERT_EQ(DoSaveEMIConfiguration(record, false, false, other.string(), kSetupBackupGenerations), 0);
    EXPECT_TRUE(fs::exists(other / "MVYX.EMI"));
    EXPECT_TRUE(fs::exists(other / "MVYX.EMY"));
    EXPECT_FALSE(fs::exists(other / "MVYX.EM1"));

    // A stored file that cannot be read would lose every user's rights: nothing is written.
    testsupport::WriteFile(other / "MVYX.EMI", "poškozený");
    testsupport::WriteFile(other / "MVYX.EMY", "poškozený");
    EXPECT_EQ(SaveEMIConfiguration(record, false, other.string()), kErrSaveEMI);
    EXPECT_EQ(FileBytes(other / "MVYX.EMI"), "poškozený");
    // Saving without the entries (a new office) does not need the stored file.
    EXPECT_EQ(SaveEMIConfiguration(record, true, other.string()), 0);
}

TEST_F(SaveTest, RereadTakesTheStoredRecordAndWriteFailuresAreReported) {
    OpenStandardOffice();
    auto record = SessionCopy();
    auto changed = record;
    common::RecordWriter(changed).ShortStr(1024, 8, "JINE");
    // With the reread flag set, the record afterwards holds what was read back, and the office
    // name is POSTA1 again rather than JINE.
    ASSERT_EQ(DoSaveEMIConfiguration(changed, false, true, Dir()), 0);
    EXPECT_EQ(common::RecordView(changed).ShortStr(1024, 8), "POSTA1");

    // The hook decides for each path whether the write succeeds. Failing only EMY gives
    // kErrSaveEMY, and failing every write gives kErrSaveEMI.
    wmcore::SetConfigWriteHook([](const fs::path& p) { return p.filename() != "MVYX.EMY"; });
    EXPECT_EQ(SaveEMIConfiguration(record, false, Dir()), kErrSaveEMY);
    wmcore::SetConfigWriteHook([](const fs::path&) { return false; });
    EXPECT_EQ(SaveEMIConfiguration(record, false, Dir()), kErrSaveEMI);
    // A bad_alloc during the write is reported as kErrNotEnoughMemory, and the caller's record
    // comes back unchanged.
    wmcore::SetConfigWriteHook([](const fs::path&) -> bool { throw std::bad_alloc(); });
    const auto before = record;
    EXPECT_EQ(SaveEMIConfiguration(record, false, Dir()), kErrNotEnoughMemory);
    EXPECT_EQ(record, before);
    wmcore::SetConfigWriteHook(nullptr);
    // After these failed saves the launch directory is still the office directory in normalised
    // form.
    EXPECT_EQ(GetLaunchDir(), NormalizeDir(Dir()));
}

TEST_F(SaveTest, ConfigurationFilesDate) {
    MakeOffice();
    const fs::path empty = root_.path() / "PRAZDNY";
    fs::create_directories(empty);
    // With no configuration files, both the directory and a single file give -1.0.
    EXPECT_EQ(GetConfigFilesDate(empty.string()), -1.0);
    EXPECT_EQ(GetConfigFileDate((empty / "MVYX.EMI").string()), -1.0);
    testsupport::WriteFile(empty / "MVYX.TCP", "x");
    // jiny.txt does not count as a configuration file. MVYX.TCP is dated 400 days back and still
    // gives a positive date.
    testsupport::WriteFile(empty / "jiny.txt", "x");
    const auto t = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
    fs::last_write_time(empty / "MVYX.TCP", t);
    const common::TDateTime tcp = GetConfigFilesDate(empty.string());
    EXPECT_GT(tcp, 0.0);
    testsupport::WriteFile(empty / "MVYX.ACC", "x");
    // A newer MVYX.ACC raises the result, so the newest configuration file sets the date.
    EXPECT_GT(GetConfigFilesDate(empty.string()), tcp);
}

// Runs `body` in a child process and answers its exit status.
int InChild(const std::function<int()>& body) {
    const pid_t pid = fork();
    // _exit ends the child without running exit handlers or static destructors inherited from the
    // test process.
    if (pid == 0) _exit(body());
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by a signal gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(SaveTest, LockIsSeenByOtherProcessesAndEndsWithTheHolder) {
    MakeOffice();
    const std::string dir = Dir();
    EXPECT_FALSE(IsOfficeLocked(dir));
    {
        AdminLockFile lock;
        ASSERT_EQ(LockOffice(dir, lock), 0);
        EXPECT_TRUE(lock.IsOpen());
        EXPECT_TRUE(fs::exists(base_ / kAdminLockFileName));
        EXPECT_TRUE(IsOfficeLocked(dir));  // the holder sees its own lock as well
        AdminLockFile second;
        // A second lock in the same process is refused, so the lock belongs to the office and not
        // to a handle.
        EXPECT_EQ(LockOffice(dir, second), kErrOfficeIsLocked);
        EXPECT_FALSE(second.IsOpen());
        // The child adds 1 when it sees the lock and 2 when its own attempt is refused, so 3 means
        // both.
        EXPECT_EQ(InChild([&] {
                      AdminLockFile other;
                      return (IsOfficeLocked(dir) ? 1 : 0) +
                             (LockOffice(dir, other) == kErrOfficeIsLocked ? 2 : 0);
                  }),
                  3);
        UnlockOffice(dir, lock);
        EXPECT_FALSE(lock.IsOpen());
        EXPECT_FALSE(IsOfficeLocked(dir));
        ASSERT_EQ(LockOffice(dir, lock), 0);
    }  // the holder ends without Unlock
    // The lock file stays on disk but no longer counts as a lock; what counts is the handle being
    // held, not the file existing.
    EXPECT_FALSE(IsOfficeLocked(dir));
    EXPECT_TRUE(fs::exists(base_ / kAdminLockFileName));

    // A lock taken by another process goes with that process.
    int toChild[2], fromChild[2];
    // The child reports 'L' once it holds the lock and then waits for one byte, so the parent
    // checks while the lock is certainly held.
    ASSERT_EQ(pipe(toChild), 0);
    ASSERT_EQ(pipe(fromChild), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        AdminLockFile held;
        const char ok = LockOffice(dir, held) == 0 ? 'L' : 'X';
        (void)!write(fromChild[1], &ok, 1);
        char c;
        (void)!read(toChild[0], &c, 1);
        _exit(0);  // no Unlock
    }
    char got = 0;
    ASSERT_EQ(read(fromChild[0], &got, 1), 1);
    EXPECT_EQ(got, 'L');
    AdminLockFile mine;
    EXPECT_TRUE(IsOfficeLocked(dir));
    EXPECT_EQ(LockOffice(dir, mine), kErrOfficeIsLocked);
    (void)!write(toChild[1], "x", 1);
    int status = 0;
    waitpid(pid, &status, 0);
    // Once the child has exited without unlocking, the office is free and can be locked here.
    EXPECT_FALSE(IsOfficeLocked(dir));
    EXPECT_EQ(LockOffice(dir, mine), 0);
    for (int fd : {toChild[0], toChild[1], fromChild[0], fromChild[1]}) close(fd);
}

}  // namespace
