/*
 * Builds one CSV record from a FaxLogEntry, cleans every text field, converts to Windows-1250 and
 * appends it. The column header is added only when the file does not exist yet.
 */
#include "outside/gwcore/fax_log.h"

#include <system_error>

#include "common/atomic_file.h"
#include "common/codepage.h"
#include "outside/gwcore/queue_stats.h"

namespace gwcore {
namespace {

// A field must not carry the delimiter or a line break into the file.
std::string Clean(std::string text, const std::string& delimiter) {
    // Line breaks become spaces first, then every occurrence of the delimiter, which may be
    // several characters, is replaced by one space.
    for (char& c : text)
        if (c == '\r' || c == '\n') c = ' ';
    std::size_t pos;
    while (!delimiter.empty() && (pos = text.find(delimiter)) != std::string::npos) text.replace(pos, delimiter.size(), " ");
    return text;
}

}  // namespace

bool AppendFaxLog(const FaxLogEntry& e, const std::filesystem::path& folder) {
    // Read on every call, so a delimiter changed between records applies to the next record while
    // the header keeps the old one.
    std::string d = GetListDelimiter().value_or(";");
    if (d.empty()) d = ";";
    std::filesystem::path file = (folder.empty() ? std::filesystem::current_path() : folder) / kFaxLogName;
    std::error_code ec;
    std::string out;
    if (!std::filesystem::exists(file, ec))
        out += "Odesilatel" + d + "Druh" + d + "Adresát" + d + "Číslo" + d + "Vytvořeno" + d + "Provedeno" + d +
               "Doba" + d + "ID" + d + "Velikost" + d + "Pokusy" + d + "Směr\r\n";
    std::string line = Clean(e.sender, d) + d + Clean(e.kind, d) + d + Clean(e.destination, d) + d + Clean(e.number, d) +
                       d + Clean(e.created, d) + d + Clean(e.done, d) + d + std::to_string(e.durationSeconds) + d +
                       Clean(e.messageId, d) + d + std::to_string(e.size) + d + std::to_string(e.attempts) + d +
                       (e.sent ? "0" : "1");
    line = common::Utf8ToCp1250(line);
    // The limit applies to the converted record without its line end; the header is never cut.
    if (line.size() > kMaxFaxLogLine) line.resize(kMaxFaxLogLine);
    out = common::Utf8ToCp1250(out) + line + "\r\n";
    return !common::AppendFile(file, out);
}

}  // namespace gwcore
