/*
 * Keeps an append-only, per-source event log as text lines under the data folder, with an optional
 * copy of each event sent to syslog. ReportEvent turns an event into one tab-separated line.
 * ReadEventLog splits those lines back into EventRecord values. Escape and Unescape keep tabs and
 * line breaks inside texts from breaking the line format. The only shared state is the syslog
 * switch, which SetEventLogSyslog sets and every ReportEvent reads.
 */
#include "compat/win/eventlog.h"

#include <syslog.h>

#include <atomic>
#include <cstdio>

#include "common/atomic_file.h"
#include "common/clock.h"
#include "common/data_root.h"

namespace win {
namespace {

// Atomic, so the switch may be flipped while other threads are reporting.
std::atomic<bool> toSyslog{false};

// Replaces path separators, colons and NUL with '_' so a source always names one file in the
// eventlog folder; "App/Svc" gives "App_Svc.log".
std::filesystem::path LogFile(std::string_view source) {
    std::string name(source);
    for (auto& c : name)
        if (c == '/' || c == '\\' || c == '\0' || c == ':') c = '_';
    // Without the prefix these names would not give a file of their own: "" becomes "_.log" and
    // ".." becomes "_...log".
    if (name.empty() || name == "." || name == "..") name = "_" + name;
    return common::DataDir("eventlog") / (name + ".log");
}

// Backslash is escaped first among equals, so "a\tb" (a real tab) becomes the four characters a,
// backslash, t, b, and the record stays on one tab-separated line.
std::string Escape(std::string_view s) {
    std::string out;
    for (char c : s) {
        if (c == '\\') out += "\\\\";
        else if (c == '\t') out += "\\t";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else out += c;
    }
    return out;
}

// Reverses Escape; a backslash before any other character yields that character, and a lone
// trailing backslash is kept as it is.
std::string Unescape(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            const char n = s[++i];
            out += n == 't' ? '\t' : n == 'n' ? '\n' : n == 'r' ? '\r' : n;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Linear search over the six types, matching the exact spelling that EventTypeName produces;
// anything else gives nullopt.
std::optional<EventType> TypeFromName(std::string_view n) {
    for (auto t : {EventType::kSuccess, EventType::kError, EventType::kWarning, EventType::kInformation,
                   EventType::kAuditSuccess, EventType::kAuditFailure})
        if (EventTypeName(t) == n) return t;
    return std::nullopt;
}

}  // namespace

std::string_view EventTypeName(EventType type) {
    switch (type) {
    case EventType::kSuccess: return "Success";
    case EventType::kError: return "Error";
    case EventType::kWarning: return "Warning";
    case EventType::kInformation: return "Information";
    case EventType::kAuditSuccess: return "AuditSuccess";
    case EventType::kAuditFailure: return "AuditFailure";
    }
    // Reached only for a value outside the six enumerators, which is then written as Information.
    return "Information";
}

bool EventSource::Report(EventType type, std::uint16_t category, DWORD eventId,
                         const std::vector<std::string>& strings) const {
    return ReportEvent(source_, type, category, eventId, strings);
}

// One line an event: time, type, category, event id and the texts, separated by tabs.
bool ReportEvent(std::string_view source, EventType type, std::uint16_t category, DWORD eventId,
                 const std::vector<std::string>& strings) {
    // "%04d-..." needs 19 characters plus NUL, so the 32-byte buffer holds any four-digit year.
    const auto t = common::DecodeDateTime(common::GetClock().Now());
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    std::string line = stamp;
    line += "\t" + std::string(EventTypeName(type)) + "\t" + std::to_string(category) + "\t" +
            std::to_string(eventId);
    // Texts are escaped so a tab or newline in them cannot add fields or lines.
    for (const auto& s : strings) line += "\t" + Escape(s);
    line += "\n";
    if (toSyslog) {
        // Error and AuditFailure map to LOG_ERR, Warning to LOG_WARNING, and all other types to
        // LOG_INFO.
        const int prio = type == EventType::kError || type == EventType::kAuditFailure ? LOG_ERR
                         : type == EventType::kWarning                                  ? LOG_WARNING
                                                                                        : LOG_INFO;
        std::string text;
        // Syslog gets the raw texts joined by single spaces, not the escaped file form.
        for (const auto& s : strings) text += (text.empty() ? "" : " ") + s;
        ::syslog(LOG_DAEMON | prio, "%.*s[%u]: %s", static_cast<int>(source.size()), source.data(), eventId,
                 text.c_str());
    }
    // The event counts as reported when AppendFile's result is false; a syslog copy has no effect
    // on the result.
    return !common::AppendFile(LogFile(source), line);
}

std::vector<EventRecord> ReadEventLog(std::string_view source) {
    std::vector<EventRecord> out;
    const auto text = common::ReadFileText(LogFile(source));
    // A missing or unreadable log yields an empty list.
    if (!text) return out;
    std::size_t pos = 0;
    while (pos < text->size()) {
        auto end = text->find('\n', pos);
        if (end == std::string::npos) end = text->size();
        const std::string_view line(text->data() + pos, end - pos);
        // After the final '\n' pos equals the size, so a trailing newline adds no empty record.
        pos = end + 1;
        std::vector<std::string_view> f;
        std::size_t p = 0;
        for (;;) {
            const auto tab = line.find('\t', p);
            f.push_back(line.substr(p, tab == std::string_view::npos ? std::string_view::npos : tab - p));
            if (tab == std::string_view::npos) break;
            p = tab + 1;
        }
        // Blank lines, lines with fewer than the four fixed fields, and lines with an unknown type
        // name are skipped.
        if (f.size() < 4) continue;
        const auto type = TypeFromName(f[1]);
        if (!type) continue;
        EventRecord r;
        r.time = std::string(f[0]);
        r.source = std::string(source);
        r.type = *type;
        // Non-numeric fields parse as 0 and are not rejected.
        r.category = static_cast<std::uint16_t>(std::strtoul(std::string(f[2]).c_str(), nullptr, 10));
        r.eventId = static_cast<DWORD>(std::strtoul(std::string(f[3]).c_str(), nullptr, 10));
        for (std::size_t i = 4; i < f.size(); ++i) r.strings.push_back(Unescape(f[i]));
        out.push_back(std::move(r));
    }
    return out;
}

void SetEventLogSyslog(bool on) { toSyslog = on; }

}  // namespace win
