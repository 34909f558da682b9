#pragma once
// The event log: ReportEvent appends one line per event to DataRoot()/eventlog/<source>.log (one
// write(2) with O_APPEND, so several processes may report at once). Optionally each event also goes to
// syslog. ReadEventLog reads the lines back for tests and for tools that show the log.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "compat/win/types.h"

namespace win {

enum class EventType : std::uint16_t {
    kSuccess = 0,
    kError = 1,
    kWarning = 2,
    kInformation = 4,
    kAuditSuccess = 8,
    kAuditFailure = 16,
};

struct EventRecord {
    std::string time;  // "yyyy-mm-dd hh:nn:ss" local time
    std::string source;
    EventType type = EventType::kInformation;
    std::uint16_t category = 0;
    DWORD eventId = 0;
    std::vector<std::string> strings;
    bool operator==(const EventRecord&) const = default;
};

// RegisterEventSource / ReportEvent / DeregisterEventSource.
class EventSource {
public:
    explicit EventSource(std::string source) : source_(std::move(source)) {}
    const std::string& Name() const { return source_; }
    bool Report(EventType type, std::uint16_t category, DWORD eventId,
                const std::vector<std::string>& strings) const;

private:
    std::string source_;
};

bool ReportEvent(std::string_view source, EventType type, std::uint16_t category, DWORD eventId,
                 const std::vector<std::string>& strings);
std::vector<EventRecord> ReadEventLog(std::string_view source);
// Sends events to syslog as well (off by default).
void SetEventLogSyslog(bool on);
std::string_view EventTypeName(EventType type);

}  // namespace win
