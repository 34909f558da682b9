// Status text, connection list and statistics from the libraries' counts.
#include <gmock/gmock.h>

#include "engine/connection_counts.h"
#include "engine/connection_list.h"
#include "engine/statistics.h"
#include "engine/status_text.h"
#include "outside/mailxfer/counters.h"
#include "tick_fixture.h"

namespace enginetest {
namespace {

using ::testing::ElementsAre;

// TDateTime counts days, so one second is 1/86400; a value of 1.5 formats as "1 dnů, 12 hod.".
constexpr double kSecond = 1.0 / 86400;

// Only nonzero parts are printed, from days down to seconds, joined by ", ". For example, 90061 =
// 86400 + 3600 + 60 + 1 gives all four parts, 86401 skips hours and minutes, and zero or negative
// spans print "0 sec.".
TEST(Duration, PartsSecondsAndSpans) {
    struct Case {
        std::int64_t seconds;
        const char* text;
    };
    const Case cases[] = {
        {0, "0 sec."},        {59, "59 sec."},       {60, "1 min."},         {3600, "1 hod."},
        {86400, "1 dnů"},     {172800, "2 dnů"},     {90061, "1 dnů, 1 hod., 1 min., 1 sec."},
        {3661, "1 hod., 1 min., 1 sec."}, {86401, "1 dnů, 1 sec."}, {-5, "0 sec."},
    };
    for (const Case& c : cases) EXPECT_EQ(engine::FormatDuration(c.seconds), c.text) << c.seconds;
    EXPECT_EQ(engine::FormatDuration(common::TDateTime{1.5}), "1 dnů, 12 hod.");
    EXPECT_EQ(engine::FormatDuration(common::TDateTime{-0.25}), "0 sec.");
    // Parts of a second are dropped, not rounded up; whole seconds survive the floating-point span.
    EXPECT_EQ(engine::FormatDuration(common::TDateTime{0.6 * kSecond}), "0 sec.");
    // 65.7 seconds truncates to 65, which is 1 minute and 5 seconds; the 0.7 never rounds up to
    // 66.
    EXPECT_EQ(engine::FormatDuration(common::TDateTime{65.7 * kSecond}), "1 min., 5 sec.");
    EXPECT_EQ(engine::FormatDuration(common::TDateTime{(1.0 / 24 / 60) * 3}), "3 min.");
    // The four-part overload with every part zero also falls back to "0 sec.".
    EXPECT_EQ(engine::FormatDuration(0, 0, 0, 0), "0 sec.");
}

// Builds on the dial-up tick fixture and pins TickTime to the clock's now, so the listings measure
// durations against the fixture's start time 10:15:30.
class StatusTest : public TickTest {
protected:
    void SetUp() override {
        TickTest::SetUp();
        engine::Engine().TickTime = clock_->Now();
        engine::RunState().MailTransferRunning = true;
    }
    // The brace order is host, direction, start, kind, number, received, sent. The listing prints
    // sent before received, so Session(..., 10, 20) shows "vysláno 20 B, přijato 10 B".
    static mailxfer::control::Session Session(std::uint16_t direction, common::TDateTime start, std::uint16_t number,
                                              std::uint32_t received, std::uint32_t sent, std::string kind = "smtp") {
        return {"mx.example.cz", direction, start, std::move(kind), number, received, sent};
    }
};

TEST_F(StatusTest, NoConnectionsGiveTheSingleLine) {
    // With no session at all, both listing forms give the same single line and no blank separator
    // line after it.
    EXPECT_THAT(engine::ListConnections(true), ElementsAre("V tomto okamžiku není navázáno žádné spojení."));
    EXPECT_THAT(engine::ListConnections(false), ElementsAre("V tomto okamžiku není navázáno žádné spojení."));
}

TEST_F(StatusTest, SessionThatStartsAfterTheTickTimeLastedNoTime) {
    const common::TDateTime now = engine::Engine().TickTime;
    mailxfer::control::AddSession(Session(mailxfer::kIncoming, now + 10 * kSecond, 12, 10, 20));
    // A start 10 seconds after TickTime gives a negative span, which prints as "0 sec.". With
    // true, the two parts of an entry are joined into one line with five spaces, and a blank line
    // still follows the entry.
    EXPECT_THAT(engine::ListConnections(true),
                ElementsAre("[12] příchozí volání od mx.example.cz, služba smtp, spojeno od 10:15:40 02.03.26,"
                            "     po dobu 0 sec., vysláno 20 B, přijato 10 B",
                            ""));
}

TEST_F(StatusTest, SessionUnderOneSecondOldShowsNoRate) {
    const common::TDateTime start = engine::Engine().TickTime;
    mailxfer::control::AddSession(Session(mailxfer::kIncoming, start, 7, 10, 20));
    engine::Engine().TickTime = start + 0.6 * kSecond;
    // With false, the duration goes on its own line indented by four spaces. At 0.6 seconds no "(…
    // B/s)" rate is appended.
    EXPECT_THAT(engine::ListConnections(false),
                ElementsAre("[7] příchozí volání od mx.example.cz, služba smtp, spojeno od 10:15:30 02.03.26,",
                            "    po dobu 0 sec., vysláno 20 B, přijato 10 B", ""));
}

TEST_F(StatusTest, SessionOfExactlyOneDayShowsOneDayAndItsRate) {
    const common::TDateTime now = engine::Engine().TickTime;
    mailxfer::control::AddSession(Session(mailxfer::kOutgoing, now - 1.0, 3, 86400, 2 * 86400, "ssl_pop3"));
    // The rate divides both directions together by the seconds: (86400 + 172800) / 86400 = 3 B/s.
    // Starting exactly one day back prints the previous day's date at the same time.
    EXPECT_THAT(engine::ListConnections(false),
                ElementsAre("[3] odchozí volání na mx.example.cz, služba ssl_pop3, spojeno od 10:15:30 01.03.26,",
                            "    po dobu 1 dnů, vysláno 172800 B, přijato 86400 B (3 B/s)", ""));
}

TEST_F(StatusTest, GatewayConnectionsAndProxyUsersAreListed) {
    const common::TDateTime now = engine::Engine().TickTime;
    gwcore::GateConnection fax{};
    fax[1] = mailxfer::EncodeTimeStamp(now - 65 * kSecond);
    fax[2] = 100;  // received
    fax[4] = 550;  // sent
    fax[6] = 0x80 | 4;
    gwcore::GateConnection mail{};
    mail[1] = mailxfer::EncodeTimeStamp(now - 2 * kSecond);
    mail[6] = 0;
    gwcore::control::SetConnections({fax, mail});
    engine::RunState().SocksRunning = true;
    circuitgw::control::SetUserCount(3);
    engine::RunState().RAProxyRunning = true;
    rtstream::control::SetUserCount(0);
    // Gateway entries get a rate even at 2 seconds with no bytes, and the fax entry gives (550 +
    // 100) / 65 = 10 B/s. A running proxy with zero users adds no line, so only the SOCKS count of
    // 3 appears, and the proxy connection count is 3 + 0.
    EXPECT_THAT(engine::ListConnections(false),
                ElementsAre("Odchozí spojení Fax (TAPI), spojeno od 10:14:25 02.03.26,",
                            "    po dobu 1 min., 5 sec., vysláno 550 B, přijato 100 B (10 B/s)",
                            "příchozí spojení MailVyx (TCP/IP), spojeno od 10:15:28 02.03.26,",
                            "    po dobu 2 sec., vysláno 0 B, přijato 0 B (0 B/s)", "",
                            "SOCKS server: 3 navázaných spojení."));
    EXPECT_EQ(engine::GetGateConnectionCount(), 2);
    EXPECT_EQ(engine::GetProxyConnectionCount(), 3);
}

TEST_F(StatusTest, LoggedListHasItsHeading) {
    mailxfer::control::AddSession(Session(mailxfer::kIncoming, engine::Engine().TickTime, 1, 0, 0));
    engine::LogConnections();
    const auto lines = LogTexts();
    ASSERT_GE(lines.size(), 6u);
    EXPECT_THAT(std::vector<std::string>(lines.end() - 6, lines.end()),
                ElementsAre("", "Navázaná spojení:", "",
                            "[1] příchozí volání od mx.example.cz, služba smtp, spojeno od 10:15:30 02.03.26,",
                            "    po dobu 0 sec., vysláno 0 B, přijato 0 B", ""));
}

TEST_F(StatusTest, StatusTextWithDialUp) {
    engine::TServerSettings& s = engine::Engine().Settings;
    s.ProxyServiceState = engine::kServiceOn;
    s.SocksServerOn = engine::kOn;
    s.WWWServiceState = engine::kServiceOn;
    s.SMTPServiceState = engine::kServiceOn;
    s.POP3ServiceState = engine::kServiceOn;
    const common::TDateTime now = engine::Engine().TickTime;
    mailxfer::control::AddSession(Session(mailxfer::kIncoming, now, 1, 0, 0, "smtp"));
    mailxfer::control::AddSession(Session(mailxfer::kIncoming, now, 2, 0, 0, "ssl_smtp"));
    mailxfer::control::AddSession(Session(mailxfer::kOutgoing, now, 3, 0, 0, "smtp"));
    mailxfer::control::AddSession(Session(mailxfer::kIncoming, now, 4, 0, 0, "pop3"));
    webgate::control::SetProxyUsers(2, 1, 1);
    rtstream::control::SetUserCount(1);
    circuitgw::control::SetUserCount(4);
    // SMTP counts incoming smtp and ssl_smtp sessions together (2) against one outgoing session,
    // and the pop3 session gives 1/0. BuildStatusText(false) separates fields with five spaces,
    // while the status bar text uses two.
    EXPECT_EQ(engine::BuildStatusText(false),
              "Provider: rozpojeno     PROXY: 5     SOCKS: 4     WWW: 0     SMTP: 2/1     POP3: 1/0     ");
    EXPECT_EQ(engine::GetStatusBarText(),
              "Provider: rozpojeno  PROXY: 5  SOCKS: 4  WWW: 0  SMTP: 2/1  POP3: 1/0  ");
    Connect();
    // After Connect the provider state switches from "rozpojeno" to "spojeno"; only the start of
    // the text is checked.
    EXPECT_EQ(engine::GetStatusBarText().rfind("Provider: spojeno  PROXY: 5", 0), 0u);
}

TEST_F(StatusTest, StatusTextWithoutDialUp) {
    engine::TServerSettings& s = engine::Engine().Settings;
    s.DialUpOn = 0;
    // With dial-up off, the provider field is left out entirely, so a text with no service on is
    // empty.
    EXPECT_EQ(engine::BuildStatusText(true), "");
    s.ProxyServiceState = engine::kServiceOn;
    EXPECT_EQ(engine::BuildStatusText(true), "PROXY: 0  ");
    engine::RunState().ActiveGateServices = 1 | 2 | 0x200 | 0x80;
    gwcore::GateConnection fax{};
    fax[6] = 0x80 | 6;
    gwcore::GateConnection sms{};
    sms[6] = 7;
    gwcore::GateConnection voice{};
    voice[6] = 9;
    gwcore::control::SetConnections({fax, sms, voice, fax});
    // The fax connection appears twice in the list and is counted twice in "Fax: 0/2".
    EXPECT_EQ(engine::BuildStatusText(true), "PROXY: 0  MailVyx: 0/0  Fax: 0/2  SMS: 1/0  Hlas: 1  ");
}

TEST_F(StatusTest, StatisticsTable) {
    engine::EngineRunState& r = engine::RunState();
    r.StartTime = common::EncodeDateTime({2026, 3, 2, 8, 0, 5, 0});
    mailxfer::control::SetStat2({12, 5000000, 3, 1500, 4, 400, 2, 2048});
    gwcore::control::SetStatistic(16, 3);
    gwcore::control::SetStatistic(0, 1500);
    gwcore::control::SetStatistic(288, 5000000000ull);
    gwcore::control::SetStatistic(280, 7);
    std::vector<std::string> labels, values;
    engine::BuildStatistics(labels, values);
    ASSERT_EQ(labels.size(), values.size());
    auto value = [&](const std::string& label) {
        for (std::size_t i = 0; i < labels.size(); ++i)
            if (labels[i] == label) return values[i];
        return std::string("(none)");
    };
    EXPECT_EQ(labels[0], "Start serveru:");
    // Values are filled in in a fixed order, so the first row is the server start, formatted as
    // time, weekday and date with a trailing space.
    EXPECT_EQ(values[0], "08:00:05 pondělí 02.03.26 ");
    EXPECT_EQ(labels[1], "");
    EXPECT_EQ(labels[2], "Dial-up připojení nebylo dosud navázáno");
    EXPECT_EQ(values[2], "");
    EXPECT_EQ(value("Celková doba trvání navázaného dial-up připojení:"), "(none)");
    // 5000000 B is shown as 5000000 / 1024 = 4882.8, truncated to "4 882KB". The 1 500 and 2 048
    // byte sizes stay in bytes, grouped by thousands.
    EXPECT_EQ(value("Počet a celková velikost odeslaných SMTP zásilek:"), "12 (4 882KB)");
    EXPECT_EQ(value("Počet a celková velikost přijatých SMTP zásilek:"), "3 (1 500 B)");
    EXPECT_EQ(value("Počet a celková velikost zásilek vyžádaných od POP3 serveru:"), "2 (2 048 B)");
    EXPECT_EQ(value("Počet a celková velikost zásilek přijatých MailVyx protokolem po TCP/IP:"), "3 (1 500 B)");
    EXPECT_EQ(value("Počet a celková velikost faxů přijatých přes Internet FAX:"), "0 (0 B)");
    // Counts are printed without grouping and keep values beyond 32 bits, such as 5000000000.
    EXPECT_EQ(value("Počet a celková velikost přijatých hlasových zásilek:"), "5000000000 (7 B)");
    EXPECT_EQ(value("Počet bytů přijatých SOCKS 4/SOCKS 5 serverem:"), "0 B / 0 B");
    EXPECT_EQ(labels.back(), "Počet a celková velikost přijatých hlasových zásilek:");

    Connect();
    r.ConnectedSeconds = 3700;
    r.ConnectedSecondsTotal = 90000;
    engine::BuildStatistics(labels, values);
    EXPECT_EQ(labels[2], "Dial-up připojení je navázáno od:");
    // Connect took five one-second ticks from 10:15:30, so the line is up since 10:15:35.
    // ConnectedSeconds 3700 = 3600 + 60 + 40 gives "1 hod., 1 min., 40 sec.".
    EXPECT_EQ(values[2], "10:15:35 pondělí 02.03.26 , t.j. celkem 1 hod., 1 min., 40 sec.");
    // 90000 seconds is one day (86400) plus 3600, so "1 dnů, 1 hod.".
    EXPECT_EQ(value("Celková doba trvání navázaného dial-up připojení:"), "1 dnů, 1 hod.");
    engine::Engine().Settings.DialPermanently = 0;
    // With permanent dialing off, the next five-tick step drops the line, and row 2 switches to
    // the "rozpojeno od" form.
    Tick(5);
    engine::BuildStatistics(labels, values);
    EXPECT_EQ(labels[2], "Dial-up připojení je rozpojeno od:");
}

TEST_F(StatusTest, LoggedStatisticsJoinLabelAndValue) {
    engine::Engine().Settings.DialUpOn = 0;
    engine::RunState().StartTime = common::EncodeDateTime({2026, 3, 2, 8, 0, 5, 0});
    engine::LogStatistics();
    const auto lines = LogTexts();
    std::vector<std::string> labels, values;
    engine::BuildStatistics(labels, values);
    ASSERT_GE(lines.size(), labels.size() + 3);
    // The statistics block is a blank line, a heading, a blank line, then one line per label, so
    // the last labels.size() + 3 log lines are that block.
    const std::vector<std::string> tail(lines.end() - static_cast<std::ptrdiff_t>(labels.size() + 3), lines.end());
    EXPECT_EQ(tail[0], "");
    EXPECT_EQ(tail[1], "Statistika:");
    EXPECT_EQ(tail[2], "");
    // Each logged row is the label followed directly by its value, with no separator.
    EXPECT_EQ(tail[3], "Start serveru:08:00:05 pondělí 02.03.26 ");
    EXPECT_EQ(tail[4], "");
    // With dial-up off, no dial-up row is listed, so the HTTP proxy row moves up to the place
    // where the dial-up row would be.
    EXPECT_EQ(tail[5], "Počet bytů přijatých HTTP proxy:0 B");
}

}  // namespace
}  // namespace enginetest
