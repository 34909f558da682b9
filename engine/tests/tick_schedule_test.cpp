// The tick's timed work: time restrictions, the day change, queue runs, POP3 collections, ETRN, the
// automatic dial reasons, client programs through the shared memory, and the tray icon.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "common/data_root.h"
#include "engine/pop3_collection.h"
#include "engine/status_text.h"
#include "outside/mailxfer/queues.h"
#include "outside/mailxfer/tray_clients.h"
#include "tick_fixture.h"

namespace enginetest {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;

// Builds a clock value for the given time with milliseconds set to zero.
common::TDateTime At(int year, int month, int day, int hour, int minute, int second) {
    return common::EncodeDateTime({year, month, day, hour, minute, second, 0});
}

// 2026-03-02 is a Monday, 2026-03-08 a Sunday.
constexpr std::size_t kMondayFirstHalfHour = 0;
// The cell index is weekday from Monday = 0, times 48 half hours, plus the half hour of the day:
// Sunday 23:30 is 6·48 + 47 = 335.
constexpr std::size_t kSundayLastHalfHour = 6 * 48 + 47;

// 00:29:59 is still cell 0 and 00:30:00 is cell 1. Sunday 23:29:59 is cell 334, and Saturday 23:45
// is 5·48 + 47 = 287. The following Monday wraps back to cell 0.
TEST(TimeRestriction, CellsOfTheDayAndHalfHourOfTheGivenTime) {
    engine::TimeMatrix m{};
    m[kMondayFirstHalfHour] = 1;
    m[kSundayLastHalfHour] = 1;
    struct Case {
        common::TDateTime time;
        bool allowed;
    };
    const Case cases[] = {
        {At(2026, 3, 2, 0, 0, 0), true},   {At(2026, 3, 2, 0, 29, 59), true}, {At(2026, 3, 2, 0, 30, 0), false},
        {At(2026, 3, 8, 23, 29, 59), false}, {At(2026, 3, 8, 23, 30, 0), true}, {At(2026, 3, 8, 23, 59, 59), true},
        {At(2026, 3, 9, 0, 0, 0), true},   {At(2026, 3, 7, 23, 45, 0), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(engine::IsTimeAllowed(m, c.time), c.allowed) << common::FormatDate(c.time) << " "
                                                               << common::FormatTime(c.time);
    }
}

// The expectations assume the dial logic acts on every fifth one-second tick. Starting at
// 23:29:50, the step at 23:29:55 is still outside the allowed cell, and the step at 23:30:00
// dials.
TEST_F(TickTest, PermanentDialingStartsWhenSundaysLastHalfHourBegins) {
    engine::TimeMatrix m{};
    m[kSundayLastHalfHour] = 1;
    engine::Engine().Settings.PermanentDialTimes = m;
    clock_->Set(At(2026, 3, 8, 23, 29, 50));
    Tick(5);  // the step at 23:29:55
    EXPECT_EQ(CallCount("DialUp("), 0u);
    Tick(5);  // the step at 23:30:00
    EXPECT_EQ(CallCount("DialUp("), 1u);
}

// Only cell 0 is allowed. The line is dialed at the Monday 00:00:04 step, is still up at 00:29:59,
// and is hung up with an end line in the log at the 00:30:04 step in cell 1.
TEST_F(TickTest, PermanentDialingHoldsOnlyThroughMondaysFirstHalfHour) {
    engine::TimeMatrix m{};
    m[kMondayFirstHalfHour] = 1;
    engine::Engine().Settings.PermanentDialTimes = m;
    clock_->Set(At(2026, 3, 8, 23, 59, 54));
    Tick(5);  // Sunday 23:59:59
    EXPECT_EQ(CallCount("DialUp("), 0u);
    Tick(5);  // Monday 00:00:04
    ASSERT_EQ(CallCount("DialUp("), 1u);
    ASSERT_TRUE(mailxfer::control::CompleteDial(0));
    Pump();
    clock_->Set(At(2026, 3, 9, 0, 29, 54));
    Tick(5);  // 00:29:59
    EXPECT_TRUE(engine::RunState().Online);
    Tick(5);  // 00:30:04
    EXPECT_FALSE(engine::RunState().Online);
    EXPECT_TRUE(Logged("DIAL: Dial-up připojení\"Provider\" ukončeno."));
}

// From 23:59:58, the first tick is still the old day. The next three cross midnight, and the day
// heading, statistics and connection list each appear exactly once. The stored weekday becomes 2
// in ISO numbering.
TEST_F(TickTest, DayChangeIsLoggedOnceAtTheFirstTickOfTheDay) {
    engine::Engine().Settings.DialUpOn = 0;
    clock_->Set(At(2026, 3, 2, 23, 59, 58));
    Tick(1);
    EXPECT_FALSE(Logged("--- úterý 03.03.26 ---"));
    Tick(3);
    EXPECT_EQ(LogCount("--- úterý 03.03.26 ---"), 1u);
    EXPECT_EQ(LogCount("Statistika:"), 1u);
    EXPECT_EQ(LogCount("Navázaná spojení:"), 1u);
    EXPECT_EQ(LogCount("V tomto okamžiku není navázáno žádné spojení."), 1u);
    EXPECT_EQ(engine::RunState().TodayDayOfWeek, 2);
}

TEST_F(TickTest, QueueRunsCountDownAndFollowAShorterInterval) {
    engine::Engine().Settings.DialUpOn = 0;
    engine::EngineRunState& r = engine::RunState();
    r.MailTransferRunning = true;
    r.QueueCountdown = 3;
    Tick(2);
    EXPECT_EQ(CallCount("ProcessMailQueues("), 0u);
    Tick();
    EXPECT_EQ(CallCount("ProcessMailQueues("), 1u);
    // A countdown of 500 above the interval is cut back to 60 on the next tick. While a held run
    // lasts, reaching zero again starts no second run, so the count stays at 2 until
    // FinishQueueRuns releases it.
    EXPECT_EQ(r.QueueCountdown, 60);  // the gateway's interval, at least one minute
    r.QueueCountdown = 500;
    Tick();
    EXPECT_EQ(r.QueueCountdown, 60);
    mailxfer::control::HoldQueueRuns(true);
    r.QueueCountdown = 1;
    Tick();
    r.QueueCountdown = 1;
    Tick();  // the previous run still lasts
    EXPECT_EQ(CallCount("ProcessMailQueues("), 2u);
    mailxfer::control::FinishQueueRuns();
}

// Builds an account with a 10-minute interval, a fixed password and target user, and the given due
// time.
engine::TPOP3Account Account(std::string server, std::string mailbox, common::TDateTime next) {
    engine::TPOP3Account a;
    a.Server = std::move(server);
    a.Mailbox = std::move(mailbox);
    a.Password = "heslo";
    a.TargetUser = "00000002";
    a.IntervalMinutes = 10;
    a.NextCollection = next;
    return a;
}

class CollectionTest : public TickTest {
protected:
    // POP3 runs online without dial-up, and HoldCollections keeps started collections running so
    // they can be counted.
    void SetUp() override {
        TickTest::SetUp();
        engine::Engine().Settings.DialUpOn = 0;
        engine::Engine().Settings.POP3ServiceState = engine::kServiceOn;
        engine::RunState().MailTransferRunning = true;
        engine::RunState().Online = true;
        mailxfer::control::HoldCollections(true);
    }
    // Fills n collection slots on a separate server with distinct mailboxes, which Started()
    // leaves out.
    void Running(int n) {
        for (int i = 0; i < n; ++i) {
            mailxfer::POP3ReceiveMessagesToInQueue_Ex("00000001", "busy.example.cz", "box" + std::to_string(i), "", 0,
                                                      0, 0, 0, 0, 0, 1126);
        }
    }
    std::vector<std::string> Started() const {
        std::vector<std::string> out;
        for (const auto& c : mailxfer::control::RunningCollections()) {
            if (c.server != "busy.example.cz") out.push_back(c.mailbox + "@" + c.server);
        }
        return out;
    }
};

// The due account is not started in the first 30 ticks and starts on the 31st, while the account
// due a day later stays idle. Its next time is set to TickTime + 10/1440 days, which is ten
// minutes.
TEST_F(CollectionTest, DueAccountIsCollectedEveryThirtySecondsWithItsValues) {
    const common::TDateTime now = clock_->Now();
    auto a = Account("pop.example.cz", "jan", now - 0.001);
    a.APOP = 1;
    a.ExtraValue2 = 5;
    engine::Engine().POP3Accounts = {a, Account("pop.example.cz", "later", now + 1)};
    Tick(30);
    EXPECT_TRUE(Started().empty());
    Tick();
    EXPECT_THAT(Started(), ElementsAre("jan@pop.example.cz"));
    EXPECT_THAT(mailxfer::control::Calls(),
                Contains("POP3ReceiveMessagesToInQueue_Ex(00000002,pop.example.cz,jan,-1,0,-1,0,0,5,1126)"));
    EXPECT_NEAR(engine::Engine().POP3Accounts[0].NextCollection, engine::Engine().TickTime + 10.0 / 1440, 1e-9);
}

// With 17 running, nothing starts and the due time is left as it was. After one finishes, one more
// starts, and it is the earlier-due account even though it is listed second.
TEST_F(CollectionTest, SeventeenRunningCollectionsAdmitNoFurtherOne) {
    const common::TDateTime now = clock_->Now();
    engine::Engine().POP3Accounts = {Account("a.example.cz", "late", now - 0.001),
                                     Account("b.example.cz", "early", now - 0.002)};
    engine::Engine().TickTime = now;
    Running(17);
    engine::CollectPOP3Mailboxes();
    EXPECT_TRUE(Started().empty());
    EXPECT_EQ(engine::Engine().POP3Accounts[0].NextCollection, now - 0.001);

    mailxfer::control::FinishCollection("busy.example.cz", "box0", "ok");
    engine::CollectPOP3Mailboxes();  // 16 running: one more, the earliest due
    EXPECT_THAT(Started(), ElementsAre("early@b.example.cz"));
    EXPECT_EQ(mailxfer::GetPOP3CollectionCount(), 17);
}

// A collection already running for the same target, server and mailbox is not started again, but
// the account's next time is still moved forward.
TEST_F(CollectionTest, MailboxBeingCollectedIsNotStartedTwice) {
    const common::TDateTime now = clock_->Now();
    engine::Engine().POP3Accounts = {Account("pop.example.cz", "jan", now - 0.001)};
    engine::Engine().TickTime = now;
    mailxfer::POP3ReceiveMessagesToInQueue_Ex("00000002", "pop.example.cz", "jan", "", 0, 0, 0, 0, 0, 0, 1126);
    engine::CollectPOP3Mailboxes();
    EXPECT_EQ(mailxfer::GetPOP3CollectionCount(), 1);
    EXPECT_GT(engine::Engine().POP3Accounts[0].NextCollection, now);
}

TEST_F(TickTest, DueCollectionDialsWhenOffline) {
    engine::TServerSettings& s = engine::Engine().Settings;
    s.DialPermanently = 0;
    s.DialForPOP3Mail = engine::kOn;
    s.POP3ServiceState = engine::kServiceOn;
    engine::RunState().MailTransferRunning = true;
    mailxfer::control::HoldCollections(true);
    engine::Engine().POP3Accounts = {Account("pop.example.cz", "jan", clock_->Now() - 0.001)};
    const int ticks = TicksUntilDial(60);
    // The dial lands between tick 31 and 36: the 30-second collection check plus up to one
    // five-tick step.
    EXPECT_GT(ticks, 30);
    EXPECT_LE(ticks, 36);
    ASSERT_TRUE(mailxfer::control::CompleteDial(0));
    Pump();
    EXPECT_TRUE(engine::RunState().POP3DialConnected);
    Tick();  // the connection asks for a collection at once
    EXPECT_EQ(mailxfer::GetPOP3CollectionCount(), 1);
}

TEST_F(TickTest, WaitingMailDialsWhenOffline) {
    engine::TServerSettings& s = engine::Engine().Settings;
    s.DialPermanently = 0;
    s.DialForMail = engine::kOn;
    // One queued message is below the minimum of 2 and no older than 60 minutes, so there is no
    // dial. A second message meets the minimum, and resetting the countdown to 1 makes the next
    // tick check the queue.
    s.MailDialMinimumMessages = 2;
    s.MailDialMaxAgeMinutes = 60;
    engine::RunState().MailTransferRunning = true;
    engine::RunState().QueueCountdown = 1;
    mailxfer::control::AddQueuedMessage(clock_->Now());
    Tick(10);
    EXPECT_EQ(CallCount("DialUp("), 0u);
    mailxfer::control::AddQueuedMessage(clock_->Now());
    engine::RunState().QueueCountdown = 1;
    EXPECT_GT(TicksUntilDial(10), 0);
    EXPECT_EQ(engine::GetDialReasons(), engine::fdDialMail);
}

// A minimum of 5 with an age limit of 0: an empty queue never dials.
TEST_F(TickTest, EmptyQueueNeverDialsForMailEvenWithZeroWait) {
    engine::TServerSettings& s = engine::Engine().Settings;
    s.DialPermanently = 0;
    s.DialForMail = engine::kOn;
    s.MailDialMinimumMessages = 5;
    s.MailDialMaxAgeMinutes = 0;
    engine::RunState().MailTransferRunning = true;
    engine::RunState().QueueCountdown = 1;
    Tick(10);
    EXPECT_EQ(CallCount("DialUp("), 0u);
    mailxfer::control::AddQueuedMessage(clock_->Now());  // one message, waiting 0 minutes, is enough
    engine::RunState().QueueCountdown = 1;
    EXPECT_GT(TicksUntilDial(10), 0);
}

TEST_F(TickTest, PeriodicDialingConnectsForItsMinimumTime) {
    engine::TServerSettings& s = engine::Engine().Settings;
    s.DialPermanently = 0;
    s.DialPeriodically = engine::kOn;
    s.DialPeriodMinutes = 1;
    s.DialPeriodMinimumMinutes = 1;
    engine::RunState().PeriodicWaitSteps = 0;
    // With PeriodicWaitSteps at 0, the first dial comes after 13 five-tick steps, which is 65
    // seconds. The line then stays up through 12 steps (60 seconds, the one-minute minimum) and
    // drops at the 13th.
    EXPECT_EQ(TicksUntilDial(100), 13 * 5);
    ASSERT_TRUE(mailxfer::control::CompleteDial(0));
    Pump();
    Tick(12 * 5);
    EXPECT_TRUE(engine::RunState().Online);
    Tick(5);
    EXPECT_FALSE(engine::RunState().Online);
}

TEST_F(TickTest, OnDemandLineIsHeldWhileProxiesAreBusyAndDroppedWhenIdle) {
    engine::TServerSettings& s = engine::Engine().Settings;
    s.DialPermanently = 0;
    s.DialOnDemand = engine::kOn;
    s.OnDemandIdleMinutes = 1;
    engine::RequestDialOnDemand();
    // The request is dialed on the very first tick.
    ASSERT_EQ(TicksUntilDial(1), 1);
    ASSERT_TRUE(mailxfer::control::CompleteDial(0));
    Pump();
    Tick(10 * 5);
    webgate::control::AddProxyActivity(1);  // a request keeps the line another minute
    Tick(13 * 5);  // the first of these steps sees the request
    // The step that sees the activity restarts the idle count, and the 12 steps after it make 60
    // seconds. The next step reaches the one-minute limit, logs the idle line and drops the line.
    EXPECT_EQ(engine::RunState().ProxyIdleSteps, 12);
    EXPECT_TRUE(engine::RunState().Online);
    Tick(5);
    EXPECT_TRUE(Logged("PROXY/SOCKS: 1 minut uplynulo bez požadavku na PROXY/SOCKS server."));
    EXPECT_FALSE(engine::RunState().Online);
}

TEST_F(TickTest, OnDemandRequestOutsideItsTimesIsDropped) {
    engine::TServerSettings& s = engine::Engine().Settings;
    s.DialPermanently = 0;
    s.DialOnDemand = engine::kOn;
    // An all-zero matrix allows no half hour, so the request is dropped and NoDialOnDemand is set
    // without dialing.
    s.OnDemandDialTimes = engine::TimeMatrix{};
    engine::RequestDialOnDemand();
    Tick();
    EXPECT_TRUE(Logged("PROXY/SOCKS: V tomto čase není spojení na požadavek na PROXY/SOCKS konfigurováno."));
    EXPECT_TRUE(Logged("PROXY/SOCKS:  - požadavek zrušen."));
    EXPECT_EQ(CallCount("DialUp("), 0u);
    EXPECT_TRUE(engine::RunState().NoDialOnDemand);
}

TEST_F(TickTest, OnDemandRequestIsGivenUpAfterTwentyMinutesWithoutConnection) {
    engine::TServerSettings& s = engine::Engine().Settings;
    s.DialPermanently = 0;
    s.DialOnDemand = engine::kOn;
    s.DialUpEntry = "Unknown";  // every dial fails at once
    engine::RequestDialOnDemand();
    Tick();
    EXPECT_EQ(CallCount("DialUp("), 1u);
    const std::string line =
        "PROXY/SOCKS: 20 minut se nepodařilo navázat dial-up spojení na základě požadavku na PROXY/SOCKS";
    // Every dial fails. The give-up comes between 1206 and 1216 ticks after the request, a little
    // past 1200 seconds, and clears OnDemandRequest.
    Tick(1205);
    EXPECT_FALSE(Logged(line));
    Tick(10);
    EXPECT_TRUE(Logged(line));
    EXPECT_FALSE(engine::RunState().OnDemandRequest);
}

TEST_F(TickTest, ETRNResultsWithoutDomainOrServer) {
    engine::TServerSettings& s = engine::Engine().Settings;
    s.ETRNArgument = "";
    s.ETRNServer = "";
    s.SmartHost = "";
    mailxfer::control::SetHostName("");
    // -1 means no domain: no ETRN argument and an empty host name. -2 means a domain but no
    // server, with nothing sent. With the smart host as the server, the call returns 0 and sends
    // the request there.
    EXPECT_EQ(engine::RequestRemoteMail(), -1);
    mailxfer::control::SetHostName(std::nullopt);
    s.ETRNArgument = "example.cz";
    EXPECT_EQ(engine::RequestRemoteMail(), -2);
    EXPECT_EQ(CallCount("RequestSMTPMessages("), 0u);
    s.SmartHost = "smtp.example.cz";
    EXPECT_EQ(engine::RequestRemoteMail(), 0);
    EXPECT_THAT(mailxfer::control::Calls(), Contains("RequestSMTPMessages(smtp.example.cz,example.cz)"));
    EXPECT_TRUE(Logged("Žádost o poštu pro example.cz"));
    EXPECT_TRUE(Logged("byla úspěšně odeslána na server smtp.example.cz"));
}

TEST_F(TickTest, ETRNIsSentPeriodicallyWhileOnline) {
    engine::TServerSettings& s = engine::Engine().Settings;
    s.DialUpOn = 0;
    s.SendETRNPeriodically = 1;
    s.ETRNIntervalMinutes = 1;
    s.ETRNArgument = "example.cz";
    s.ETRNServer = "mail.example.cz";
    s.SMTPServerOn = engine::kOn;
    s.SMTPServiceState = engine::kServiceOn;
    engine::RunState().MailTransferRunning = true;
    engine::RunState().Online = true;
    engine::RunState().ETRNSeconds = 0;
    // With a one-minute interval starting from ETRNSeconds 0, nothing is sent in the first 60
    // ticks. The request goes out on the 61st tick, and no second one follows in the next 60.
    Tick(60);
    EXPECT_EQ(CallCount("RequestSMTPMessages("), 0u);
    Tick();
    EXPECT_EQ(CallCount("RequestSMTPMessages("), 1u);
    Tick(60);
    EXPECT_EQ(CallCount("RequestSMTPMessages("), 1u);
}

// A client program in a process of its own: maps the server's shared memory, reads the state word and
// writes its slot.
std::uint32_t ClientProcessWritesSlot(int slot, const std::string& name, const std::string& message, bool request) {
    // The child process maps the server's client file, clears and writes one slot, flushes it with
    // msync, and reports the low seven bits of byte 4 as its exit code. _exit skips the atexit
    // handlers and stdio buffers inherited from the test process.
    const std::string path = (common::DataDir("run") / "mvyxklnt.mmf").string();
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int fd = ::open(path.c_str(), O_RDWR);
        if (fd < 0) ::_exit(255);
        void* p = ::mmap(nullptr, mailxfer::kClientsFileSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (p == MAP_FAILED) ::_exit(255);
        auto* m = static_cast<std::uint8_t*>(p);
        // The slot address is the header size plus slot × slot size.
        std::uint8_t* s = m + mailxfer::kClientsHeaderSize + static_cast<std::size_t>(slot) * mailxfer::kClientSlotSize;
        std::memset(s, 0, mailxfer::kClientSlotSize);
        std::memcpy(s + mailxfer::kClientNameOffset, name.data(), name.size());
        std::memcpy(s + mailxfer::kClientMessageOffset, message.data(), message.size());
        s[mailxfer::kClientRequestOffset] = request ? 1 : 0;
        s[mailxfer::kClientUsedOffset] = 1;
        ::msync(p, mailxfer::kClientsFileSize, MS_SYNC);
        ::_exit(m[4] & 0x7F);  // the low bits of the state word
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // An abnormal child exit, or a failed open or mmap, comes back as 255.
    return WIFEXITED(status) ? static_cast<std::uint32_t>(WEXITSTATUS(status)) : 255u;
}

TEST_F(TickTest, ClientProgramInAnotherProcessAsksForTheLine) {
    engine::Engine().Settings.DialPermanently = 0;
    // The dial logic's first five-tick step creates the shared memory; with permanent dialing off,
    // nothing dials until a client asks.
    Tick(5);  // the first step creates the shared memory
    ASSERT_TRUE(engine::RunState().ClientsMMFExists);
    EXPECT_EQ(CallCount("DialUp("), 0u);
    const std::uint32_t word = ClientProcessWritesSlot(3, "Účtárna", "Potřebuji poštu", true);
    EXPECT_EQ(word, 2u);  // dial-up usable, offline, not dialing, automatic
    Tick(5);
    EXPECT_EQ(LogCount("EXTRN: Účtárna: Potřebuji poštu"), 1u);
    EXPECT_EQ(LogCount("EXTRN: Požadavek na dial-up připojení od\"Účtárna\"."), 1u);
    EXPECT_EQ(CallCount("DialUp("), 1u);
    EXPECT_TRUE(engine::RunState().ClientDialRequest);
    ASSERT_TRUE(mailxfer::control::CompleteDial(0));
    Pump();
    // Once online, the state word gains 4. Writing the slot again with the request flag cleared
    // lets the next step drop the line.
    EXPECT_EQ(ClientProcessWritesSlot(3, "Účtárna", "", false), 2u + 4u);
    Tick(5);
    EXPECT_FALSE(engine::RunState().ClientDialRequest);
    EXPECT_FALSE(engine::RunState().Online);
}

TEST_F(TickTest, TrayIconShowsTheOfflineIconAndComesBackWhenLost) {
    engine::EngineRunState& r = engine::RunState();
    // The icon is added as "MICON1", and the first tick replaces it with "MICON2", whose tip
    // equals the status bar text. With no service on, that text holds only the provider field.
    ASSERT_TRUE(mailxfer::TaskBarAddIcon(window_, engine::kMsgTray, 1, "MICON1", ""));
    r.TrayIconShown = true;
    Tick();
    auto icon = mailxfer::control::GetTrayIcon(window_, 1);
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->icon, "MICON2");
    EXPECT_EQ(icon->tip, engine::GetStatusBarText());
    EXPECT_EQ(icon->tip, "Provider: rozpojeno  ");
    mailxfer::control::LoseTrayIcons();
    // After the icons are lost, the tick deletes and adds the icon again, and TrayIconShown stays
    // true.
    Tick();
    EXPECT_TRUE(r.TrayIconShown);
    EXPECT_TRUE(mailxfer::control::GetTrayIcon(window_, 1));
    EXPECT_THAT(mailxfer::control::Calls(), Contains("TaskBarDeleteIcon(" + std::to_string(window_) + ",1)"));
}

TEST_F(TickTest, LongTrayTipIsCut) {
    // The 70-character entry plus ": rozpojeno  " makes 83 characters, which are cut to the first
    // 60 followed by "...".
    engine::Engine().Settings.DialUpEntry = std::string(70, 'x');
    const std::string tip = engine::TrayTipText();
    EXPECT_EQ(tip, std::string(60, 'x') + "...");
}

}  // namespace
}  // namespace enginetest
