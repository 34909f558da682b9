// The parts without a real counterpart: dial-up, queues, collections, counters, tray and clients.
#include <gtest/gtest.h>

#include <memory>

#include "common/clock.h"
#include "common/testsupport/temp_root.h"
#include "notifications.h"
#include "outside/mailxfer/mailxfer.h"

namespace mailxfer {
namespace {

// Only compared against posted notes; no real window exists.
constexpr WindowHandle kWindow = 0x99;

class SimulatedTest : public ::testing::Test {
protected:
    void SetUp() override { ResetLibrary(); }
    void TearDown() override {
        ResetLibrary();
        // Removes any fake clock a test installed, so later tests use the default clock.
        common::SetClock(nullptr);
    }
    testsupport::TempRoot root_;
};

TEST_F(SimulatedTest, DialUpUnsupportedByDefault) {
    // After a reset dial-up is off: the support check is nonzero, the entry query fails with -1
    // and a zero count, and DialUp fails.
    EXPECT_NE(CheckDialUpSupport(), 0);
    std::int32_t count = 10;
    std::vector<char> slots(10 * kDialUpEntrySize);
    EXPECT_EQ(GetDialUpEntries(slots.data(), count), -1);
    EXPECT_EQ(count, 0);
    DialConnection c = 0;
    EXPECT_EQ(DialUp("Firma", "u", "p", c, kWindow, 1128), -1);
}

TEST_F(SimulatedTest, PhoneBookFillsSlotsOrAsksForMore) {
    control::SetDialUpSupported(true);
    control::SetPhoneBook({{"Firma", "Modem A"}, {"Domov", "Modem B"}, {"VPN", ""}});
    // count is in-out. With room for 2 of 3 entries, the call reports too small and sets count to
    // 3. Called again with that count, it fills each kDialUpEntrySize slot with a NUL-terminated
    // name.
    std::int32_t count = 2;
    std::vector<char> slots(3 * kDialUpEntrySize);
    EXPECT_EQ(GetDialUpEntries(slots.data(), count), kDialUpBufferTooSmall);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(GetDialUpEntries(slots.data(), count), 0);
    EXPECT_EQ(count, 3);
    EXPECT_STREQ(slots.data(), "Firma");
    EXPECT_STREQ(slots.data() + kDialUpEntrySize, "Domov");
    EXPECT_STREQ(slots.data() + 2 * kDialUpEntrySize, "VPN");
    EXPECT_EQ(GetModemDeviceName("Domov"), "Modem B");
    // An entry missing from the phone book gives an empty device name.
    EXPECT_EQ(GetModemDeviceName("Nic"), "");
}

TEST_F(SimulatedTest, DialOutcomesReachTheWindow) {
    testing::Notifications notes;
    control::SetDialUpSupported(true);
    control::SetPhoneBook({{"Firma", "Modem"}});
    DialConnection c = 0;
    // An entry not in the phone book fails at once, before anything is dialed.
    EXPECT_EQ(DialUp("Neznámé", "u", "p", c, kWindow, 1128), kDialUpEntryNotFound);

    // A known entry returns 0 and a handle, and the dial stays pending. It keeps the user and
    // password, which the test checks, and the connection cannot be found until the dial
    // completes.
    ASSERT_EQ(DialUp("Firma", "jan", "heslo", c, kWindow, 1128), 0);
    ASSERT_NE(c, 0u);
    auto pending = control::PendingDial();
    ASSERT_TRUE(pending);
    EXPECT_EQ(pending->user, "jan");
    EXPECT_EQ(pending->password, "heslo");
    DialConnection found = 0;
    EXPECT_NE(FindDialUpConnection("Firma", found), 0);  // not up while dialing

    // Completing with a nonzero code posts that code as wParam with its error text, and leaves no
    // connection behind.
    ASSERT_TRUE(control::CompleteDial(676));
    auto failure = notes.Next();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->msg, 1128u);
    EXPECT_EQ(failure->wParam, 676u);
    EXPECT_EQ(failure->text, GetDialUpErrorText(676));
    std::int32_t state = 0, error = 0;
    EXPECT_NE(GetDialUpStatus(c, state, error), 0);  // the failed dial left no connection

    ASSERT_EQ(DialUp("Firma", "jan", "heslo", c, kWindow, 1128), 0);
    // Completing with 0 posts wParam 0 and makes the connection findable by entry name under the
    // same handle, in the connected state.
    ASSERT_TRUE(control::CompleteDial(0));
    auto connected = notes.Next();
    ASSERT_TRUE(connected);
    EXPECT_EQ(connected->wParam, 0u);
    EXPECT_EQ(FindDialUpConnection("Firma", found), 0);
    EXPECT_EQ(found, c);
    EXPECT_EQ(GetDialUpStatus(c, state, error), 0);
    EXPECT_EQ(state, kDialStateConnected);
    EXPECT_EQ(error, 0);

    // A broken connection still answers status queries, with the break code as its error, until it
    // is hung up. A second hang-up finds the handle gone.
    ASSERT_TRUE(control::BreakConnection(c, 628));
    EXPECT_EQ(GetDialUpStatus(c, state, error), 0);
    EXPECT_EQ(error, 628);
    NotifyDialUpEnd();
    EXPECT_EQ(HangUpConnection(c), 0);
    EXPECT_EQ(HangUpConnection(c), kDialUpInvalidHandle);
    EXPECT_EQ(control::NotifyDialUpEndCount(), 1);

    // Automatic outcome: the dial reports at once.
    control::SetAutoDialResult(0);
    ASSERT_EQ(DialUp("Firma", "jan", "heslo", c, kWindow, 1128), 0);
    auto automatic = notes.Next();
    ASSERT_TRUE(automatic);
    EXPECT_EQ(automatic->wParam, 0u);

    auto calls = control::Calls();
    // The first recorded call is the failed dial, with its arguments in this fixed form.
    EXPECT_EQ(calls.front(), "DialUp(Neznámé,u,153,1128)");
}

TEST_F(SimulatedTest, ForcedResultsAndAdoptedConnection) {
    // A forced result applies to one call; the next check returns the default nonzero value.
    control::SetNextResult("CheckDialUpSupport", 0);
    EXPECT_EQ(CheckDialUpSupport(), 0);
    EXPECT_NE(CheckDialUpSupport(), 0);
    // A connection can be registered as already up without dialing, and is then found by name.
    DialConnection h = control::AddEstablishedConnection("Firma");
    DialConnection found = 0;
    EXPECT_EQ(FindDialUpConnection("Firma", found), 0);
    EXPECT_EQ(found, h);
}

TEST_F(SimulatedTest, QueueRunsKeepTheBusyWordWhileHeld) {
    std::atomic<std::uint16_t> busy{0};
    // Without the hold, a run finishes inside the call and leaves the busy word at 0. With the
    // hold, the word stays nonzero until FinishQueueRuns. Both runs are counted and recorded with
    // their argument.
    ProcessMailQueues(busy, -1);
    EXPECT_EQ(busy.load(), 0);
    control::HoldQueueRuns(true);
    ProcessMailQueues(busy, 0);
    EXPECT_NE(busy.load(), 0);
    control::FinishQueueRuns();
    EXPECT_EQ(busy.load(), 0);
    EXPECT_EQ(control::QueueRunCount(), 2);
    auto calls = control::Calls();
    EXPECT_EQ(calls, (std::vector<std::string>{"ProcessMailQueues(-1)", "ProcessMailQueues(0)"}));
}

TEST_F(SimulatedTest, OutQueueInfoCountsAndAges) {
    auto clock = std::make_shared<common::FakeClock>(common::EncodeDateTime({2026, 12, 12, 12, 0, 0, 0}));
    common::SetClock(clock);
    // Starting at 5 shows that an empty queue writes 0 to both waiting and age.
    std::int32_t ignored = 5, waiting = 5, age = 5;
    GetOutQueueInfo(ignored, waiting, age);
    EXPECT_EQ(waiting, 0);
    EXPECT_EQ(age, 0);
    control::AddQueuedMessage(common::EncodeDateTime({2026, 12, 12, 11, 30, 0, 0}));
    control::AddQueuedMessage(common::EncodeDateTime({2026, 12, 12, 11, 50, 0, 0}));
    // Age is that of the oldest message in seconds: queued at 11:30, checked at 12:00, gives 1800.
    GetOutQueueInfo(ignored, waiting, age);
    EXPECT_EQ(waiting, 2);
    EXPECT_EQ(age, 1800);
}

TEST_F(SimulatedTest, CollectionsAreCountedUntilFinished) {
    testsupport::TempDir office;
    testsupport::WriteFile(office / "mvyx.emi", "x");
    ASSERT_EQ(OpenMailOffice(office.path().string(), kWindow, 1, 1124), 0);
    testing::Notifications notes;
    // Held collections keep running, so they can be counted and looked up by server and user. The
    // 3 in the second call is what RunningCollections reports as keepDays.
    control::HoldCollections(true);
    EXPECT_EQ(POP3ReceiveMessagesToInQueue_Ex("00000001", "pop.seznam.cz", "jan", "x", 0, -1, -1, 0, 0, 7, 1126), 0);
    EXPECT_EQ(POP3ReceiveMessagesToInQueue_Ex("00000002", "pop.seznam.cz", "eva", "x", -1, 0, 0, 3, 0, 0, 1126), 0);
    EXPECT_EQ(GetPOP3CollectionCount(), 2);
    EXPECT_TRUE(IsPOP3AccountBusy("pop.seznam.cz", "jan"));
    EXPECT_FALSE(IsPOP3AccountBusy("pop.seznam.cz", "petr"));
    EXPECT_EQ(control::RunningCollections()[1].keepDays, 3);
    // Finishing posts kind 0 on the collection's message with the text "user@server: result", and
    // frees the account.
    ASSERT_TRUE(control::FinishCollection("pop.seznam.cz", "jan", "staženy 2 zprávy."));
    auto note = notes.Next();
    ASSERT_TRUE(note);
    EXPECT_EQ(note->window, kWindow);
    EXPECT_EQ(note->msg, 1126u);
    EXPECT_EQ(note->wParam, 0u);
    EXPECT_EQ(note->text, "jan@pop.seznam.cz: staženy 2 zprávy.");
    EXPECT_FALSE(IsPOP3AccountBusy("pop.seznam.cz", "jan"));
    EXPECT_EQ(GetPOP3CollectionCount(), 1);
    // The stop ends what still runs.
    MailTransferStop stop;
    RequestMailTransferStop(stop);
    EXPECT_EQ(GetPOP3CollectionCount(), 0);
    // Ending the remaining collection posts a note too.
    EXPECT_TRUE(notes.Next());
    // The password never shows in the call list.
    for (const auto& c : control::Calls()) EXPECT_EQ(c.find(",x,"), std::string::npos) << c;
}

TEST_F(SimulatedTest, EtrnAndAntivirus) {
    EXPECT_EQ(RequestSMTPMessages("mail.firma.cz", "firma.cz"), 0);
    control::SetNextResult("RequestSMTPMessages", 421);
    // Without a forced value the request returns 0; SetNextResult makes only the next one return
    // 421.
    EXPECT_EQ(RequestSMTPMessages("mail.firma.cz", "firma.cz"), 421);
    std::string version = "x";
    // With no antivirus set, AVGInfo returns 0 and clears the version. After SetAVG it returns
    // nonzero and fills the version in.
    EXPECT_EQ(AVGInfo(version), 0);
    EXPECT_EQ(version, "");
    control::SetAVG(true, "7.5");
    EXPECT_NE(AVGInfo(version), 0);
    EXPECT_EQ(version, "7.5");
    SetAVGValues(5, "00000001");
    EXPECT_EQ(control::AVGOptions(), 5);
    EXPECT_EQ(control::AVGNotifyUser(), "00000001");
}

TEST_F(SimulatedTest, SessionRecordsSitAtTheirOffsets) {
    // Records are fixed at 1705 bytes and read by offset: integers little-endian, strings
    // NUL-terminated.
    EXPECT_EQ(kSessionRecordSize, 1705u);
    common::TDateTime start = common::EncodeDateTime({2026, 12, 12, 8, 30, 15, 0});
    control::AddSession({"mail.seznam.cz", kOutgoing, start, "ssl_smtp", 42, 1000, 2000});
    EXPECT_EQ(GetSessionCount(), 1);
    std::array<const std::uint8_t*, kSessionSlots> list;
    // Unused slots stay null, so one session fills only slot 0.
    GetSessionList(list);
    ASSERT_NE(list[0], nullptr);
    EXPECT_EQ(list[1], nullptr);
    const std::uint8_t* r = list[0];
    EXPECT_STREQ(reinterpret_cast<const char*>(r + 24), "mail.seznam.cz");
    // kOutgoing is stored as 1 here.
    EXPECT_EQ(r[280] | (r[281] << 8), 1);
    EXPECT_STREQ(reinterpret_cast<const char*>(r + 286), "ssl_smtp");
    EXPECT_EQ(r[1626] | (r[1627] << 8), 42);
    EXPECT_EQ(r[1697] | (r[1698] << 8), 1000);
    EXPECT_EQ(r[1701] | (r[1702] << 8), 2000);
    // The 32-bit stamp decodes back to the seconds, minutes, hours, day, month and year of the
    // session start.
    std::uint32_t stamp = r[282] | (r[283] << 8) | (r[284] << 16) | (static_cast<std::uint32_t>(r[285]) << 24);
    int s, mi, h, d, mo, y;
    DecodeTimeStamp(stamp, s, mi, h, d, mo, y);
    EXPECT_EQ((std::array<int, 6>{s, mi, h, d, mo, y}), (std::array<int, 6>{15, 30, 8, 12, 12, 2026}));
}

TEST_F(SimulatedTest, CountersAndScaling) {
    // The last value has only bit 32 set, so it splits into low 0 and high 1.
    control::SetStat2({1, 2, 3, 4, 5, 6, 7, 0x100000000ull});
    LongCounter c[8];
    GetStat2(c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7]);
    EXPECT_EQ(c[0].low, 1u);
    EXPECT_EQ(c[6].low, 7u);
    EXPECT_EQ(c[7].low, 0u);
    EXPECT_EQ(c[7].high, 1u);
    struct Case {
        std::uint64_t value;
        std::uint32_t scaled;
        char unit;
    } cases[] = {{0, 0, ' '}, {999999, 999999, ' '}, {1000000, 976, 'K'}, {5ull << 30, 5120, 'M'},
                 {3ull << 40, 3072, 'G'}};
    // Below a million the value is left as it is, with a blank unit. Otherwise it is divided by
    // 1024 per unit step until it is below a million: 1000000 gives 976 K, 5 << 30 gives 5120 M,
    // and 3 << 40 gives 3072 G.
    for (const auto& k : cases) {
        char unit = '?';
        EXPECT_EQ(TwoUnsignedLongsToLong(static_cast<std::uint32_t>(k.value), static_cast<std::uint32_t>(k.value >> 32),
                                         unit),
                  k.scaled)
            << k.value;
        EXPECT_EQ(unit, k.unit) << k.value;
    }
}

TEST_F(SimulatedTest, TrayIconCanBeLost) {
    // Modify fails before any add. After LoseTrayIcons it fails again until the icon is re-added,
    // and delete removes the icon from GetTrayIcon.
    EXPECT_FALSE(TaskBarModifyIcon(kWindow, 1130, 1, "", "tip"));
    EXPECT_TRUE(TaskBarAddIcon(kWindow, 1130, 1, "MICON1", "MailVyx"));
    EXPECT_TRUE(TaskBarModifyIcon(kWindow, 1130, 1, "", "Firma: spojeno"));
    auto icon = control::GetTrayIcon(kWindow, 1);
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->icon, "MICON1");
    EXPECT_EQ(icon->tip, "Firma: spojeno");
    control::LoseTrayIcons();
    EXPECT_FALSE(TaskBarModifyIcon(kWindow, 1130, 1, "MICON2", "x"));
    EXPECT_TRUE(TaskBarAddIcon(kWindow, 1130, 1, "MICON2", "x"));
    EXPECT_TRUE(TaskBarDeleteIcon(kWindow, 1));
    EXPECT_FALSE(control::GetTrayIcon(kWindow, 1));
}

TEST_F(SimulatedTest, ClientsSharedMemory) {
    ClientsHandles h;
    ClientSlot slot;
    // Before SetLegacyhubMMF the handles are empty, so every check fails.
    EXPECT_NE(CheckKlientsMMF(h, 0, 0, slot), 0);  // nothing created yet
    // Creating the shared memory publishes the state word and office name, and writes mvyxklnt.mmf
    // under the run folder of the test root.
    ASSERT_TRUE(SetLegacyhubMMF(kWindow, 2, "Kancelář", h));
    EXPECT_EQ(control::PublishedStateWord(), 2u);
    EXPECT_EQ(control::PublishedOfficeName(), "Kancelář");
    EXPECT_TRUE(std::filesystem::exists(root_ / "run" / "mvyxklnt.mmf"));
    // Each check publishes its state word, even one that fails.
    EXPECT_NE(CheckKlientsMMF(h, 0, 6, slot), 0);  // no client: the walk ends at once
    EXPECT_EQ(control::PublishedStateWord(), 6u);

    // Only slot 3 is filled: slots 0 to 2 succeed with empty names, and slot 4 ends the walk with
    // a nonzero result.
    ASSERT_TRUE(control::SetClientSlot(3, {"Účetní", {}, true, "Potřebuji poslat poštu"}));
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(CheckKlientsMMF(h, i, 6, slot), 0);
        EXPECT_TRUE(slot.name.empty());
    }
    ASSERT_EQ(CheckKlientsMMF(h, 3, 6, slot), 0);
    EXPECT_EQ(slot.name, "Účetní");
    EXPECT_TRUE(slot.request);
    EXPECT_EQ(slot.message, "Potřebuji poslat poštu");
    EXPECT_NE(CheckKlientsMMF(h, 4, 6, slot), 0);
    // The message is handed over once and then cleared, while the request flag stays set.
    ASSERT_EQ(CheckKlientsMMF(h, 3, 6, slot), 0);
    EXPECT_EQ(slot.message, "");  // shown once
    EXPECT_TRUE(slot.request);

    // kPublishOnlySlot only publishes the state word and returns nonzero.
    EXPECT_NE(CheckKlientsMMF(h, kPublishOnlySlot, 22, slot), 0);
    EXPECT_EQ(control::PublishedStateWord(), 22u);
    // After destroy, checks fail again and the published word reads as zero.
    DestroyLegacyhubMMF(h);
    EXPECT_NE(CheckKlientsMMF(h, 0, 0, slot), 0);
    EXPECT_FALSE(control::PublishedStateWord());
}

TEST_F(SimulatedTest, AddressesAndLines) {
    std::vector<std::uint8_t> buffer(204);
    // Addresses fill the buffer as 4-byte little-endian values, and one of them must be loopback.
    // A 6-byte buffer gets at most one.
    int bytes = GetLocalInterfaces(buffer);
    ASSERT_GT(bytes, 0);
    EXPECT_EQ(bytes % 4, 0);
    bool loopback = false;
    for (int i = 0; i < bytes; i += 4)
        loopback = loopback || GetStringIPAddress(buffer[i] | (buffer[i + 1] << 8) | (buffer[i + 2] << 16) |
                                                  (static_cast<std::uint32_t>(buffer[i + 3]) << 24)) == "127.0.0.1";
    EXPECT_TRUE(loopback);
    std::vector<std::uint8_t> small(6);
    EXPECT_LE(GetLocalInterfaces(small), 4);

    EXPECT_EQ(GetIPAddressFromString("10.0.0.1"), 0x0100000Au);
    EXPECT_EQ(GetIPAddressFromString("255.255.255.255"), 0xFFFFFFFFu);
    EXPECT_EQ(GetIPAddressFromString("10.0.0"), 0u);
    EXPECT_EQ(GetStringIPAddress(0x0100000A), "10.0.0.1");

    std::vector<std::uint8_t> block = {0, 1, 0xAB, 0xFF, '<', '"'};
    // Each byte becomes two uppercase hex digits. Parsing accepts either case and refuses a
    // non-hex digit or an odd length.
    std::string line = Block2Line(block);
    EXPECT_EQ(line, "0001ABFF3C22");
    EXPECT_EQ(Line2Block(line), block);
    EXPECT_EQ(Line2Block("0001abff3c22"), block);
    EXPECT_FALSE(Line2Block("0G"));
    EXPECT_FALSE(Line2Block("123"));
}

}  // namespace
}  // namespace mailxfer

namespace mailxfer {
namespace {

// Injected notes arrive in order, and the fifth argument sets lParam for a kind 1 note that has no
// text.
TEST(InjectTest, NotificationsCanBeInjected) {
    ResetLibrary();
    testing::Notifications notes;
    ASSERT_TRUE(control::InjectNotification(5, 1124, 2, "250 OK"));
    ASSERT_TRUE(control::InjectNotification(5, 1124, 1, "", 17));
    auto log = notes.Next();
    ASSERT_TRUE(log);
    EXPECT_EQ(log->wParam, 2u);
    EXPECT_EQ(log->text, "250 OK");
    auto conn = notes.Next();
    ASSERT_TRUE(conn);
    EXPECT_EQ(conn->lParam, 17);
    ResetLibrary();
}

}  // namespace
}  // namespace mailxfer
