/*
 * Tests the core's file layer. Files are opened with a record size, read and written in whole
 * records, and optionally coded, with the coding fixed for each file when it is opened. WriteWith
 * sets coding side A and writes the sample text in one-byte records. ReadWith sets side B and
 * reads the text back, so a round trip shows that the two sides agree for the same mode, key and
 * number. Further tests cover memory allocation, the date and time, and mapping stored drive paths
 * to host paths.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/testsupport/temp_root.h"
#include "outside/wmcore/core_time.h"
#include "outside/wmcore/file_coding.h"
#include "outside/wmcore/file_layer.h"
#include "outside/wmcore/memory.h"
#include "outside/wmcore/paths.h"
#include "outside/wmcore/win_errors.h"

#include "common/clock.h"

namespace {

using namespace wmcore;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

const std::string kText = "Příliš žluťoučký kůň úpěl ďábelské ódy; 0123456789 and some more bytes.";

std::string WriteWith(const std::string& path, std::uint8_t mode, const std::string& key, std::uint32_t number) {
    wmSetFileCodingKeyA(key, number);
    wmSetFileCodingA(mode);
    WmFile f(path);
    // The file is created or emptied with a record size of 1, so the counts below are bytes.
    wmRewrite(f, 1);
    EXPECT_EQ(wmIOResult(), 0);
    std::uint16_t done = 0;
    // Counts are 16-bit, so the text has to stay under 65536 bytes.
    wmBlockWrite(f, kText.data(), static_cast<std::uint16_t>(kText.size()), &done);
    EXPECT_EQ(done, kText.size());
    wmClose(f);
    return ReadFile(path);
}

std::string ReadWith(const std::string& path, std::uint8_t mode, const std::string& key, std::uint32_t number) {
    wmSetFileCodingKeyB(key, number);
    wmSetFileCodingB(mode);
    WmFile f(path);
    // With 0 as the last argument the file refuses writes, as ResultsOfTheLayer shows.
    wmReset(f, 1, 0);
    EXPECT_EQ(wmIOResult(), 0);
    // wmFileSize counts records; with a record size of 1 that is the byte length.
    std::string out(static_cast<std::size_t>(wmFileSize(f)), '\0');
    std::uint16_t done = 0;
    wmBlockRead(f, out.data(), static_cast<std::uint16_t>(out.size()), &done);
    wmClose(f);
    return out;
}

class FileLayerTest : public ::testing::Test {
protected:
    // Coding modes and keys are process-wide, so each test turns them off again for the next.
    void TearDown() override { ResetFileCoding(); }
    TempDir dir;
};

TEST_F(FileLayerTest, CodedModesRoundTripPerModeAndKey) {
    const std::string path = (dir / "MSG.DOP").string();
    // Modes 0 and 255 store the text unchanged and modes 1 to 3 change it. Every mode reads the
    // text back, even with an empty key or a zero number.
    for (std::uint8_t mode : {0, 1, 2, 3, 255}) {
        for (const std::string key : {"", "klic", "Kódovací řetězec"}) {
            for (std::uint32_t number : {0u, 0x00001A2Bu}) {
                const std::string stored = WriteWith(path, mode, key, number);
                EXPECT_EQ(ReadWith(path, mode, key, number), kText) << int(mode) << key << number;
                if (mode == 0 || mode == 255) {
                    EXPECT_EQ(stored, kText);
                } else {
                    EXPECT_NE(stored, kText);
                }
            }
        }
    }
}

TEST_F(FileLayerTest, DifferentKeysNumbersAndModesGiveDifferentBytes) {
    const std::string path = (dir / "X.ZAS").string();
    const std::string a = WriteWith(path, 2, "alpha", 1);
    EXPECT_NE(WriteWith(path, 2, "beta", 1), a);
    EXPECT_NE(WriteWith(path, 2, "alpha", 2), a);
    EXPECT_NE(WriteWith(path, 1, "alpha", 1), a);
    // The same mode, key and number give the same bytes again, so the coding has no random part.
    EXPECT_EQ(WriteWith(path, 2, "alpha", 1), a);
    // The wrong key does not give the text back.
    EXPECT_NE(ReadWith(path, 2, "beta", 1), kText);
}

TEST_F(FileLayerTest, CodingFollowsPositionsSoRecordsCanBeRewritten) {
    const std::string path = (dir / "REC.DAT").string();
    // The text is written in one-byte records. Reopening the file with four-byte records puts
    // record 3 at bytes 12 to 15.
    WriteWith(path, 2, "k", 7);
    // Rewrite record 3 (size 4) in place, then read the whole file back.
    WmFile f(path);
    wmReset(f, 4, 1);
    ASSERT_EQ(wmIOResult(), 0);
    wmSeek(f, 3);
    std::uint16_t done = 0;
    // One four-byte record is written at byte 12. The whole file then reads back under the same
    // key, which shows that each byte's coding follows its position in the file and not the order
    // of the writes.
    wmBlockWrite(f, "ZZZZ", 1, &done);
    // The position counts records: after record 3 is written it is 4.
    EXPECT_EQ(wmFilePos(f), 4);
    wmClose(f);
    std::string expect = kText;
    expect.replace(12, 4, "ZZZZ");
    EXPECT_EQ(ReadWith(path, 2, "k", 7), expect);
}

TEST_F(FileLayerTest, SettersAnswerThePreviousModeAndFilesKeepTheirOpenTimeCoding) {
    EXPECT_EQ(wmGetFileCodingA(), kCodingOff);
    // Each setter returns the mode that was in force before the call.
    EXPECT_EQ(wmSetFileCodingA(2), kCodingOff);
    EXPECT_EQ(wmSetFileCodingA(1), 2);
    EXPECT_EQ(wmGetFileCodingA(), 1);
    EXPECT_EQ(wmGetDefaultFileCodingB(), kCodingOff);

    const std::string path = (dir / "OPEN.TXT").string();
    wmSetFileCodingA(kCodingOff);
    WmFile f(path);
    wmRewrite(f, 1);
    wmSetFileCodingA(2);  // switched while the file is open: the file stays plain
    EXPECT_EQ(wmWriteString(f, "plain"), 0);
    wmClose(f);
    EXPECT_EQ(ReadFile(path), "plain");
}

TEST_F(FileLayerTest, ResultsOfTheLayer) {
    WmFile f((dir / "NONE.DAT").string());
    wmReset(f, 1, 0);
    // A missing file leaves the handle closed. The read after it gets nothing, reports the file as
    // not open, and wmEof is true.
    EXPECT_EQ(wmIOResult(), kErrorFileNotFound);
    std::uint16_t done = 7;
    char buf[4];
    wmBlockRead(f, buf, 1, &done);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(wmIOResult(), kErrorFileNotOpen);
    EXPECT_TRUE(wmEof(f));

    WriteFile(dir / "R.DAT", "abcdefg");
    WmFile r((dir / "r.dat").string());  // found without regard to case
    wmReset(r, 2, 0);
    ASSERT_EQ(wmIOResult(), 0);
    // Seven bytes in two-byte records make three whole records; the last byte is not counted.
    EXPECT_EQ(wmFileSize(r), 3);
    wmBlockRead(r, buf, 2, &done);
    EXPECT_EQ(done, 2);
    EXPECT_FALSE(wmEof(r));
    wmBlockRead(r, buf, 2, &done);  // three bytes are left: one whole record
    EXPECT_EQ(done, 1);
    wmBlockRead(r, buf, 1, &done);  // one byte is left: no whole record
    EXPECT_EQ(done, 0);
    // A short read at the end is not an error: the result stays 0, and done tells how many records
    // came.
    EXPECT_EQ(wmIOResult(), 0);
    wmBlockWrite(r, "xx", 1, &done);
    // The file was opened with 0 as its last argument, so the write is refused.
    EXPECT_EQ(wmIOResult(), kErrorAccessDenied);
    wmClose(r);

    WmFile t((dir / "R.DAT").string());
    wmReset(t, 1, 1);
    wmSeek(t, 3);
    // wmTruncate cuts the file at the current position, here record 3 of one-byte records, which
    // leaves "abc".
    wmTruncate(t);
    wmClose(t);
    EXPECT_EQ(ReadFile(dir / "R.DAT"), "abc");
}

TEST(WmCore, MemoryAndTime) {
    void* p = nullptr;
    // 2821 bytes are requested, and the last byte of the block reads as zero.
    wmGetMem(&p, 2821);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(static_cast<unsigned char*>(p)[2820], 0);
    wmFreeMem(p);
    // A request for zero bytes gives a null pointer rather than a block.
    wmGetMem(&p, 0);
    EXPECT_EQ(p, nullptr);
    common::SetClock(std::make_shared<common::FakeClock>(common::EncodeDateTime({2026, 12, 12, 4, 30, 15})));
    WmDateTime t;
    wmGetDateTime(t);
    common::SetClock(nullptr);
    // The year comes back as 26 for 2026.
    EXPECT_EQ(t.year, 26);
    EXPECT_EQ(t.month, 12);
    EXPECT_EQ(t.second, 15);
}

TEST(WmCore, StorePathsOnThisComputer) {
    testsupport::TempRoot root;
    // Drive letters map to lower-case directories under the root's drives folder, while file names
    // keep their case.
    EXPECT_EQ(HostPath("C:\\ZERORUR.ERR"), root / "drives" / "c" / "ZERORUR.ERR");
    // The .. components cannot climb above the drive's root.
    EXPECT_EQ(HostPath("c:\\..\\..\\etc\\passwd"), root / "drives" / "c" / "etc" / "passwd");
    EXPECT_EQ(HostPath("\\\\SRV\\VOL\\DIR"), std::filesystem::path());  // an unknown share
    WriteFile(root / "drives" / "f" / "POSTA" / "MVYX.EMI", "x");
    // Existing directories and files are matched without regard to case, and the result uses the
    // names found on disk. Parts that do not exist yet keep the case they were given.
    EXPECT_EQ(HostPath("F:\\posta\\mvyx.emi"), root / "drives" / "f" / "POSTA" / "MVYX.EMI");
    EXPECT_EQ(HostPath("F:\\posta\\new\\File.Txt"), root / "drives" / "f" / "POSTA" / "new" / "File.Txt");
    // A host path that is not in drive form passes through unchanged.
    EXPECT_EQ(HostPath("/tmp/x"), std::filesystem::path("/tmp/x"));
}

}  // namespace
