#pragma once
// The fax log "ostrela.csv" in the program's current directory, which the server's fax report reads:
// a header line, then one line per fax sent or received (at most 512 characters), fields separated by
// the core's list delimiter (";" when none is set), Windows-1250. The transports that would write it
// are simulated, so tests and demos log their faxes through here.
#include <cstdint>
#include <filesystem>
#include <string>

namespace gwcore {

inline constexpr char kFaxLogName[] = "ostrela.csv";
inline constexpr std::size_t kMaxFaxLogLine = 512;

struct FaxLogEntry {
    std::string sender;
    std::string kind = "F";         // contains F for a fax
    std::string destination;        // recipient when received
    std::string number;             // dialled number, or detected DTMF digits when received
    std::string created, done;      // creation and sending/reception time as text
    std::uint32_t durationSeconds = 0;
    std::string messageId;
    std::uint32_t size = 0;
    std::uint32_t attempts = 1;
    bool sent = true;               // direction: "0" sent, "1" received
};

// Appends one record, writing the header first when the file is new; `folder` empty = the current
// directory. False when the file cannot be written.
bool AppendFaxLog(const FaxLogEntry& entry, const std::filesystem::path& folder = {});

}  // namespace gwcore
