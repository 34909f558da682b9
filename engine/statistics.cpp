/*
 * Collects the engine's statistics as two parallel lists with a label and a value per row, and an
 * empty pair as a gap between groups. The values come from the run state, the web server and SOCKS
 * records, the mail-transfer library's SMTP and POP3 counters, and the gateway statistics record,
 * each read by byte offset. LogStatistics writes the rows to the log under a heading.
 */
#include "engine/statistics.h"

#include <array>
#include <cstdint>

#include "engine/engine_log.h"
#include "engine/engine_state.h"
#include "engine/run_state.h"
#include "engine/status_text.h"
#include "engine/text_utils.h"
#include "outside/circuitgw/socks.h"
#include "outside/gwcore/queue_stats.h"
#include "outside/mailxfer/counters.h"
#include "outside/webgate/webgate.h"

namespace engine {

namespace {

// Web server counters (36-byte record).
constexpr std::size_t kZizProxyReceivedLow = 4, kZizProxyReceivedHigh = 24;
// Byte counters are 64-bit values split into a low and a high 32-bit word at separate offsets;
// each pair goes to ScaledBytes.
constexpr std::size_t kZizProxySentLow = 8, kZizProxySentHigh = 28;
constexpr std::size_t kZizWWWSentLow = 16, kZizWWWSentHigh = 32;
constexpr std::size_t kZizPagesSent = 20;
// SOCKS counters (40-byte record).
constexpr std::size_t kSocks4ReceivedLow = 4, kSocks4ReceivedHigh = 24;
constexpr std::size_t kSocks4SentLow = 8, kSocks4SentHigh = 28;
constexpr std::size_t kSocks5ReceivedLow = 16, kSocks5ReceivedHigh = 32;
constexpr std::size_t kSocks5SentLow = 20, kSocks5SentHigh = 36;
// Voice counters of the gateway statistics record, 64-bit.
constexpr std::size_t kGateVoiceSize = 280, kGateVoiceNumber = 288;

// One gateway row: its label and the byte offsets of its count and of its total size, each read as
// a 32-bit value.
struct GateRow {
    const char* label;
    std::size_t number, size;
};

constexpr GateRow kMailVyxRows[] = {
    {"Počet a celková velikost zásilek přijatých MailVyx protokolem po TCP/IP:", 16, 0},
    {"Počet a celková velikost zásilek odeslaných MailVyx protokolem po TCP/IP:", 20, 8},
    {"Počet a celková velikost zásilek přijatých MailVyx protokolem po TAPI zař.:", 44, 28},
    {"Počet a celková velikost zásilek odeslaných MailVyx protokolem po TAPI zař.:", 48, 36},
    {"Počet a celková velikost zásilek přijatých MailVyx protokolem po CAPI zař.:", 72, 56},
    {"Počet a celková velikost zásilek odeslaných MailVyx protokolem po CAPI zař.:", 76, 64},
    {"Počet a celková velikost zásilek přijatých MailVyx protokolem po LAN:", 100, 84},
    {"Počet a celková velikost zásilek odeslaných MailVyx protokolem po LAN:", 104, 92},
};
constexpr GateRow kFaxRows[] = {
    {"Počet a celková velikost faxů přijatých po TAPI zařízeních (modemy):", 184, 168},
    {"Počet a celková velikost faxů odeslaných po TAPI zařízeních (modemy):", 188, 176},
    {"Počet a celková velikost faxů přijatých po CAPI zařízeních (ISDN):", 128, 112},
    {"Počet a celková velikost faxů odeslaných po CAPI zařízeních (ISDN):", 132, 120},
    {"Počet a celková velikost faxů přijatých po GammaLink zařízení:", 212, 196},
    {"Počet a celková velikost faxů odeslaných po GammaLink zařízení:", 216, 204},
    {"Počet a celková velikost faxů přijatých přes Internet FAX:", 156, 140},
    {"Počet a celková velikost faxů odeslaných přes Internet FAX:", 160, 148},
};
constexpr GateRow kSMSRows[] = {
    {"Počet a celková velikost SMS přijatých přes modem:", 248, 224},
    {"Počet a celková velikost SMS odeslaných přes modem:", 256, 232},
    {"Počet a celková velikost SMS odeslaných přes WWW:", 264, 240},
};

// Reads a little-endian 32-bit value. An offset past the end gives 0, so a short record shows
// zeros. Example: bytes 01 02 00 00 give 513.
std::uint32_t Get32(std::span<const std::uint8_t> b, std::size_t at) {
    if (at + 4 > b.size()) return 0;
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

// The low word comes first, then the high word; either half past the end reads as 0.
std::uint64_t Get64(std::span<const std::uint8_t> b, std::size_t at) {
    return Get32(b, at) | (static_cast<std::uint64_t>(Get32(b, at + 4)) << 32);
}

// Stores a 32-bit value little-endian, the reverse of Get32.
void Put32(std::span<std::uint8_t> b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Number scaled without its unit letter, size scaled with it.
std::string CountAndSize(const mailxfer::LongCounter& number, const mailxfer::LongCounter& size) {
    char unit = ' ';
    const std::uint32_t n = mailxfer::TwoUnsignedLongsToLong(number.low, number.high, unit);
    return FormatThousands(n) + " (" + ScaledBytes(size.low, size.high) + ")";
}

}  // namespace

void BuildStatistics(std::vector<std::string>& labels, std::vector<std::string>& values) {
    const EngineRunState& r = RunState();
    const TServerSettings& s = Engine().Settings;
    labels.clear();
    values.clear();
    auto add = [&](std::string label, std::string value) {
        labels.push_back(std::move(label));
        values.push_back(std::move(value));
    };
    auto gap = [&] { add("", ""); };

    add("Start serveru:", FormatStampLong(r.StartTime));
    // The dial-up rows appear only when dial-up is on and supported. They show one of connected
    // since, disconnected since or never connected, then a total once ConnectTime has been set.
    if (IsOn(s.DialUpOn) && r.DialUpSupported) {
        gap();
        if (r.DialConnection != 0 && r.Online) {
            add("Dial-up připojení je navázáno od:",
                FormatStampLong(r.ConnectTime) + ", t.j. celkem " + FormatDuration(r.ConnectedSeconds));
        } else if (r.HangUpTime != 0) {
            add("Dial-up připojení je rozpojeno od:", FormatStampLong(r.HangUpTime));
        } else {
            add("Dial-up připojení nebylo dosud navázáno", "");
        }
        if (r.ConnectTime != 0) {
            add("Celková doba trvání navázaného dial-up připojení:", FormatDuration(r.ConnectedSecondsTotal));
        }
    }

    std::array<std::uint8_t, webgate::kZizOzizSize> ziz{};
    // Each library record starts with its own size, set here before the query. A failed query
    // zeroes the record, so every row from it shows 0.
    Put32(ziz, 0, webgate::kZizOzizSize);
    if (!webgate::GetZizOzizInfo(ziz)) ziz.fill(0);
    gap();
    add("Počet bytů přijatých HTTP proxy:", ScaledBytes(Get32(ziz, kZizProxyReceivedLow), Get32(ziz, kZizProxyReceivedHigh)));
    add("Počet bytů odeslaných HTTP proxy:", ScaledBytes(Get32(ziz, kZizProxySentLow), Get32(ziz, kZizProxySentHigh)));

    std::array<std::uint8_t, circuitgw::kSocksInfoSize> socks{};
    Put32(socks, 0, circuitgw::kSocksInfoSize);
    if (!circuitgw::GetSocksInfo(socks)) socks.fill(0);
    gap();
    add("Počet bytů přijatých SOCKS 4/SOCKS 5 serverem:",
        ScaledBytes(Get32(socks, kSocks4ReceivedLow), Get32(socks, kSocks4ReceivedHigh)) + " / " +
            ScaledBytes(Get32(socks, kSocks5ReceivedLow), Get32(socks, kSocks5ReceivedHigh)));
    add("Počet bytů odeslaných SOCKS 4/ SOCKS 5 serverem:",
        ScaledBytes(Get32(socks, kSocks4SentLow), Get32(socks, kSocks4SentHigh)) + " / " +
            ScaledBytes(Get32(socks, kSocks5SentLow), Get32(socks, kSocks5SentHigh)));

    gap();
    // The page and WWW byte counters come from the same web server record read above.
    add("Počet stran vyslaných WWW serverem:", FormatThousands(Get32(ziz, kZizPagesSent)));
    add("Počet bytů vyslaných WWW serverem:", ScaledBytes(Get32(ziz, kZizWWWSentLow), Get32(ziz, kZizWWWSentHigh)));

    mailxfer::LongCounter smtpSent, smtpSentSize, smtpReceived, smtpReceivedSize, pop3Received, pop3ReceivedSize,
        pop3Fetched, pop3FetchedSize;
    mailxfer::GetStat2(smtpSent, smtpSentSize, smtpReceived, smtpReceivedSize, pop3Received, pop3ReceivedSize,
                       pop3Fetched, pop3FetchedSize);
    gap();
    add("Počet a celková velikost odeslaných SMTP zásilek:", CountAndSize(smtpSent, smtpSentSize));
    add("Počet a celková velikost přijatých SMTP zásilek:", CountAndSize(smtpReceived, smtpReceivedSize));
    gap();
    add("Počet a celková velikost zásilek vyžádaných od POP3 serveru:", CountAndSize(pop3Fetched, pop3FetchedSize));
    add("Počet a celková velikost přijatých POP3 zásilek:", CountAndSize(pop3Received, pop3ReceivedSize));

    // Gateway rows show raw counts and sizes with thousands separators and a B suffix, unlike the
    // scaled byte values above.
    const auto gate = gwcore::GetStatistics();
    auto gateRows = [&](std::span<const GateRow> rows) {
        gap();
        for (const GateRow& row : rows) {
            add(row.label, FormatThousands(Get32(gate, row.number)) + " (" + FormatThousands(Get32(gate, row.size)) + " B)");
        }
    };
    gateRows(kMailVyxRows);
    gateRows(kFaxRows);
    gateRows(kSMSRows);
    gap();
    // The voice counters are 64-bit and printed with std::to_string, without thousands separators.
    add("Počet a celková velikost přijatých hlasových zásilek:",
        std::to_string(Get64(gate, kGateVoiceNumber)) + " (" + std::to_string(Get64(gate, kGateVoiceSize)) + " B)");
}

void LogStatistics() {
    std::vector<std::string> labels, values;
    BuildStatistics(labels, values);
    // Label and value are joined directly, so each gap row becomes an empty log line.
    WriteLogLine("");
    WriteLogLine("Statistika:");
    WriteLogLine("");
    for (std::size_t i = 0; i < labels.size(); ++i) WriteLogLine(labels[i] + values[i]);
}

}  // namespace engine
