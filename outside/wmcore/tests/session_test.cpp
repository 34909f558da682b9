/*
 * Tests the session functions. These turn configured paths into the core's backslash form, keep
 * and reset per-process session values, decide supervisor rights from the loaded record, find a
 * message's queue directory, and fail to load without a configuration file. The values set here
 * are process-wide, so tests that set a record or an office directory end with
 * wmResetLibraryState.
 */
#include <gtest/gtest.h>

#include <vector>

#include "common/record.h"
#include "common/testsupport/temp_root.h"
#include "outside/wmcore/config.h"
#include "outside/wmcore/file_coding.h"
#include "outside/wmcore/session.h"

namespace {

using namespace wmcore;

TEST(Session, PathsInTheCoresForm) {
    // Surrounding spaces are trimmed, and a server/volume: form becomes a UNC path. A drive path
    // only has its slashes swapped, and a host path is left as it is.
    EXPECT_EQ(wmTranslatePath(" SRV/VOL:POSTA\\DIR "), "\\\\SRV\\VOL\\POSTA\\DIR");
    EXPECT_EQ(wmTranslatePath("SRV/VOL:"), "\\\\SRV\\VOL");
    EXPECT_EQ(wmTranslatePath("C:/POSTA/A"), "C:\\POSTA\\A");
    EXPECT_EQ(wmTranslatePath("/srv/posta"), "/srv/posta");
    // Normalizing adds the kind of separator the path already uses; an empty path stays empty.
    EXPECT_EQ(wmNormalizeDir("F:\\POSTA"), "F:\\POSTA\\");
    EXPECT_EQ(wmNormalizeDir("/srv/posta"), "/srv/posta/");
    EXPECT_EQ(wmNormalizeDir(""), "");
}

TEST(Session, StateAndReset) {
    wmSetUserName(std::string(40, 'n'));
    // User names are cut to 30 characters.
    EXPECT_EQ(wmGetUserName().size(), 30u);
    wmSetUserId(0x1A2B);
    // The session text is the parameter up to its first NUL byte.
    wmSetRMParameter(std::string("RMSESSION\0rest", 14));
    EXPECT_EQ(wmGetRMSessionText(), "RMSESSION");
    wmSetFileCodingA(2);
    EXPECT_EQ(wmGetArchiveDir2(), "");
    SetArchiveDir2("G:/ARCHIV2");
    // The second archive directory is translated to backslash form and gets a trailing backslash.
    EXPECT_EQ(wmGetArchiveDir2(), "G:\\ARCHIV2\\");
    EXPECT_FALSE(wmIsSupervisor());
    // One reset clears the user, the record pointer, the file coding and the directories together.
    wmResetLibraryState(0);
    EXPECT_EQ(wmGetUserName(), "");
    EXPECT_EQ(wmGetUserId(), 0u);
    EXPECT_EQ(wmGetEMIPointer(), nullptr);
    EXPECT_EQ(wmGetFileCodingA(), kCodingOff);
    EXPECT_EQ(wmGetSystemDir(), "");
    EXPECT_EQ(wmGetArchiveDir2(), "");
}

TEST(Session, SupervisorByFlagAndQueueDirectories) {
    testsupport::TempDir dir;
    std::vector<std::uint8_t> rec(kEmiSessionSize, 0);
    common::RecordWriter w(rec);
    w.ShortStr(768, 255, (dir / "GATE").string());
    w.U16(1042, 0x1000);
    w.U32(13876, 0x77);
    wmSetEMIPointer(rec.data());
    wmSetUserId(1);
    // With the flag word set in the record, only the user id stored there makes the session a
    // supervisor.
    EXPECT_FALSE(wmIsSupervisor());
    wmSetUserId(0x77);
    EXPECT_TRUE(wmIsSupervisor());

    std::vector<std::uint8_t> env(430, 0);
    common::RecordWriter(env).U32(345, 0xABCDEF01);
    // With no queue file for the envelope's number, there is no queue directory.
    EXPECT_EQ(wmGetQueueDir(env.data(), false), "");
    testsupport::WriteFile(dir / "GATE" / "ODSTAVEN" / "ABCDEF01.ZAS", "z");
    // Once a file named after the envelope number in hex exists, its directory is returned with a
    // trailing backslash, but not when the second argument is true.
    EXPECT_EQ(wmGetQueueDir(env.data(), false), (dir / "GATE").string() + "/ODSTAVEN\\");
    EXPECT_EQ(wmGetQueueDir(env.data(), true), "");
    wmResetLibraryState(0);
}

TEST(Session, LoadingFailsWithoutAConfiguration) {
    testsupport::TempDir dir;
    wmSetOfficeDir(dir.path().string());
    std::uint8_t* table = reinterpret_cast<std::uint8_t*>(1);
    std::uint16_t count = 9;
    // Without MVYX.EMI in the office directory, loading returns 2 and clears the table, the count
    // and the record pointer. A file that is too short gives 2 as well.
    EXPECT_EQ(wmLoadConfiguration(&table, &count), 2);
    EXPECT_EQ(table, nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(wmGetEMIPointer(), nullptr);
    testsupport::WriteFile(dir / "MVYX.EMI", "MVYX.EMI 2.00LAN too short");
    EXPECT_EQ(wmLoadConfiguration(&table, &count), 2);
    wmResetLibraryState(0);
}

}  // namespace
