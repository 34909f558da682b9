/*
 * Turns engine state into display text: durations, time stamps, byte counts and the status line.
 * Durations flow one way. A TDateTime span is cut to whole seconds by SpanSeconds, the seconds are
 * split into days, hours, minutes and seconds, and the four-part overload joins the non-zero
 * parts. BuildStatusText reads the settings and run state to pick which parts appear. It fetches
 * the mail session list and the gateway connection list at most once per call, and only when some
 * part needs them, then counts each part by kind and direction.
 */
#include "engine/status_text.h"

#include <cmath>
#include <cstdio>

#include "engine/connection_counts.h"
#include "engine/engine_log.h"
#include "engine/engine_state.h"
#include "engine/instance_names.h"
#include "engine/run_state.h"
#include "engine/text_utils.h"
#include "outside/mailxfer/counters.h"

namespace engine {

namespace {

constexpr std::int64_t kSecondsPerDay = 86400;

// The voice part counts this single connection kind; the other gateway parts use the ranges 0–3,
// 4–6 and 7–8 given in BuildStatusText.
constexpr std::uint32_t kGateVoiceKind = 9;

// Per-direction tally for one status part; InOutText prints it as in/out, so 3 incoming and 1
// outgoing give "3/1".
struct InOut {
    int in = 0, out = 0;
};

std::string InOutText(const InOut& c) { return std::to_string(c.in) + "/" + std::to_string(c.out); }

// Counts the sessions whose kind equals either the plain or the SSL name; a matching session whose
// direction is neither value adds to neither count.
InOut MailCount(const std::vector<MailSession>& sessions, std::string_view plain, std::string_view ssl) {
    InOut c;
    for (const auto& s : sessions) {
        if (s.kind != plain && s.kind != ssl) continue;
        if (s.direction == mailxfer::kIncoming) ++c.in;
        if (s.direction == mailxfer::kOutgoing) ++c.out;
    }
    return c;
}

// The kind is the masked field and must fall in first..last inclusive; the outgoing flag bit
// decides the side, so any connection without it counts as incoming.
InOut GateCount(const std::vector<gwcore::GateConnection>& connections, std::uint32_t first, std::uint32_t last) {
    InOut c;
    for (const auto& g : connections) {
        const std::uint32_t kind = g[kGateConnKind] & kGateConnKindMask;
        if (kind < first || kind > last) continue;
        if (g[kGateConnKind] & kGateConnOutgoing) {
            ++c.out;
        } else {
            ++c.in;
        }
    }
    return c;
}

// Keeps only the last two digits, zero-padded: 7 gives "07", 123 gives "23".
std::string TwoDigits(int n) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d", n % 100);
    return buf;
}

std::string ShortDate(common::TDateTime t) {
    const common::CivilTime c = common::DecodeDateTime(t);
    return TwoDigits(c.day) + "." + TwoDigits(c.month) + "." + TwoDigits(c.year);
}

}  // namespace

// Each part is appended only if non-zero, with ", " before all but the first, so 1 day, 0 h, 5
// min, 0 s gives "1 dnů, 5 min.". The fallback can only fire when every part is zero, because a
// non-zero seconds value has already produced text.
std::string FormatDuration(std::int64_t days, int hours, int minutes, int seconds) {
    std::string text;
    auto add = [&](std::int64_t n, const char* unit) {
        if (n == 0) return;
        if (!text.empty()) text += ", ";
        text += std::to_string(n) + unit;
    };
    add(days, " dnů");
    add(hours, " hod.");
    add(minutes, " min.");
    add(seconds, " sec.");
    if (text.empty()) text = std::to_string(seconds) + " sec.";
    return text;
}

// Splits by whole days, then hours and minutes of the remainder: 90061 s gives 1 day, 1 h, 1 min,
// 1 s. Negative input is clamped first so no part comes out negative.
std::string FormatDuration(std::int64_t seconds) {
    if (seconds < 0) seconds = 0;
    return FormatDuration(seconds / kSecondsPerDay, static_cast<int>(seconds % kSecondsPerDay / 3600),
                          static_cast<int>(seconds % 3600 / 60), static_cast<int>(seconds % 60));
}

// The span is in days, so 1.5 gives 129600. Rounding to the nearest millisecond before the integer
// division stops a span of whole seconds that lands just below its value in floating point from
// losing a second.
std::int64_t SpanSeconds(common::TDateTime span) {
    if (!(span > 0)) return 0;
    // Whole days and the time of day, decoded to the millisecond: a part of a second does not count.
    return static_cast<std::int64_t>(std::llround(span * kSecondsPerDay * 1000.0)) / 1000;
}

std::string FormatDuration(common::TDateTime span) { return FormatDuration(SpanSeconds(span)); }

std::string FormatStampShort(common::TDateTime t) { return common::FormatTime(t) + " " + ShortDate(t); }

std::string FormatStampLong(common::TDateTime t) {
    return common::FormatTime(t) + " " + CzechDayName(t) + " " + ShortDate(t) + " ";
}

// The library returns the scaled number and sets the unit letter; the letter is preset to a blank,
// which is what prints if it is left unchanged.
std::string ScaledBytes(std::uint32_t low, std::uint32_t high) {
    char unit = ' ';
    const std::uint32_t n = mailxfer::TwoUnsignedLongsToLong(low, high, unit);
    return FormatThousands(n) + std::string(1, unit) + "B";
}

// Splits the value into its low and high 32-bit halves: 0x100000005 becomes low 5, high 1.
std::string ScaledBytes(std::uint64_t value) {
    return ScaledBytes(static_cast<std::uint32_t>(value), static_cast<std::uint32_t>(value >> 32));
}

// Every part is followed by the separator, so a non-empty result ends with it.
std::string BuildStatusText(bool shortForm) {
    const EngineRunState& r = RunState();
    const TServerSettings& s = Engine().Settings;
    const std::string sep = shortForm ? "  " : "     ";
    std::string text;
    auto part = [&](const std::string& p) { text += p + sep; };

    if (IsOn(s.DialUpOn)) part(s.DialUpEntry + ": " + (r.Online ? "spojeno" : "rozpojeno"));
    if (s.ProxyServiceState == kServiceOn) {
        // The proxy count sums FTP, HTTP proxy and streaming users; SOCKS is shown only while the
        // proxy service is on.
        part("PROXY: " + std::to_string(GetFTPUserCount() + GetHTTPProxyUserCount() + GetStreamingUserCount()));
        if (IsOn(s.SocksServerOn)) part("SOCKS: " + std::to_string(GetSocksUserCount()));
    }
    if (s.WWWServiceState == kServiceOn) part("WWW: " + std::to_string(GetWWWUserCount()));
    const bool mailParts = s.SMTPServiceState == kServiceOn || s.POP3ServiceState == kServiceOn;
    // Fetched once and shared by the SMTP and POP3 counts; left empty when neither service is on.
    const std::vector<MailSession> sessions = mailParts ? MailSessions() : std::vector<MailSession>{};
    if (s.SMTPServiceState == kServiceOn) part("SMTP: " + InOutText(MailCount(sessions, "smtp", "ssl_smtp")));
    if (s.POP3ServiceState == kServiceOn) part("POP3: " + InOutText(MailCount(sessions, "pop3", "ssl_pop3")));

    const std::uint32_t gate = r.ActiveGateServices;
    if (gate & (kGateMailVyx | kGateFax | kGateFaxAPI | kGateSMS | kGateSMS2 | kGateVoice)) {
        // Fetched once for all gateway parts, and only when at least one of them is active.
        const std::vector<gwcore::GateConnection> connections = GateConnections();
        if (gate & kGateMailVyx) part("MailVyx: " + InOutText(GateCount(connections, 0, 3)));
        if (gate & (kGateFax | kGateFaxAPI)) part("Fax: " + InOutText(GateCount(connections, 4, 6)));
        if (gate & (kGateSMS | kGateSMS2)) part("SMS: " + InOutText(GateCount(connections, 7, 8)));
        // Voice calls have no direction worth telling apart on a status line.
        if (gate & kGateVoice) {
            const InOut voice = GateCount(connections, kGateVoiceKind, kGateVoiceKind);
            part("Hlas: " + std::to_string(voice.in + voice.out));
        }
    }
    return text;
}

std::string GetStatusBarText() { return BuildStatusText(true); }

}  // namespace engine
