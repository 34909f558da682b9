/*
 * Tests the mapping of Windows paths onto folders, the file operations, and file-handle share
 * modes and byte-range locks; most tests run under a TempRoot, where drive C: is the folder
 * root/"drives/c". Several tests fork a child with RunInChild to check what a second process gets
 * for drive mappings, share-mode locks and range locks. After each expected failure the test
 * checks the Win32 code in GetLastError.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "common/atomic_file.h"
#include "common/testsupport/temp_root.h"
#include "compat/win/file_lock.h"
#include "compat/win/ini.h"
#include "compat/win/paths.h"
#include "compat/win/system.h"
#include "child.h"

using namespace win;
using testsupport::ReadFile;
using testsupport::TempRoot;
using testsupport::WriteFile;

TEST(Paths, DriveLettersAndCaseInsensitiveLookup) {
    TempRoot root;
    WriteFile(root / "drives/c/MAILVYX/Office/MSVYX.INI", "x");
    EXPECT_EQ(NativePath("C:\\MAILVYX\\Office\\MSVYX.INI"), root / "drives/c/MAILVYX/Office/MSVYX.INI");
    // Existing components found whatever their case; the new last one keeps its spelling.
    EXPECT_EQ(NativePath("c:\\mailvyx\\OFFICE\\msvyx.ini"), root / "drives/c/MAILVYX/Office/MSVYX.INI");
    // Forward slashes are accepted as separators, just like backslashes.
    EXPECT_EQ(NativePath("c:/mailvyx/office/New.Txt"), root / "drives/c/MAILVYX/Office/New.Txt");
    // No component exists, so all of them keep the spelling given.
    EXPECT_EQ(NativePath("C:\\Nowhere\\Deep\\File"), root / "drives/c/Nowhere/Deep/File");
    // ".." never climbs out of the drive.
    EXPECT_EQ(NativePath("C:\\..\\..\\etc\\passwd"), root / "drives/c/etc/passwd");
    // "a\.." cancels out, leaving drives/d/b.
    EXPECT_EQ(NativePath("D:\\a\\..\\b"), root / "drives/d/b");
    // POSIX paths pass, with case matching of what exists.
    EXPECT_EQ(NativePath((root / "drives/C/mailvyx/msvyx.ini").string()), root / "drives/c/MAILVYX/msvyx.ini");
    // "1:" is not a drive letter, so there is no native path.
    EXPECT_FALSE(ToNativePath("1:\\x").has_value());
    EXPECT_EQ(ToWindowsPath(root / "drives/c/MAILVYX/Office"), "C:\\MAILVYX\\Office");
    // A drive folder itself maps back to the drive root with its trailing backslash.
    EXPECT_EQ(ToWindowsPath(root / "drives/c"), "C:\\");
    // Paths outside the drives folder come back unchanged.
    EXPECT_EQ(ToWindowsPath("/usr/lib"), "/usr/lib");
    EXPECT_TRUE(FileExists("c:\\MailVyx\\office\\msvyx.INI"));
    EXPECT_TRUE(DirectoryExists("C:\\MAILVYX"));
    // FileExists is false for a directory.
    EXPECT_FALSE(FileExists("C:\\MAILVYX"));
}

TEST(Paths, CzechNamesFoldCase) {
    TempRoot root;
    WriteFile(root / "drives/c/ŠKOLA/Žluťoučký.txt", "x");
    // Case folding covers Czech letters too, e.g. š finds Š and Ť finds ť.
    EXPECT_EQ(NativePath("C:\\škola\\ŽLUŤOUČKÝ.TXT"), root / "drives/c/ŠKOLA/Žluťoučký.txt");
    EXPECT_TRUE(SameText("Příliš", "PŘÍLIŠ"));
    // SameText folds case but not accents, so Příliš and Prilis differ.
    EXPECT_FALSE(SameText("Příliš", "Prilis"));
}

TEST(Paths, SharesAndNetworkDrivesAreSeenByOtherProcesses) {
    TempRoot root;
    testsupport::TempDir server;
    WriteFile(server / "Post/MVYX.EMI", "emi");
    // Before AddShare the UNC server is unknown: no native path, an empty NativePath, and writes
    // there fail.
    EXPECT_FALSE(ToNativePath("\\\\SERVER1\\mail\\Post").has_value());
    EXPECT_TRUE(NativePath("\\\\SERVER1\\mail\\Post").empty());
    EXPECT_FALSE(WritePrivateProfileString("s", "k", "v", "\\\\SERVER1\\mail\\x.ini"));
    EXPECT_FALSE(WriteFileReplace("\\\\SERVER1\\mail\\x.txt", "x"));
    // Server and share names are matched without regard to case, so "\\Server1\Mail" below reaches
    // this folder.
    AddShare("server1", "MAIL", server.path());
    EXPECT_EQ(NativePath("\\\\Server1\\Mail\\post\\mvyx.emi"), server / "Post/MVYX.EMI");
    // Mapping a drive to an unregistered server fails with ERROR_BAD_NET_NAME.
    EXPECT_EQ(MapNetworkDrive('M', "\\\\nobody\\x"), ERROR_BAD_NET_NAME);
    ASSERT_EQ(MapNetworkDrive('m', "\\\\SERVER1\\MAIL"), ERROR_SUCCESS);
    EXPECT_EQ(GetDriveType("M:\\"), DriveType::kRemote);
    EXPECT_TRUE(IsNetworkPath("m:\\post"));
    EXPECT_TRUE(IsNetworkPath("\\\\SERVER1\\MAIL"));
    EXPECT_FALSE(IsNetworkPath("C:\\post"));
    EXPECT_EQ(GetDriveType("C:\\"), DriveType::kFixed);
    EXPECT_EQ(GetDriveType("Q:\\"), DriveType::kNoRootDir);
    // The forked child resolves M: to the share's folder as well.
    EXPECT_EQ(wintest::RunInChild([&] { return NativePath("M:\\POST\\mvyx.emi") == server / "Post/MVYX.EMI" ? 0 : 1; }),
              0);
    // A path inside a share maps back to UNC form, with the server name in capitals.
    EXPECT_EQ(ToWindowsPath(server / "Post"), "\\\\SERVER1\\MAIL\\Post");
    EXPECT_EQ(UnmapNetworkDrive('M'), ERROR_SUCCESS);
    EXPECT_EQ(GetDriveType("M:\\"), DriveType::kNoRootDir);
}

TEST(Paths, NameHelpers) {
    EXPECT_EQ(ExtractFileName("C:\\a\\b.txt"), "b.txt");
    EXPECT_EQ(ExtractFilePath("C:\\a\\b.txt"), "C:\\a\\");
    // Only the last component is searched for a dot, so the dot in "a.d" is not an extension.
    EXPECT_EQ(ExtractFileExt("C:\\a.d\\b"), "");
    EXPECT_EQ(ExtractFileExt("b.TXT"), ".TXT");
    EXPECT_EQ(ChangeFileExt("C:\\a\\b.txt", ".bak"), "C:\\a\\b.bak");
    EXPECT_EQ(ChangeFileExt("C:\\a.d\\b", ".bak"), "C:\\a.d\\b.bak");
    EXPECT_EQ(IncludeTrailingBackslash("C:\\a"), "C:\\a\\");
    EXPECT_EQ(ExcludeTrailingBackslash("C:\\a\\"), "C:\\a");
    // In the table, "*.*" matches a name without a dot, a literal ".ZAS" needs the dot, "file."
    // matches "file", and "*.ZAS" does not match ".ZASX".
    struct Case {
        const char* name;
        const char* pattern;
        bool match;
    } cases[] = {{"MSG00001.ZAS", "*.zas", true}, {"readme", "*.*", true},   {"a.b.c", "*.c", true},
                 {"abc", "a?c", true},            {"abcd", "a?c", false},    {"ZAS", "*.ZAS", false},
                 {"file", "file.", true},         {"x.ZASX", "*.ZAS", false}};
    for (const auto& c : cases) EXPECT_EQ(MatchesWildcard(c.name, c.pattern), c.match) << c.name << " " << c.pattern;
}

TEST(Files, CopyMoveDeleteAndFind) {
    TempRoot root;
    ASSERT_TRUE(ForceDirectories("C:\\Po\\Sub"));
    ASSERT_TRUE(WriteFileReplace("C:\\Po\\A.ZAS", "one"));
    ASSERT_TRUE(WriteFileReplace("C:\\Po\\b.zas", "two"));
    ASSERT_TRUE(WriteFileReplace("C:\\Po\\c.txt", "three"));
    // The pattern matches without regard to case and the names come back as spelled on disk.
    EXPECT_EQ(FindFiles("C:\\po", "*.ZAS"), (std::vector<std::string>{"A.ZAS", "b.zas"}));
    // With the third argument true, only directories are listed.
    EXPECT_EQ(FindFiles("C:\\po", "*", true), (std::vector<std::string>{"Sub"}));
    // B.ZAS resolves to the existing b.zas, so failIfExists refuses it and b.zas keeps "two".
    EXPECT_FALSE(CopyFile("C:\\Po\\a.zas", "C:\\Po\\B.ZAS", true));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
    EXPECT_EQ(ReadFile(root / "drives/c/Po/b.zas"), "two");
    EXPECT_TRUE(CopyFile("C:\\Po\\a.zas", "C:\\Po\\B.ZAS", false));
    EXPECT_EQ(ReadFile(root / "drives/c/Po/b.zas"), "one");
    // Without the replace flag, MoveFile reports ERROR_ALREADY_EXISTS, not the ERROR_FILE_EXISTS
    // that CopyFile gave.
    EXPECT_FALSE(MoveFile("C:\\Po\\c.txt", "C:\\Po\\a.zas"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_TRUE(MoveFile("C:\\Po\\c.txt", "C:\\Po\\a.zas", true));
    EXPECT_EQ(ReadFile(root / "drives/c/Po/A.ZAS"), "three");
    EXPECT_TRUE(DeleteFile("c:\\po\\a.zas"));
    EXPECT_FALSE(DeleteFile("c:\\po\\a.zas"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // A directory that still holds Sub is refused.
    EXPECT_FALSE(RemoveDirectory("C:\\Po"));
    EXPECT_TRUE(RemoveDirectory("C:\\Po\\Sub"));
}

TEST(Files, FailedReplaceLeavesOldFileWhole) {
    TempRoot root;
    // A missing parent folder gives ERROR_FILE_NOT_FOUND.
    EXPECT_FALSE(WriteFileReplace("C:\\Data\\Conf.dat", "no folder"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    ASSERT_TRUE(ForceDirectories("C:\\Data"));
    ASSERT_TRUE(WriteFileReplace("C:\\Data\\Conf.dat", "old content"));
    // A process that may not write files above 16 bytes fails in the middle of the new content.
    EXPECT_EQ(wintest::RunInChild([] {
                  // With a 16-byte file-size limit, writing 1000 bytes fails partway, and the
                  // child returns 0 only if WriteFileReplace reports that failure.
                  wintest::LimitFileSize(16);
                  return WriteFileReplace("C:\\Data\\Conf.dat", std::string(1000, 'n')) ? 1 : 0;
              }),
              0);
    EXPECT_EQ(ReadFile(root / "drives/c/Data/Conf.dat"), "old content");
    EXPECT_EQ(FindFiles("C:\\Data", "*.*"), std::vector<std::string>{"Conf.dat"});
    // A single directory entry shows the failed write left no temporary file behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root / "drives/c/Data"),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(Files, TempNamesAndFreeSpace) {
    TempRoot root;
    const auto a = GetTempFileName(GetTempPath(), "$#abc");
    const auto b = GetTempFileName(GetTempPath(), "$#abc");
    ASSERT_TRUE(a && b);
    EXPECT_NE(*a, *b);
    // Only the first three characters of the prefix are used, and the file lands in C:\TEMP.
    EXPECT_TRUE(a->starts_with("C:\\TEMP\\$#a"));
    EXPECT_TRUE(a->ends_with(".TMP"));
    EXPECT_TRUE(FileExists(*a));
    // With a nonzero unique number, the name is the prefix plus that number in hex, and no file is
    // created.
    EXPECT_EQ(GetTempFileName("C:\\X", "AB", 0x1F), "C:\\X\\AB1F.TMP");
    EXPECT_FALSE(FileExists("C:\\X\\AB1F.TMP"));

    const auto space = GetDiskFreeSpace("C:\\");
    ASSERT_TRUE(space);
    EXPECT_GT(space->totalBytes, 0u);
    // An override of 0 forces freeBytes to 0; nullopt restores the real figures.
    SetFreeSpaceOverride(0);
    EXPECT_EQ(GetDiskFreeSpace("C:\\")->freeBytes, 0u);
    SetFreeSpaceOverride(std::nullopt);
    EXPECT_EQ(GetDiskFreeSpace("C:\\")->totalBytes, space->totalBytes);
}

TEST(FileLock, ShareModesBetweenHandles) {
    TempRoot root;
    ASSERT_TRUE(WriteFileReplace("C:\\f.dat", "data"));
    struct Case {
        Access firstAccess;
        ShareMode firstShare;
        Access secondAccess;
        ShareMode secondShare;
        bool allowed;
    } cases[] = {
        {Access::kRead, ShareMode::kDenyNone, Access::kReadWrite, ShareMode::kDenyNone, true},
        {Access::kRead, ShareMode::kDenyWrite, Access::kRead, ShareMode::kDenyWrite, true},
        {Access::kRead, ShareMode::kDenyWrite, Access::kWrite, ShareMode::kDenyNone, false},
        {Access::kWrite, ShareMode::kDenyNone, Access::kRead, ShareMode::kDenyWrite, false},
        {Access::kRead, ShareMode::kDenyNone, Access::kRead, ShareMode::kDenyAll, false},
        {Access::kReadWrite, ShareMode::kDenyAll, Access::kRead, ShareMode::kDenyNone, false},
        {Access::kWrite, ShareMode::kDenyRead, Access::kWrite, ShareMode::kDenyNone, true},
        {Access::kWrite, ShareMode::kDenyRead, Access::kRead, ShareMode::kDenyNone, false},
    };
    int i = 0;
    for (const auto& c : cases) {
        // Each case opens the same file twice under different path spellings, so both handles must
        // resolve to one file for the share rules to apply.
        auto first = FileHandle::Open("C:\\F.DAT", c.firstAccess, c.firstShare);
        ASSERT_TRUE(first) << i;
        auto second = FileHandle::Open("c:\\f.dat", c.secondAccess, c.secondShare);
        EXPECT_EQ(second.IsOpen(), c.allowed) << "case " << i;
        if (!c.allowed) {
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
        }
        first.Close();
        second.Close();
        // Both handles are closed and the file is no longer in use, so no lock carries over into
        // the next case.
        EXPECT_FALSE(IsFileInUse("C:\\f.dat"));
        ++i;
    }
}

TEST(FileLock, DenyWriteSeenByChildAndRefusedOpenKeepsData) {
    TempRoot root;
    ASSERT_TRUE(ForceDirectories("C:\\Box"));
    ASSERT_TRUE(WriteFileReplace("C:\\Box\\LOCK.000", "keep me"));
    auto held = FileHandle::Open("C:\\Box\\LOCK.000", Access::kRead, ShareMode::kDenyWrite);
    ASSERT_TRUE(held);
    // The child sees the parent's deny-write handle: a create-always write open is refused with a
    // sharing violation, while a read open that also denies writes is compatible.
    const int child = wintest::RunInChild([] {
        if (!IsFileInUse("C:\\box\\lock.000")) return 1;
        auto w = FileHandle::Open("C:\\box\\lock.000", Access::kWrite, ShareMode::kDenyNone,
                                  Disposition::kCreateAlways);
        if (w) return 2;
        if (GetLastError() != static_cast<DWORD>(ERROR_SHARING_VIOLATION)) return 3;
        auto r = FileHandle::Open("C:\\box\\lock.000", Access::kRead, ShareMode::kDenyWrite);
        return r ? 0 : 4;
    });
    EXPECT_EQ(child, 0);
    // The refused create-always open did not truncate the file.
    EXPECT_EQ(ReadFile(root / "drives/c/Box/LOCK.000"), "keep me");
    held.Close();
    // Once the parent has closed its handle, the child can recreate the file and write to it.
    EXPECT_EQ(wintest::RunInChild([] {
                  auto w = FileHandle::Open("C:\\box\\lock.000", Access::kWrite, ShareMode::kDenyAll,
                                            Disposition::kCreateAlways);
                  return w && w.Write("new") ? 0 : 1;
              }),
              0);
    EXPECT_EQ(ReadFile(root / "drives/c/Box/LOCK.000"), "new");
}

TEST(FileLock, ReadWriteSeekAndRanges) {
    TempRoot root;
    auto h = FileHandle::Open("C:\\r.bin", Access::kReadWrite, ShareMode::kDenyNone, Disposition::kCreateNew);
    ASSERT_TRUE(h);
    // A second kCreateNew open of an existing file fails with ERROR_FILE_EXISTS.
    EXPECT_FALSE(FileHandle::Open("C:\\r.bin", Access::kRead, ShareMode::kDenyNone, Disposition::kCreateNew));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
    EXPECT_TRUE(h.Write("0123456789"));
    EXPECT_EQ(h.Size(), 10);
    ASSERT_TRUE(h.Seek(4));
    // Truncate cuts the file at the current position, 4, so the size becomes 4.
    EXPECT_TRUE(h.Truncate());
    EXPECT_EQ(h.Size(), 4);
    ASSERT_TRUE(h.Seek(1));
    std::uint8_t buf[8];
    // Reading from offset 1 of a 4-byte file fills 3 bytes of the 8-byte buffer, beginning with
    // '1'.
    EXPECT_EQ(h.Read(buf), 3u);
    EXPECT_EQ(buf[0], '1');

    auto other = FileHandle::Open("C:\\r.bin", Access::kReadWrite, ShareMode::kDenyNone);
    ASSERT_TRUE(other);
    EXPECT_TRUE(h.LockRange(0, 2));
    // The range at 1 overlaps h's range at 0 and fails with ERROR_LOCK_VIOLATION; the range
    // starting at 2 does not overlap.
    EXPECT_FALSE(other.LockRange(1, 5));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_LOCK_VIOLATION));
    EXPECT_TRUE(other.LockRange(2, 5));
    // A child process cannot lock byte 0 while h in the parent holds it.
    EXPECT_EQ(wintest::RunInChild([] {
                  auto c = FileHandle::Open("C:\\r.bin", Access::kRead, ShareMode::kDenyNone);
                  return c && !c.LockRange(0, 1) ? 0 : 1;
              }),
              0);
    EXPECT_TRUE(h.UnlockRange(0, 2));
    EXPECT_TRUE(other.LockRange(0, 1));
    EXPECT_FALSE(FileHandle::Open("C:\\missing", Access::kRead, ShareMode::kDenyNone));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // A missing folder gives ERROR_PATH_NOT_FOUND, whereas the missing file above gave
    // ERROR_FILE_NOT_FOUND.
    EXPECT_FALSE(FileHandle::Open("C:\\NoDir\\x", Access::kWrite, ShareMode::kDenyNone, Disposition::kCreateAlways));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}
