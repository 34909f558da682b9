/*
 * Wraps the trace of admin_log with a second, optional trace file and gives the administration its
 * small helpers, most of them plain forwards to the store and common routines. StartAdminLibrary
 * must run before any trace: it sets the switches of both files from whether each file exists at
 * that moment, so a file created later is ignored until the next start. The second file's switch
 * and every append to it share one mutex in a singleton, so lines written by different threads do
 * not interleave.
 */
#include "adminlib/admin_helpers.h"

#include <filesystem>
#include <mutex>

#include "adminlib/admin_log.h"
#include "common/atomic_file.h"
#include "common/codepage.h"
#include "common/dos_codepage.h"
#include "common/record.h"
#include "compat/win/system.h"
#include "outside/wmcore/config.h"
#include "outside/wmcore/paths.h"
#include "outside/wmcore/win_errors.h"
#include "store/dates.h"
#include "store/io_state.h"
#include "store/session_link.h"

namespace adminlib {
namespace {

// The second trace file; lines are appended only when it existed at the last StartAdminLibrary.
constexpr char kSecondLog[] = "C:\\MAILVYXX.ERR";
constexpr char kStartLine[] = "**************** START ******************";
constexpr char kEndLine[] = "**************** KONEC ******************";

// The switch is read and each append is done under mu, so a start that changes the switch cannot
// overlap a write.
struct SecondLog {
    std::mutex mu;
    bool enabled = false;
};
// Allocated once and never deleted, so the state stays usable from code that runs during static
// destruction.
SecondLog& Second() {
    static SecondLog* s = new SecondLog;
    return *s;
}

}  // namespace

void StartAdminLibrary() {
    // No configuration is loaded until an office is opened.
    wmcore::wmSetEMIPointer(nullptr);
    // LoadAdminLog sets the first file's switch and writes its start line before the second switch
    // is read, so the first file gets its start line first.
    LoadAdminLog();
    {
        std::lock_guard lock(Second().mu);
        std::error_code ec;
        // The error_code overload is used, so a missing or unreadable path turns the switch off
        // instead of throwing.
        Second().enabled = std::filesystem::is_regular_file(wmcore::HostPath(kSecondLog), ec);
    }
    WriteDebugLogX(kStartLine);
}

void EndAdminLibrary() {
    // Trace goes to the sink if one is set, else to the first file when it is on; the same line
    // then goes to the second file.
    Trace(kEndLine);
    WriteDebugLogX(kEndLine);
}

void WriteDebugLog(std::string_view text) {
    Trace(text);
}

void WriteDebugLogX(std::string_view text) {
    std::lock_guard lock(Second().mu);
    // Off: the text is dropped without touching the disk. On: the line is encoded as Windows-1250
    // and ended with CR LF, and the append result is discarded, so a failing write is silent.
    if (!Second().enabled) return;
    (void)common::AppendFile(wmcore::HostPath(kSecondLog),
                             common::EncodeText(text, common::CodePage::kCp1250) + "\r\n");
}

void LogLastError(std::string_view text) {
    const int code = static_cast<int>(win::GetLastError());
    Trace(std::string(text) + " LastError: " + std::to_string(code) + " " + wmcore::WinErrorMessage(code));
}

void LogIOError(std::string_view text) {
    const int code = store::PendingIOResult();
    // A zero result appends nothing after the final space, e.g. "Save 0 ".
    Trace(std::string(text) + " " + std::to_string(code) + " " +
          (code ? wmcore::WinErrorMessage(code) : std::string()));
}

void LogBoolean(std::string_view text, bool value) {
    TraceBool(text, value);
}

std::string MaskedPassword(std::string_view password) {
    // Any non-empty password shows as eight asterisks whatever its length, so the trace tells only
    // whether one was given.
    return password.empty() ? std::string() : "********";
}

std::string ConvertWinToDos(std::string_view cp1250) {
    return common::WinToDos(cp1250);
}
std::string ConvertDosToWin(std::string_view cp852) {
    return common::DosToWin(cp852);
}
std::string UpperCaseNational(std::string_view cp852) {
    return common::DosUpperCase(cp852);
}

std::string IntToStrPadded(std::int64_t value, std::size_t width) {
    return store::NumToStrPadded(value, width);
}

int CompareUnsigned(std::uint32_t a, std::uint32_t b) {
    // Compares without subtracting: a=1, b=4294967295 gives -1, where a difference taken in int
    // would overflow.
    return a < b ? -1 : (a > b ? 1 : 0);
}

std::string ExpandTabs(std::string_view text) {
    return store::ExpandTabs(text, 255);
}

std::string ExtractParenthesized(std::string_view text) {
    return store::ParenthesisContentUpper(text);
}

std::uint32_t DateTimeRecToFileDate(std::uint16_t year, std::uint16_t month, std::uint16_t day,
                                    std::uint16_t hour, std::uint16_t minute, std::uint16_t second) {
    return store::EncodeFileDate(store::DateRecord{year, month, day, hour, minute, second});
}

std::uint32_t GetFileDateNow() {
    return store::GetFileDateNow();
}

std::string GetBinderyObjectDisplayName(std::string_view fullName, std::string_view objectName) {
    // Example: full name "Mail Admin" and object "ADMIN" give "Mail Admin (ADMIN)"; an empty full
    // name gives "ADMIN".
    if (fullName.empty()) return std::string(objectName);
    return common::CutChars(fullName, 80) + " (" + std::string(objectName) + ")";
}

std::string StripTrailingBackslash(std::string_view path) {
    return store::RemoveTrailingBackslash(path);
}

std::string WithSeparator(std::string_view dir) {
    return store::WithSeparator(dir);
}

std::string ReadHeapString(const unsigned char* heapString) {
    // A null pointer reads as empty text. Byte 0 holds the length and the text follows it: bytes
    // 3,'A','B','C' give "ABC".
    if (!heapString) return {};
    return std::string(reinterpret_cast<const char*>(heapString + 1), heapString[0]);
}

}  // namespace adminlib
