/*
 * Tests the message-list and bindery-scan wrappers against a scripted core. Envelope files are
 * laid out in a temporary tree, and the list calls return a chain of MessageListNode. Ids flattens
 * that chain into identifier strings, and DisposeMessageListCore gives it back and clears the
 * caller's pointer. The ScriptedBindery fixture gives server FS1 three users, two full names and
 * one object flag, and collects trace lines. Its tests walk FindFirstObject and then
 * ScanBinderyObject, check who owns each full-name heap string handed out, and check that scan
 * progress lives in the BinderySearch record alone.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "adminlib/admin_log.h"
#include "adminlib/core_binding.h"
#include "adminlib/core_lists.h"
#include "common/record.h"
#include "common/testsupport/temp_root.h"
#include "outside/wmcore/config.h"
#include "outside/wmcore/network.h"
#include "outside/wmcore/paths.h"
#include "outside/wmcore/session.h"
#include "store/heap_strings.h"

namespace {

using namespace adminlib;

// Builds a zero-filled record of the core's envelope size in which only the message number and the
// subject are set. The subject is a code page 852 short string of at most kSubjectLen characters.
// The bytes are returned in a std::string so that WriteFile stores them unchanged.
std::string Envelope(std::uint32_t number, std::string_view subject) {
    std::vector<std::uint8_t> env(wmcore::kEnvelopeSize, 0);
    common::RecordWriter w(env);
    w.U32(wmcore::envelope::kMessageNumber, number);
    w.ShortStr(wmcore::envelope::kSubject, wmcore::envelope::kSubjectLen, subject, common::CodePage::kCp852);
    return std::string(env.begin(), env.end());
}

// Follows next until null. Each messageId is a counted string: its first byte is the length and
// the characters follow, so a length byte of 8 and "00000020" give "00000020". A null chain gives
// an empty vector.
std::vector<std::string> Ids(const MessageListNode* node) {
    std::vector<std::string> out;
    for (; node; node = node->next)
        out.emplace_back(reinterpret_cast<const char*>(node->messageId + 1), node->messageId[0]);
    return out;
}

// The caller gets the core's chain as it is and gives it back whole; nothing is copied out of it.
TEST(CoreLists, MessageListIsTheCoresChain) {
    testsupport::TempRoot root;
    const auto dir = wmcore::DriveRoot('F') / "POSTA" / "0000001A";
    // The files are written out of number order (0x100, 0x20, 0x3F), yet the list is expected in
    // ascending number order, so the order comes from the numbers and not from the order of
    // writing.
    testsupport::WriteFile(dir / "00000100.ZAS", Envelope(0x100, "třetí"));
    testsupport::WriteFile(dir / "00000020.ZAS", Envelope(0x20, "první"));
    testsupport::WriteFile(dir / "0000003F.ZAS", Envelope(0x3F, "druhá"));
    // This file shares the 0000003F stem but has another extension, so it must not add a fourth
    // node.
    testsupport::WriteFile(dir / "0000003F.DOP", "letter");

    MessageListNode* list = nullptr;
    // The extension is cut to its 4 characters, the identifier to 8.
    ASSERT_EQ(GetMessageList(list, ".ZASX", "F:\\POSTA\\0000001A", 0, 0, 0, 0, 1, "0000001A-and-more"), 0);
    ASSERT_EQ(Ids(list), (std::vector<std::string>{"00000020", "0000003F", "00000100"}));
    // The second node is message 0x3F. Its envelope is read in place to check that the subject's
    // diacritics survive the code page 852 round trip.
    const common::RecordView second(std::span<const std::uint8_t>(list->next->envelope, wmcore::kEnvelopeSize));
    EXPECT_EQ(second.ShortStr(wmcore::envelope::kSubject, 60, common::CodePage::kCp852), "druhá");
    // Disposal takes the pointer by reference and sets it to null, so the repeated call below
    // finds an empty list.
    DisposeMessageListCore(list);
    EXPECT_EQ(list, nullptr);
    DisposeMessageListCore(list);  // an empty list is nothing to give back

    // A folder that does not exist gives 1 and leaves the list null, so a caller may dispose of it
    // either way.
    EXPECT_EQ(GetMessageList(list, ".ZAS", "F:\\POSTA\\NENI", 0, 0, 0, 0, 1, ""), 1);
    EXPECT_EQ(list, nullptr);
}

// What the sent-messages list of a user asks: direction 1, a whole month, the user's number.
TEST(CoreLists, ArchiveListOfTheMessagesAUserSent) {
    testsupport::TempRoot root;
    // A zeroed configuration record whose only set field, at offset 512, holds the archive root
    // that the index path below sits under. wmSetEMIPointer hands the core this buffer, so the
    // buffer must stay alive through the calls that follow.
    std::vector<std::uint8_t> record(13887 + 4, 0);
    common::RecordWriter(record).ShortStr(512, 255, "F:\\ARCHIV\\");
    wmcore::wmSetEMIPointer(record.data());
    std::string index;
    // Two entries are sent by user 0x1A (0x51 and then 0x50), one is received by 0x1A, and one is
    // sent by user 0x1B. Only user and direction decide which entries are kept.
    for (const auto& [user, direction, number] : {std::tuple{0x1Au, wmcore::kArchiveSent, 0x51u},
                                                  std::tuple{0x1Au, wmcore::kArchiveReceived, 0x52u},
                                                  std::tuple{0x1Bu, wmcore::kArchiveSent, 0x53u},
                                                  std::tuple{0x1Au, wmcore::kArchiveSent, 0x50u}}) {
        std::vector<std::uint8_t> entry(wmcore::kArchiveIndexEntrySize);
        const std::string env = Envelope(number, "x");
        wmcore::EncodeArchiveIndexEntry(entry.data(), user, direction, reinterpret_cast<const std::uint8_t*>(env.data()));
        index.append(entry.begin(), entry.end());
    }
    // The index is stored as day 30 of month 11; the whole-month query below still reads it.
    testsupport::WriteFile(wmcore::DriveRoot('F') / "ARCHIV" / "2026" / "11" / "30.IND", index);

    MessageListNode* list = nullptr;
    ASSERT_EQ(GetArchiveMessageList(2026, 11, 0, 1, 0x1A, 1, list), 0);
    // The result keeps index order, 0x51 before 0x50, unlike the folder list above, which is
    // sorted by number.
    EXPECT_EQ(Ids(list), (std::vector<std::string>{"00000051", "00000050"}));
    DisposeMessageListCore(list);
    // Naming day 30 and the other direction keeps only the single entry received by 0x1A.
    ASSERT_EQ(GetArchiveMessageList(2026, 11, 30, 0, 0x1A, 0, list), 0);
    EXPECT_EQ(Ids(list), (std::vector<std::string>{"00000052"}));
    DisposeMessageListCore(list);
    EXPECT_EQ(list, nullptr);
    wmcore::wmResetLibraryState(0);
    // Once the library state is reset, the core no longer has the configuration record, and the
    // same request fails with 58 instead of 0.
    EXPECT_EQ(GetArchiveMessageList(2026, 11, 0, 1, 0x1A, 1, list), 58);
}

class ScriptedBindery : public ::testing::Test {
protected:
    void SetUp() override {
        wmcore::ResetNetwork();
        auto& server = wmcore::Network().netWareServers["FS1"];
        // The object ids put the scan order at SVOBODOVA (0x10), ADMIN (0x20), NOVAK (0x30). ADMIN
        // has no full name.
        server.binderyUsers = {{"NOVAK", 0x30}, {"SVOBODOVA", 0x10}, {"ADMIN", 0x20}};
        server.fullNames = {{"NOVAK", "Jan Novák"}, {"SVOBODOVA", "Eva Svobodová"}};
        server.objectFlags = {{"ADMIN", 1}};
        // The sink lambda captures this, so tests can assert the exact trace lines written during
        // the test.
        SetTraceSink([this](std::string_view line) { trace_.emplace_back(line); });
    }
    void TearDown() override {
        // The sink is cleared before the network is reset so that no trace line reaches the lambda
        // after the fixture is gone.
        SetTraceSink(nullptr);
        wmcore::ResetNetwork();
    }
    std::vector<std::string> trace_;
};

// Each user found hands out its own full-name text: the scan goes on over the same record without
// freeing the texts handed out before, and the caller gives each back.
TEST_F(ScriptedBindery, ScanHandsOutAFullNameTextPerUser) {
    // Attaching is required first; without it FindFirstObject finds nothing, as the next test
    // shows.
    ASSERT_EQ(wmcore::wmAttachNetWare("FS1"), 0);
    BinderySearch search{};
    search.objectId = 0x1234;  // a start resets whatever the record held
    std::vector<std::pair<std::string, unsigned char*>> found;
    // FindFirstObject starts the scan and ScanBinderyObject continues it from the same record.
    // Each returns 0 for every object found, and the first nonzero result ends the loop.
    for (int r = FindFirstObject("*", wmcore::kBinderyUser, search); r == 0;
         r = ScanBinderyObject("*", wmcore::kBinderyUser, search))
        found.emplace_back(BinderyObjectName(search), search.fullName);
    ASSERT_EQ(found.size(), 3u);  // in object-id order
    EXPECT_EQ(found[0].first, "SVOBODOVA");
    EXPECT_EQ(store::ReadHeapString(found[0].second), "Eva Svobodová");
    EXPECT_EQ(found[1].first, "ADMIN");
    // A user without a full name gets a null pointer, not an empty heap string.
    EXPECT_EQ(found[1].second, nullptr);
    EXPECT_EQ(found[2].first, "NOVAK");
    EXPECT_EQ(store::ReadHeapString(found[2].second), "Jan Novák");
    // The end of the scan leaves the last text where it was, still the caller's.
    EXPECT_EQ(search.fullName, found[2].second);
    // Only the start writes a trace line; the scan steps and the end of the scan add none.
    EXPECT_EQ(trace_, (std::vector<std::string>{"FindFirstObject: Result: 0"}));
    for (auto& [name, text] : found) {
        BinderySearch holder{};
        holder.fullName = text;
        // Each text goes back through its own holder record, and the field is null afterwards.
        FreeBinderyFullName(holder);
        EXPECT_EQ(holder.fullName, nullptr);
    }

    // Other object types get no full name; a miss leaves the record's text alone.
    BinderySearch other{};
    unsigned char* mine = store::NewHeapStringOf("moje");
    other.fullName = mine;
    // "ADM*" matches ADMIN, but with kBinderyAnyType no full name is fetched, so the caller's own
    // text stays in the record.
    ASSERT_EQ(FindFirstObject("ADM*", wmcore::kBinderyAnyType, other), 0);
    EXPECT_EQ(other.fullName, mine);
    // ADMIN was the only match, so continuing misses with kNoSuchObject, and the text is still
    // left in place.
    EXPECT_EQ(ScanBinderyObject("ADM*", wmcore::kBinderyAnyType, other), wmcore::kNoSuchObject);
    EXPECT_EQ(other.fullName, mine);
    // The text belongs to the caller, so the caller frees it.
    FreeBinderyFullName(other);
}

TEST_F(ScriptedBindery, ObjectInfoFilterAndFullNames) {
    BinderySearch search{};
    // Before attaching, the start fails with kNoSuchObject, and the trace writes that result as
    // the number 252.
    EXPECT_EQ(FindFirstObject("*", wmcore::kBinderyUser, search), wmcore::kNoSuchObject);
    EXPECT_EQ(trace_.back(), "FindFirstObject: Result: 252");
    EXPECT_EQ(LookupUserFullName("novak"), "");  // no server attached

    ASSERT_EQ(wmcore::wmAttachNetWare("FS1"), 0);
    // The lookup ignores case: "novak" finds NOVAK's full name.
    EXPECT_EQ(LookupUserFullName("novak"), "Jan Novák");
    // A user without a full name gives "", the same answer as when no server is attached.
    EXPECT_EQ(LookupUserFullName("ADMIN"), "");
    std::uint8_t flag = 7;
    std::string text = "před";
    // A miss leaves both out-parameters as they were, so only the result code tells a caller
    // whether they were filled.
    EXPECT_EQ(GetBinderyObjectInfo("nikdo", wmcore::kBinderyUser, flag, text), wmcore::kNoSuchObject);
    EXPECT_EQ(flag, 7);
    EXPECT_EQ(text, "před");
    ASSERT_EQ(GetBinderyObjectInfo("svobodova", wmcore::kBinderyUser, flag, text), 0);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(text, "Eva Svobodová");
    ASSERT_EQ(GetBinderyObjectInfo("ADMIN", wmcore::kBinderyUser, flag, text), 0);
    // The flag is the object flag from the server, 1 for ADMIN and 0 for a user with none. The
    // text is the full name, or "" when there is none.
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(text, "");
    // "jan*" can match NOVAK only through the full name "Jan Novák". "svo" matches SVOBODOVA and
    // "nov" does not. An unknown user fails even with an empty pattern.
    EXPECT_TRUE(CheckBinderyUser("NOVAK", "jan*"));
    EXPECT_TRUE(CheckBinderyUser("SVOBODOVA", "svo"));
    EXPECT_FALSE(CheckBinderyUser("SVOBODOVA", "nov"));
    EXPECT_FALSE(CheckBinderyUser("NIKDO", ""));
}

// A scan stands in its search record alone: saving and restoring touch neither the record nor the
// library.
TEST_F(ScriptedBindery, ScanStateIsTheSearchRecordsAlone) {
    ASSERT_EQ(wmcore::wmAttachNetWare("FS1"), 0);
    BinderySearch search{};
    ASSERT_EQ(FindFirstObject("*", wmcore::kBinderyAnyType, search), 0);
    EXPECT_FALSE(BinderyScanStateSaved());
    // Saving reports success, yet BinderyScanStateSaved stays false afterwards.
    EXPECT_TRUE(SaveBinderyScanState());
    EXPECT_FALSE(BinderyScanStateSaved());
    ASSERT_EQ(ScanBinderyObject("*", wmcore::kBinderyAnyType, search), 0);
    const std::string second = BinderyObjectName(search);
    RestoreBinderyScanState();
    // Restoring does not rewind the record; it still names the object reached by the last scan.
    EXPECT_EQ(BinderyObjectName(search), second);
    ASSERT_EQ(ScanBinderyObject("*", wmcore::kBinderyAnyType, search), 0);
    // The next scan moves on from the record's position to a further object.
    EXPECT_NE(BinderyObjectName(search), second);
}

}  // namespace
