/*
 * Checks the order in which the engine calls the mail-transfer library and the proxy libraries as
 * it starts and stops, by merging the two recorded call lists into one sequence. At start, setup
 * calls come before their servers, and queue processing comes before the proxy flags are set. At
 * stop, servers are shut down before the office closes, statistics come before the framed STOP
 * separator, and late notifications and posted texts log nothing. A third test holds the
 * mail-transfer stop and checks that the engine logs a timeout and still finishes stopping.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>

#include "engine/ip_utils.h"
#include "start_fixture.h"

namespace enginetest {
namespace {

// The proxy libraries as a recorder that answers "started" everywhere; every call is stamped with the
// number of mail-transfer calls made before it, so one sequence of both can be put together.
class RecordingProxies final : public engine::ProxyLibraries {
public:
    struct Call {
        // The size of the mail-transfer call list when this call was recorded, which places it
        // right after that many mail calls.
        std::size_t mailCallsBefore;
        std::string text;
    };
    std::vector<Call> calls;

    // Stamps only stay meaningful while both lists grow together, which is why the stop test
    // clears both at the same time.
    void Note(std::string text) { calls.push_back({mailxfer::control::Calls().size(), std::move(text)}); }

    void SetSocksPort(std::uint16_t port, std::int32_t) override { Note("SetSocksPort(" + std::to_string(port) + ")"); }
    int StartSocksServer(std::span<const std::uint8_t>, std::int32_t count, win::HWND, std::uint32_t message,
                         std::uint32_t) override {
        Note("StartSocksServer(" + std::to_string(count) + "," + std::to_string(message) + ")");
        return 1;
    }
    void SocksBlackList(std::span<const std::uint8_t>) override { Note("SocksBlackList()"); }
    int SetSocksFlags(std::uint32_t) override { Note("SetSocksFlags()"); return 0; }
    void StopSocksServer() override { Note("StopSocksServer()"); }
    int StartNameServer(win::HWND, std::uint32_t message, std::uint32_t) override {
        Note("StartNameServer(" + std::to_string(message) + ")");
        return 0;
    }
    void SetNameServerBlackList(std::span<const std::uint8_t>) override { Note("SetNameServerBlackList()"); }
    int SetNameServerFlags(std::uint32_t) override { Note("SetNameServerFlags()"); return 0; }
    void SetNet2PhoneHosts(std::optional<std::string_view>) override { Note("SetNet2PhoneHosts()"); }
    void ConfigWebRight(std::span<const std::uint8_t>, std::int32_t) override { Note("ConfigWebRight()"); }
    bool ConfigWebSoft(std::span<const std::uint8_t>, std::int32_t, std::uint32_t message, std::uint32_t) override {
        Note("ConfigWebSoft(" + std::to_string(message) + ")");
        return true;
    }
    void SetBlackList(std::span<const std::uint8_t>) override { Note("SetBlackList()"); }
    void SetMappingList(std::span<const std::uint8_t>) override { Note("SetMappingList()"); }
    int StartWebSoft(win::HWND, std::string_view) override { Note("StartWebSoft()"); return 0; }
    int CheckWebSoft(std::uint32_t) override { Note("CheckWebSoft()"); return 0; }
    void StopWebSoft() override { Note("StopWebSoft()"); }
    int StartDHCP(std::string_view address, std::span<const std::uint8_t> options, std::span<const std::uint8_t>,
                  std::int32_t) override {
        // The options are appended as raw bytes, so the encoded DHCP option block, including its
        // zero bytes, ends up in the recorded text.
        Note("StartDHCP(" + std::string(address) + "," + std::string(options.begin(), options.end()) + ")");
        return 0;
    }
    void SetAdminCallBack(engine::AdminCallback) override { Note("SetAdminCallBack()"); }
    int RAProxyStart(std::int32_t, std::uint16_t port, std::int32_t, std::uint32_t, win::HWND,
                     std::uint32_t message) override {
        Note("RAProxyStart(" + std::to_string(port) + "," + std::to_string(message) + ")");
        return 0;
    }
    int RAProxyParams(std::int32_t, std::uint32_t) override { Note("RAProxyParams()"); return 0; }
    int SetLDAP(win::HWND, std::string_view) override { Note("SetLDAP()"); return 0; }
    int UpLDAP(win::HWND, std::string_view) override { Note("UpLDAP()"); return 0; }
    void NastavIni(std::int32_t value) override { Note("NastavIni(" + std::to_string(value) + ")"); }

    // Mail-transfer calls and these in the order they were made; names only unless `withArgs`.
    std::vector<std::string> Merged(bool withArgs = false) const {
        // Before each mail call at index i, emits every proxy call stamped i; the extra pass with
        // i equal to the mail count emits proxy calls made after the last mail call. For example,
        // stamps 0, 0, 2 with mail calls A, B give P, P, A, B, P.
        const auto mail = mailxfer::control::Calls();
        std::vector<std::string> out;
        std::size_t next = 0;
        // Without arguments, each call is cut at its first "(", leaving only the name.
        auto cut = [withArgs](const std::string& call) { return withArgs ? call : call.substr(0, call.find('(')); };
        for (std::size_t i = 0; i <= mail.size(); ++i) {
            while (next < calls.size() && calls[next].mailCallsBefore == i) out.push_back(cut(calls[next++].text));
            if (i < mail.size()) out.push_back(cut(mail[i]));
        }
        return out;
    }
};

// True when `expected` appears in `seq` in this order (other calls may stand between).
::testing::AssertionResult InOrder(const std::vector<std::string>& seq, const std::vector<std::string>& expected) {
    // The search continues after the last match, so a repeated name such as SetRelayIPFilter or
    // CheckWebSoft must occur again later in the sequence.
    std::size_t pos = 0;
    for (const auto& want : expected) {
        while (pos < seq.size() && seq[pos] != want) ++pos;
        if (pos == seq.size()) {
            std::ostringstream all;
            for (const auto& s : seq) all << s << " ";
            return ::testing::AssertionFailure() << "missing or out of order: " << want << "\nin: " << all.str();
        }
        ++pos;
    }
    return ::testing::AssertionSuccess();
}

class EngineOrder : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // The recorder is installed before MakeOffice and Init, so every proxy call made during
        // start is captured.
        proxies_ = std::make_shared<RecordingProxies>();
        engine::SetProxyLibraries(proxies_);
        MakeOffice();
        engine::TServerSettings s = QuietSettings();
        s.SMTPServerOn = s.POP3ServerOn = s.SSLSMTPServerOn = s.SSLPOP3ServerOn = engine::kOn;
        s.SMTPPort = s.POP3Port = s.SSLSMTPPort = s.SSLPOP3Port = 0;
        s.SMTPServerIP = s.POP3ServerIP = s.SSLSMTPServerIP = s.SSLPOP3ServerIP = engine::MakeIP(127, 0, 0, 1);
        s.SocksServerOn = s.NSOn = s.RealAudioProxyOn = s.DHCPServerOn = engine::kOn;
        s.SMTPServiceState = s.POP3ServiceState = s.ProxyServiceState = s.DHCPServiceState = engine::kServiceOn;
        s.DHCPServerIP = engine::MakeIP(192, 168, 0, 1);
        WriteSettings(s);
        // The blacklist and DHCP blocks are written into group 1's configuration file after the
        // settings. The DHCP block reaches StartDHCP as its options argument.
        const auto file = officeDir_ / engine::ConfigFileName(1);
        engine::WriteConfigBlockTo(file, engine::kURLBlackListBlock, engine::EncodeTextList({"*.spam.cz"}));
        engine::WriteConfigBlockTo(
            file, engine::kDHCPBlock,
            engine::EncodeDHCPConfig({{"192.168.0.10 192.168.0.99"}, {"3 192.168.0.1"}}));
    }

    std::shared_ptr<RecordingProxies> proxies_;
};

TEST_F(EngineOrder, ServicesStartInTheirOrder) {
    ASSERT_EQ(Init({"/EMI:" + officeDir_.string()}), engine::kStartOk);
    const auto seq = proxies_->Merged();
    // Only the relative order is checked, so other calls may stand between. The tail after
    // ProcessMailQueues requires the name-server, socks and RealAudio flags to be set after the
    // queues are first processed.
    EXPECT_TRUE(InOrder(seq, {"SetDezUveder", "OpenMailOffice", "SetININame", "SetINIPath", "NastavIni",
                              "CheckDialUpSupport", "SMTPSetAntiSpamList", "SetAVGValues", "AVGInfo",
                              "SMTPSetParams", "SMTPSetParams2", "SMTPSendingParams", "StartSMTPServer",
                              "SetRelayIPFilter", "SSLSMTPStart", "SetRelayIPFilter", "POP3Start", "SSLPOP3Start",
                              "SetSocksPort", "StartSocksServer", "SocksBlackList", "StartNameServer",
                              "SetNameServerBlackList", "ConfigWebRight", "ConfigWebSoft", "SetBlackList",
                              "StartWebSoft", "CheckWebSoft", "SetNet2PhoneHosts", "SetLDAP", "UpLDAP",
                              "StartDHCP", "RAProxyStart", "SetAdminCallBack",
                              "ProcessMailQueues", "SetLegacyhubMMF", "SetNameServerFlags",
                              "SetSocksFlags", "CheckWebSoft", "RAProxyParams"}));
    const auto withArgs = proxies_->Merged(true);
    // RAProxyStart gets port 1090, which these settings never set. Each server gets its own
    // message number, and these are the numbers whose prefixes the notification tests check.
    EXPECT_THAT(withArgs, ::testing::Contains("RAProxyStart(1090,1133)"));
    EXPECT_THAT(withArgs, ::testing::Contains("StartSocksServer(0,1125)"));
    EXPECT_THAT(withArgs, ::testing::Contains("StartNameServer(1127)"));
    EXPECT_THAT(withArgs, ::testing::Contains("ConfigWebSoft(1129)"));
    EXPECT_THAT(withArgs, ::testing::Contains(std::string("StartDHCP(192.168.0.1,3 192.168.0.1\0\0", 37) + ")"));

    const auto texts = LogTexts();
    std::vector<std::string> serviceLines;
    // Service start lines are picked out by their wording and must appear in exactly this order.
    for (const auto& t : texts) {
        if (t.find("zapojen") != std::string::npos || t.find("spuštěna") != std::string::npos ||
            t.find("zaveden") != std::string::npos) {
            serviceLines.push_back(t);
        }
    }
    EXPECT_THAT(serviceLines,
                ::testing::ElementsAre("SMTP: SMTP server zapojen.", "SMTP: SSL SMTP server zapojen.",
                                       ::testing::StartsWith("POP3: POP3 server zapojen na IP adrese 127.0.0.1:"),
                                       ::testing::StartsWith("POP3: SSL POP3 server zapojen na IP adrese 127.0.0.1:"),
                                       "SOCKS: SOCKS server zapojen.", "NS: Zpracovávání DNS požadavků zapojeno.",
                                       "HTTP: WWW/Proxy software zaveden podle konfigurace.",
                                       "RAPROXY: RealAudio proxy spuštěna."));
    EXPECT_TRUE(engine::RunState().EngineStarted);
    // The first queue countdown is 5 * 60 = 300.
    EXPECT_EQ(engine::RunState().QueueCountdown, 5 * 60);
}

TEST_F(EngineOrder, StopFollowsItsOrderAndNothingIsLoggedAfterTheStopLine) {
    ASSERT_EQ(Init({"/EMI:" + officeDir_.string()}), engine::kStartOk);
    int statistics = 0;
    // The writer logs a line of its own, so the tail checks below can place the statistics
    // relative to the STOP separator.
    engine::SetStatisticsWriter([&] {
        ++statistics;
        engine::LogMsg("statistika");
    });
    mailxfer::control::ClearCalls();
    proxies_->calls.clear();
    engine::EngineDone();

    // The stop order differs from the start order: both SMTP servers are stopped before either SSL
    // one. RAProxyParams and StopNameServer must not be called during stop at all.
    EXPECT_TRUE(InOrder(proxies_->Merged(), {"StopSMTPServer", "POP3Stop", "SSLSMTPStop", "SSLPOP3Stop",
                                             "StopSocksServer", "StopWebSoft", "RequestMailTransferStop",
                                             "CloseMailOffice", "DestroyLegacyhubMMF"}));
    for (const auto& call : proxies_->Merged()) {
        EXPECT_NE(call, "RAProxyParams");
        EXPECT_NE(call, "StopNameServer");
    }
    EXPECT_EQ(statistics, 1);
    EXPECT_FALSE(mailxfer::control::Running(mailxfer::Server::kSMTP));

    auto texts = LogTexts();
    // The log ends with an empty line, the STOP separator, another empty line and, before them,
    // the writer's "statistika", so the separator is framed by blank lines.
    ASSERT_GE(texts.size(), 3u);
    EXPECT_EQ(texts.back(), "");
    EXPECT_NE(texts[texts.size() - 2].find("MailVyx MESSAGING SERVER v. 4.0 STOP ---"), std::string::npos);
    EXPECT_EQ(texts[texts.size() - 3], "");
    EXPECT_EQ(texts[texts.size() - 4], "statistika");

    // Late notifications and posted texts reach no log any more.
    const auto before = LogLines();
    engine::EngineProcessMessage(engine::kMsgSMTP, 0, reinterpret_cast<std::intptr_t>("pozdě"));
    engine::EngineProcessMessage(engine::kMsgOutsideText, 0, reinterpret_cast<std::intptr_t>("pozdě"));
    engine::PostLogMessage(engine::kMsgWebSoft, "pozdě");
    Pump();
    EXPECT_EQ(LogLines(), before);
    EXPECT_EQ(engine::PostedTextsAlive(), 0);
}

TEST_F(EngineOrder, StopGoesOnWhenTheMailTransferLibraryDoesNotFinish) {
    ASSERT_EQ(Init({"/EMI:" + officeDir_.string()}), engine::kStartOk);
    // Holding the library's stop forces the bounded wait to expire. The 3000 ms limit then appears
    // as "3 sec." in the timeout line, which must come before the STOP line.
    mailxfer::control::HoldMailTransferStop(true);
    engine::RunState().MailTransferStopTimeoutMs = 3000;
    engine::EngineDone();  // the fake clock lets the bounded wait pass at once
    const auto texts = LogTexts();
    std::size_t timeoutLine = texts.size(), stopLine = texts.size();
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (texts[i] == "SMTP: Knihovna pro přenos pošty neukončila činnost do 3 sec., ukončování pokračuje bez ní.")
            timeoutLine = i;
        if (texts[i].find("v. 4.0 STOP ---") != std::string::npos) stopLine = i;
    }
    EXPECT_LT(timeoutLine, stopLine);
    EXPECT_LT(stopLine, texts.size());
    // Without a writer of its own the host still gets the statistics block in front of the STOP line.
    const auto statistics = std::find(texts.begin(), texts.end(), "Statistika:");
    ASSERT_NE(statistics, texts.end());
    EXPECT_LT(static_cast<std::size_t>(statistics - texts.begin()), stopLine);
    EXPECT_EQ(engine::RunState().MailTransferStop.Pending, 0);
    // Releases the held stop after MailTransferStop.Pending has been checked back at 0.
    mailxfer::control::FinishMailTransferStop();
}

}  // namespace
}  // namespace enginetest
