/*
 * Builds the text that lists what is connected right now. Mail sessions come from MailSessions,
 * then gateway connections from GateConnections, then user counts for the servers that are
 * running. Each non-empty group is followed by an empty line. ListConnections gathers everything
 * into a vector of lines, with each connection taking one line or two according to oneLine, and
 * LogConnections writes the two-line form to the log under a heading.
 */
#include "engine/connection_list.h"

#include "engine/connection_counts.h"
#include "engine/engine_log.h"
#include "engine/engine_state.h"
#include "engine/run_state.h"
#include "engine/status_text.h"
#include "outside/mailxfer/counters.h"

namespace engine {

namespace {

constexpr const char* kGateKindNames[] = {"MailVyx (TCP/IP)", "MailVyx (TAPI)", "MailVyx (CAPI)", "MailVyx (LAN)",
                                          "Fax (TAPI)",       "Fax (CAPI)",     "Fax (Internet)", "SMS (modem)",
                                          "SMS (WWW)",        "Hlas"};

// Kinds past the end of the name table come out as a phrase with the raw number, so an unexpected
// value still yields a readable line.
std::string GateKindName(std::uint32_t kind) {
    if (kind < std::size(kGateKindNames)) return kGateKindNames[kind];
    return "neznámého druhu " + std::to_string(kind);
}

// "    po dobu ..., vysláno n B, přijato n B" and the rate when the connection lasted a second or more.
std::string CountsPart(common::TDateTime start, std::uint64_t sent, std::uint64_t received) {
    // The duration runs from the start stamp to the engine's tick time, not to the wall clock.
    const std::int64_t seconds = SpanSeconds(Engine().TickTime - start);
    std::string text = "    po dobu " + FormatDuration(seconds) + ", vysláno " + std::to_string(sent) +
                       " B, přijato " + std::to_string(received) + " B";
    // The rate is added only from one second on, which also keeps the division away from zero; 10
    // s with 3000 B sent and 7000 B received gives "(1000 B/s)".
    if (seconds >= 1) text += " (" + std::to_string((sent + received) / static_cast<std::uint64_t>(seconds)) + " B/s)";
    return text;
}

void AddEntry(std::vector<std::string>& lines, bool oneLine, const std::string& first, const std::string& second) {
    if (oneLine) {
        lines.push_back(first + " " + second);
    } else {
        lines.push_back(first);
        lines.push_back(second);
    }
}

// Rebuilds a 64-bit byte count from the two 32-bit halves the gateway reports; low 5 and high 1
// give 4294967301.
std::uint64_t Join(std::uint32_t low, std::uint32_t high) { return (static_cast<std::uint64_t>(high) << 32) | low; }

}  // namespace

std::vector<std::string> ListConnections(bool oneLine) {
    const EngineRunState& r = RunState();
    std::vector<std::string> lines;
    bool found = false;

    bool anySession = false;
    // Sessions whose direction is neither outgoing nor incoming are skipped and add no line.
    for (const MailSession& s : MailSessions()) {
        std::string first = "[" + std::to_string(s.number);
        if (s.direction == mailxfer::kOutgoing) {
            first += "] odchozí volání na ";
        } else if (s.direction == mailxfer::kIncoming) {
            first += "] příchozí volání od ";
        } else {
            continue;
        }
        first += s.peer + ", služba " + s.kind + ", spojeno od " + FormatStampShort(s.start) + ",";
        AddEntry(lines, oneLine, first, CountsPart(s.start, s.sent, s.received));
        anySession = true;
    }
    // An empty line closes the group only when it got at least one entry, and found records that
    // something was listed.
    if (anySession) {
        lines.emplace_back();
        found = true;
    }

    const std::vector<gwcore::GateConnection> gate = GateConnections();
    for (const auto& g : gate) {
        const common::TDateTime start = TimeStampToDateTime(g[kGateConnStart]);
        const std::string first = std::string(g[kGateConnKind] & kGateConnOutgoing ? "Odchozí" : "příchozí") + " spojení " +
                                  GateKindName(g[kGateConnKind] & kGateConnKindMask) + ", spojeno od " + FormatStampShort(start) + ",";
        AddEntry(lines, oneLine, first,
                 CountsPart(start, Join(g[kGateConnSentLow], g[kGateConnSentHigh]),
                            Join(g[kGateConnReceivedLow], g[kGateConnReceivedHigh])));
    }
    if (!gate.empty()) {
        lines.emplace_back();
        found = true;
    }

    // Counts of zero or less print nothing and leave found unchanged.
    auto users = [&](const char* label, int n) {
        if (n <= 0) return;
        lines.push_back(std::string(label) + std::to_string(n) + " navázaných spojení.");
        found = true;
    };
    if (r.SocksRunning) users("SOCKS server: ", GetSocksUserCount());
    if (r.WebServerRunning) {
        users("WWW server: ", GetWWWUserCount());
        users("HTTP proxy: ", GetHTTPProxyUserCount());
        users("FTP proxy: ", GetFTPUserCount());
    }
    if (r.RAProxyRunning) users("RealAudio proxy: ", GetStreamingUserCount());

    // With no session, gateway connection or user count, the whole list is replaced by a single
    // sentence saying that no connection is established.
    if (!found) lines = {"V tomto okamžiku není navázáno žádné spojení."};
    return lines;
}

void LogConnections() {
    WriteLogLine("");
    WriteLogLine("Navázaná spojení:");
    WriteLogLine("");
    for (const std::string& line : ListConnections(false)) WriteLogLine(line);
}

}  // namespace engine
