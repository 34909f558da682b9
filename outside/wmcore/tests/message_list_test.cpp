/*
 * Tests building linked lists of message envelopes, from a mailbox directory and from the day
 * index files of an archive. Envelope builds a zeroed envelope carrying a number, a date and a
 * subject. Walk reads back each node's length-prefixed id and its subject. Every list returned by
 * wmGetMessageList or wmGetArchiveMessageList is released with wmFreeMessageList, which also sets
 * the caller's pointer to null. The archive tests point the core at a record that names the
 * archive directory, and reset the library state afterwards.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/record.h"
#include "common/testsupport/temp_root.h"
#include "outside/wmcore/config.h"
#include "outside/wmcore/message_list.h"
#include "outside/wmcore/paths.h"
#include "outside/wmcore/session.h"

namespace {

using namespace wmcore;

std::vector<std::uint8_t> Envelope(std::uint32_t number, std::uint32_t date, std::string_view subject) {
    std::vector<std::uint8_t> env(kEnvelopeSize, 0);
    common::RecordWriter w(env);
    w.U32(envelope::kMessageNumber, number);
    w.U32(envelope::kDate, date);
    // Subjects are stored in code page 852, and Walk decodes them the same way, so the Czech
    // letters round-trip.
    w.ShortStr(envelope::kSubject, envelope::kSubjectLen, subject, common::CodePage::kCp852);
    return env;
}

std::string Bytes(const std::vector<std::uint8_t>& v) { return std::string(v.begin(), v.end()); }

struct Listed {
    std::string id, subject;
    bool operator==(const Listed&) const = default;
};

std::vector<Listed> Walk(const TMessageListNode* node) {
    std::vector<Listed> out;
    for (; node; node = node->next) {
        const common::RecordView env(std::span<const std::uint8_t>(node->envelope, kEnvelopeSize));
        // messageId is a short string: byte 0 holds the length and the text follows.
        out.push_back({std::string(reinterpret_cast<const char*>(node->messageId + 1), node->messageId[0]),
                       env.ShortStr(envelope::kSubject, envelope::kSubjectLen, common::CodePage::kCp852)});
    }
    return out;
}

TEST(MessageList, NodeKeepsTheRecordsOffsets) {
    // The node's id and envelope must sit where the record constants say, with next at byte 440.
    // An archive index entry is 435 bytes.
    EXPECT_EQ(offsetof(TMessageListNode, messageId), kMessageNodeIdOffset);
    EXPECT_EQ(offsetof(TMessageListNode, envelope), kMessageNodeEnvelopeOffset);
    EXPECT_EQ(offsetof(TMessageListNode, next), 440u);
    EXPECT_EQ(kArchiveIndexEntrySize, 435u);
}

// Only "<8 hex digits><extension>" files that hold a whole envelope are listed, in number order.
TEST(MessageList, DirectoryListedInNumberOrder) {
    testsupport::TempRoot root;
    const auto dir = DriveRoot('C') / "POSTA" / "00000007";
    // Data after the envelope does not stop the file from being listed.
    testsupport::WriteFile(dir / "0000000A.ZAS", Bytes(Envelope(10, 0, "desátá")) + "letter data");
    testsupport::WriteFile(dir / "00000002.zas", Bytes(Envelope(2, 0, "druhá")));
    testsupport::WriteFile(dir / "000000FF.ZAS", Bytes(Envelope(255, 0, "poslední")));
    testsupport::WriteFile(dir / "00000003.ZAS", std::string(kEnvelopeSize - 1, '\0'));  // torn
    testsupport::WriteFile(dir / "00000004.POT", Bytes(Envelope(4, 0, "doručenka")));
    // A name that is not eight hex digits is skipped even with a valid envelope, as is the
    // seven-digit name below.
    testsupport::WriteFile(dir / "ZPRAVA01.ZAS", Bytes(Envelope(9, 0, "cizí")));
    testsupport::WriteFile(dir / "0000001.ZAS", Bytes(Envelope(1, 0, "krátké jméno")));

    TMessageListNode* list = reinterpret_cast<TMessageListNode*>(0x1);  // overwritten, not freed
    ASSERT_EQ(wmGetMessageList(&list, ".ZAS", "C:\\POSTA\\00000007", 0, 0, 0, 0, 1, ""), 0);
    // The order is by number, not by name: 0A comes after 02 and before FF. The lower-case
    // extension still matches.
    EXPECT_EQ(Walk(list), (std::vector<Listed>{{"00000002", "druhá"}, {"0000000A", "desátá"}, {"000000FF", "poslední"}}));
    wmFreeMessageList(&list);
    EXPECT_EQ(list, nullptr);

    // A trailing backslash on the directory is accepted, and only files with the requested
    // extension are listed.
    ASSERT_EQ(wmGetMessageList(&list, ".POT", "C:\\POSTA\\00000007\\", 0, 0, 0, 0, 1, "00000007"), 0);
    EXPECT_EQ(Walk(list), (std::vector<Listed>{{"00000004", "doručenka"}}));
    wmFreeMessageList(&list);
}

TEST(MessageList, EmptyAndMissingDirectories) {
    testsupport::TempRoot root;
    std::filesystem::create_directories(DriveRoot('C') / "PRAZDNY");
    TMessageListNode* list = nullptr;
    // An empty directory gives success with an empty list. A missing directory or an empty path
    // gives 1.
    EXPECT_EQ(wmGetMessageList(&list, ".ZAS", "C:\\PRAZDNY\\", 0, 0, 0, 0, 1, ""), 0);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(wmGetMessageList(&list, ".ZAS", "C:\\NENI\\", 0, 0, 0, 0, 1, ""), 1);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(wmGetMessageList(&list, ".ZAS", "", 0, 0, 0, 0, 1, ""), 1);
}

class ArchiveList : public ::testing::Test {
protected:
    void SetUp() override {
        // Before each test, the record read through the EMI pointer gets the archive directory as
        // a short string at byte 512.
        common::RecordWriter(record_).ShortStr(512, 255, "C:\\ARCHIV");
        wmSetEMIPointer(record_.data());
    }
    // The reset clears the EMI pointer, so later tests do not reach this fixture's record after it
    // is gone.
    void TearDown() override { wmResetLibraryState(0); }
    // Day writes one day's index file, ARCHIV/<year>/<two-digit month>/<day>.IND. The file is a
    // run of fixed-size entries, each holding a user, a direction and an envelope.
    void Day(int year, int month, int day, const std::vector<std::tuple<std::uint32_t, std::uint8_t, std::vector<std::uint8_t>>>& entries) {
        std::string bytes;
        for (const auto& [user, direction, env] : entries) {
            std::vector<std::uint8_t> entry(kArchiveIndexEntrySize);
            EncodeArchiveIndexEntry(entry.data(), user, direction, env.data());
            bytes += Bytes(entry);
        }
        char dir[32];
        std::snprintf(dir, sizeof dir, "%d/%02d", year, month);
        testsupport::WriteFile(DriveRoot('C') / "ARCHIV" / dir / (std::to_string(day) + ".IND"), bytes);
    }
    testsupport::TempRoot root_;
    std::vector<std::uint8_t> record_ = std::vector<std::uint8_t>(13887 + 4, 0);
};

TEST_F(ArchiveList, MonthAndDayOfOneUserAndDirection) {
    Day(2026, 3, 2, {{7, kArchiveSent, Envelope(0x21, 0, "odeslaná 2.")},
                     {8, kArchiveSent, Envelope(0x22, 0, "jiný uživatel")},
                     {7, kArchiveReceived, Envelope(0x23, 0, "přijatá")}});
    Day(2026, 3, 15, {{7, kArchiveSent, Envelope(0, 0x5A6B7C8D, "bez čísla")},
                      {7, kArchiveSent, Envelope(0x11, 0, "odeslaná 15.")}});
    Day(2026, 4, 1, {{7, kArchiveSent, Envelope(0x31, 0, "duben")}});
    // A torn last entry of an archiving cut short.
    {
        auto path = DriveRoot('C') / "ARCHIV" / "2026" / "03" / "15.IND";
        // 100 bytes are less than one 435-byte entry, so the listing ignores this tail.
        testsupport::WriteFile(path, testsupport::ReadFile(path) + std::string(100, '\x07'));
    }

    TMessageListNode* list = nullptr;
    // Only user 7's entries in the requested direction are listed, day by day and in file order
    // within a day. April's file is not read.
    ASSERT_EQ(wmGetArchiveMessageList(2026, 3, kArchiveSent, 7, 0, &list, 1), 0);
    // An entry whose envelope number is 0 shows its date as the id instead.
    EXPECT_EQ(Walk(list), (std::vector<Listed>{{"00000021", "odeslaná 2."}, {"5A6B7C8D", "bez čísla"}, {"00000011", "odeslaná 15."}}));
    wmFreeMessageList(&list);

    ASSERT_EQ(wmGetArchiveMessageList(2026, 3, kArchiveReceived, 7, 2, &list, 0), 0);
    EXPECT_EQ(Walk(list), (std::vector<Listed>{{"00000023", "přijatá"}}));
    wmFreeMessageList(&list);

    ASSERT_EQ(wmGetArchiveMessageList(2026, 3, kArchiveSent, 7, 3, &list, 0), 0);
    EXPECT_EQ(list, nullptr);
    // A month with no directory gives success and an empty list.
    ASSERT_EQ(wmGetArchiveMessageList(2025, 12, kArchiveSent, 7, 0, &list, 1), 0);
    EXPECT_EQ(list, nullptr);
}

TEST_F(ArchiveList, NoArchiveDirectory) {
    TMessageListNode* list = nullptr;
    // Both without the archive directory on disk and with no record at all, the call fails with
    // the same code and leaves the list empty.
    EXPECT_EQ(wmGetArchiveMessageList(2026, 3, kArchiveSent, 7, 0, &list, 1), 58);
    wmSetEMIPointer(nullptr);
    EXPECT_EQ(wmGetArchiveMessageList(2026, 3, kArchiveSent, 7, 0, &list, 1), 58);
    EXPECT_EQ(list, nullptr);
}

}  // namespace
