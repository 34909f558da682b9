/*
 * Checks the receipt confirmations of a sent message through the loaded store library. A LAN
 * office with user NOVAK is built on disk, and a file 5A000001.POT in his mailbox holds an
 * envelope followed by two NUL-terminated receipt lines. GetNotificationInfo builds a linked list
 * of addressees with their receipt state, and FreeAddresseeList1 releases it. The same exports are
 * also reached by ordinal. The trace file is checked only when this test loaded the library first,
 * since the trace is switched on at load.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

#include "common/record.h"
#include "common/testsupport/temp_root.h"
#include "outside/wmcore/envelope.h"
#include "outside/wmcore/paths.h"
#include "outside/wmcore/receipts.h"
#include "outside/wmcore/user_lists.h"
#include "outside/wmcore/user_password.h"
#include "store/testsupport/office_fixture.h"
#include "store/tests/storeapi_loader.h"

namespace fs = std::filesystem;
namespace env = wmcore::envelope;
using storetest::StoreApi;
using namespace std::string_literals;

namespace {

using InitFn = std::int32_t (*)(const unsigned char*, const unsigned char*, const unsigned char*);
using DoneFn = void (*)();
using NotificationFn = std::int32_t (*)(wmcore::TAddresseeNode**, const std::uint8_t*);
using FreeAddresseesFn = void (*)(wmcore::TAddresseeNode*);
using ByOrdinalFn = void* (*)(std::uint32_t);

// Builds a length-prefixed string as the exports take it: "NOVAK" becomes the byte 5 followed by
// the five letters.
std::basic_string<unsigned char> Short(std::string_view bytes) {
    std::basic_string<unsigned char> out(1, static_cast<unsigned char>(bytes.size()));
    out.append(bytes.begin(), bytes.end());
    return out;
}

// The receipts of a user's sent messages, asked for through the loaded library in a session of its own.
TEST(StoreApiReceipts, ConfirmationsOfAReceiptAndTheirRelease) {
    testsupport::TempRoot root;
    const fs::path base = root.path() / "OFFICE";
    const fs::path mailbox = base / "POSTA" / "00001A2B";
    storetest::OfficeFixture::Reset();
    ASSERT_EQ(storetest::OfficeFixture::Create(base), 0);
    ASSERT_TRUE(wmcore::WriteAccountList(base.string(), {{"NOVAK", "00001A2B", "Jan Novák"}}));
    fs::create_directories(mailbox);
    ASSERT_TRUE(wmcore::WriteUserPassword("TAJNE", mailbox.string(), "00001A2B"));
    storetest::OfficeFixture::Reset();
    const fs::path trace = wmcore::HostPath("C:\\ZERORUR.ERR");
    fs::create_directories(trace.parent_path());
    testsupport::WriteFile(trace, "");
    // Whether the library is already loaded is asked before StoreApi loads it, since only a fresh
    // load reads the trace file.
    const bool freshLoad = !StoreApi::AlreadyLoaded();

    std::array<std::uint8_t, wmcore::kEnvelopeSize> receipt{};
    common::RecordWriter w(receipt);
    // Message number 0x5A000001 matches the file name 5A000001.POT written below.
    w.U32(env::kMessageNumber, 0x5A000001);
    w.ShortStr(env::kAddressee, 30, "a@x.cz", common::CodePage::kRaw);
    w.U8(env::kAddresseeKind, 'J');
    testsupport::WriteFile(mailbox / "5A000001.POT",
                           std::string(receipt.begin(), receipt.end()) + "R a@x.cz\0P b@y.cz\0"s);
    {
        StoreApi api;
        auto init = api.Get<InitFn>("InitMailVyx");
        auto done = api.Get<DoneFn>("DoneMailVyx");
        auto notification = api.Get<NotificationFn>("GetNotificationInfo");
        auto release = api.Get<FreeAddresseesFn>("FreeAddresseeList1");
        auto byOrdinal = api.Get<ByOrdinalFn>("StoreApiProcByOrdinal");
        ASSERT_TRUE(init && done && notification && release && byOrdinal);
        // Ordinals 301 and 302 give the same addresses as the named exports.
        EXPECT_EQ(byOrdinal(301), reinterpret_cast<void*>(notification));
        EXPECT_EQ(byOrdinal(302), reinterpret_cast<void*>(release));

        ASSERT_EQ(init(Short(base.string()).c_str(), Short("NOVAK").c_str(), Short("TAJNE").c_str()), 0);
        wmcore::TAddresseeNode* list = nullptr;
        ASSERT_EQ(notification(&list, receipt.data()), 0);
        ASSERT_NE(list, nullptr);
        EXPECT_STREQ(list->name, "a@x.cz");
        // Nodes follow the file's order: the R line gives kReceiptWaiting, the P line gives
        // kReceiptRead, and then the list ends.
        EXPECT_EQ(list->state, wmcore::kReceiptWaiting);
        ASSERT_NE(list->next, nullptr);
        EXPECT_STREQ(list->next->name, "b@y.cz");
        EXPECT_EQ(list->next->state, wmcore::kReceiptRead);
        EXPECT_EQ(list->next->next, nullptr);
        release(list);
        // Releasing a null list is accepted.
        release(nullptr);

        // A receipt that is not there: the caller falls back to the envelope's own date.
        common::RecordWriter(receipt).U32(env::kMessageNumber, 0x5A000002);
        list = nullptr;
        // With message number 0x5A000002 there is no file, so the result is 35 and the list stays
        // null.
        EXPECT_EQ(notification(&list, receipt.data()), 35);
        EXPECT_EQ(list, nullptr);
        done();
    }
    if (!freshLoad) return;  // the trace was switched at an earlier load
    const std::string log = testsupport::ReadFile(trace);
    for (const char* line : {"*GetNotificationInfo start", "*GetNotificationInfo end 0", "*GetNotificationInfo end 35",
                             "*FreeAddresseeList1 in", "*FreeAddresseeList1 out"})
        EXPECT_NE(log.find(line), std::string::npos) << line;
}

}  // namespace
