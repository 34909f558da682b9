/*
 * Tests how return receipts are read. wmGetNotificationInfo looks in the user's mailbox for
 * <id>.POT, where id is the envelope's message number as eight hex digits, or its date when the
 * number is 0. It builds a linked list of addressees from the envelope and from the NUL-separated
 * recipient lines behind it. SetUp creates the office, opens it for user 0x1A2B and points the
 * core's user directory at that user's mailbox. Take copies each node and frees the list.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/record.h"
#include "common/testsupport/temp_root.h"
#include "outside/wmcore/envelope.h"
#include "outside/wmcore/receipts.h"
#include "outside/wmcore/session.h"
#include "store/testsupport/office_fixture.h"

namespace fs = std::filesystem;
namespace env = wmcore::envelope;
using namespace std::string_literals;

namespace {

using Envelope = std::array<std::uint8_t, wmcore::kEnvelopeSize>;

// A plain copy of one list node. The defaulted == lets whole expected vectors be compared.
struct Addressee {
    std::string name;
    std::int32_t state;
    char kind;
    bool operator==(const Addressee&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Addressee& a) {
    // A zero kind is printed as '0' so failure messages stay readable.
    return os << a.name << "/" << a.state << "/" << (a.kind ? a.kind : '0');
}

Envelope MakeEnvelope(std::uint32_t number, std::uint32_t date, const std::string& addressee, char kind,
                      std::uint32_t confirmed) {
    Envelope e{};
    common::RecordWriter w(e);
    w.U32(env::kMessageNumber, number);
    w.U32(env::kDate, date);
    // The name is written raw, without code-page conversion, so multibyte text reaches the file as
    // given.
    w.ShortStr(env::kAddressee, wmcore::participant::kNameLen, addressee, common::CodePage::kRaw);
    w.U8(env::kAddresseeKind, static_cast<std::uint8_t>(kind));
    w.U32(env::kConfirmDate, confirmed);
    return e;
}

class Receipts : public ::testing::Test {
protected:
    void SetUp() override {
        storetest::OfficeFixture::Reset();
        ASSERT_EQ(storetest::OfficeFixture::Create(base_), 0);
        ASSERT_EQ(storetest::OfficeFixture::Open(base_, 0x1A2B, "NOVAK"), 0);
        fs::create_directories(mailbox_);
        wmcore::wmSetUserDir(mailbox_.string() + "/");
    }
    void TearDown() override { storetest::OfficeFixture::Reset(); }

    void WriteReceipt(const std::string& id, const Envelope& e, const std::string& lines) {
        // A receipt file is the envelope's bytes followed by its recipient lines.
        testsupport::WriteFile(mailbox_ / (id + ".POT"), std::string(e.begin(), e.end()) + lines);
    }
    static std::vector<Addressee> Take(wmcore::TAddresseeNode* list) {
        std::vector<Addressee> out;
        // The list must not be used after Take, which frees it.
        for (auto* n = list; n; n = n->next) out.push_back({n->name, n->state, static_cast<char>(n->kind)});
        wmcore::wmFreeAddresseeList(list);
        return out;
    }

    testsupport::TempRoot root_;
    fs::path base_ = root_ / "OFFICE";
    fs::path mailbox_ = base_ / "POSTA" / "00001A2B";
};

TEST_F(Receipts, AddresseesAndTheirStates) {
    struct Case {
        const char* what;
        Envelope envelope;
        std::string lines;
        std::vector<Addressee> expected;
    };
    const Case cases[] = {
        {"local, not yet confirmed", MakeEnvelope(0x10, 0, "PETR", 'L', 0), "", {{"PETR", 0, 'L'}}},
        {"local, confirmed", MakeEnvelope(0x11, 0, "PETR", 'V', 0x5A8C5000), "", {{"PETR", 1, 'V'}}},
        {"Internet address in the name field", MakeEnvelope(0x12, 0, "eva.mala@example.cz", 'J', 0), "",
         {{"eva.mala@example.cz", 0, 'J'}}},
        {"recipient lines in order",
         MakeEnvelope(0x13, 0, "a@x.cz", 'J', 0),
         "R a@x.cz\0D Bedřich <b@y.cz>\0P c@z.cz\0N d@w.cz\0"s,
         {{"a@x.cz", 0, 'I'}, {"Bedřich <b@y.cz>", 1, 'I'}, {"c@z.cz", 2, 'I'}, {"d@w.cz", 3, 'I'}}},
        {"empty lines skipped, last line cut short",
         MakeEnvelope(0x14, 0, "a@x.cz", 'I', 0),
         "\0\0R a@x.cz\0Db@y.cz"s,
         {{"a@x.cz", 0, 'I'}, {"b@y.cz", 1, 'I'}}},
        {"identifier from the date", MakeEnvelope(0, 0x5A8C5001, "EVA", 'L', 0), "", {{"EVA", 0, 'L'}}},
    };
    for (const auto& c : cases) {
        const common::RecordView v(c.envelope);
        // This picks the id the same way the core looks up the file.
        const std::uint32_t n = v.U32(env::kMessageNumber) ? v.U32(env::kMessageNumber) : v.U32(env::kDate);
        char id[16];
        std::snprintf(id, sizeof id, "%08X", n);
        WriteReceipt(id, c.envelope, c.lines);
        // Preset to a non-null value, so a correct result can only come from what the call writes.
        wmcore::TAddresseeNode* list = reinterpret_cast<wmcore::TAddresseeNode*>(1);
        ASSERT_EQ(wmcore::wmGetNotificationInfo(&list, c.envelope.data()), 0) << c.what;
        // Without lines, the envelope's addressee is given with state 0, or 1 once a confirm date
        // is set. The letters R, D, P and N give states 0 to 3 with kind 'I'. Empty lines are
        // skipped, and a last line without NUL still counts.
        EXPECT_EQ(Take(list), c.expected) << c.what;
    }
}

TEST_F(Receipts, MissingShortOrNoArguments) {
    const Envelope e = MakeEnvelope(0x20, 0, "PETR", 'L', 0);
    wmcore::TAddresseeNode* list = reinterpret_cast<wmcore::TAddresseeNode*>(1);
    // With no receipt file, the call returns 35 and the list is cleared.
    EXPECT_EQ(wmcore::wmGetNotificationInfo(&list, e.data()), 35);
    EXPECT_EQ(list, nullptr);
    testsupport::WriteFile(mailbox_ / "00000020.POT", std::string(100, 'x'));
    // A 100-byte file is too short for a receipt, so the call returns 21.
    EXPECT_EQ(wmcore::wmGetNotificationInfo(&list, e.data()), 21);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(wmcore::wmGetNotificationInfo(&list, nullptr), 21);
    EXPECT_EQ(wmcore::wmGetNotificationInfo(nullptr, e.data()), 21);
    // Another user's mailbox is not looked at.
    wmcore::wmSetUserDir("");
    WriteReceipt("00000020", e, "");
    // With no user directory the mailbox is not searched, so the existing file gives 35.
    EXPECT_EQ(wmcore::wmGetNotificationInfo(&list, e.data()), 35);
}

TEST_F(Receipts, OverlongTextsAreCut) {
    // A damaged name length does not reach into the kind letter and the fields behind it.
    Envelope damaged = MakeEnvelope(0x31, 0, std::string(30, 'n'), 'L', 0);
    // The name's length byte claims 70 characters.
    damaged[env::kAddressee] = 70;
    WriteReceipt("00000031", damaged, "");
    wmcore::TAddresseeNode* one = nullptr;
    ASSERT_EQ(wmcore::wmGetNotificationInfo(&one, damaged.data()), 0);
    // The name is cut at the field's end, leaving the 30 written characters, and the kind letter
    // 'L' stays intact.
    EXPECT_EQ(Take(one), (std::vector<Addressee>{{std::string(30, 'n'), 0, 'L'}}));

    const Envelope e = MakeEnvelope(0x30, 0, "", 'I', 0);
    WriteReceipt("00000030", e, "D " + std::string(400, 'a') + "\0"s);
    wmcore::TAddresseeNode* list = nullptr;
    ASSERT_EQ(wmcore::wmGetNotificationInfo(&list, e.data()), 0);
    const auto got = Take(list);
    ASSERT_EQ(got.size(), 1u);
    // A 400-character recipient line is cut to kReceiptLineTextMax characters, and its D letter
    // still gives state 1.
    EXPECT_EQ(got[0].name, std::string(wmcore::kReceiptLineTextMax, 'a'));
    EXPECT_EQ(got[0].state, 1);
}

}  // namespace
