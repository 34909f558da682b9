/*
 * Keeps the trace's enabled flag and process prefix in one never-destroyed object behind a mutex.
 * Each line is written by opening the host file in append mode, writing it and closing it.
 * LoadDebugLog must run first: until then the flag stays false and every write returns at once.
 */
#include "store/debug_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>

#include "common/clock.h"
#include "common/record.h"
#include "outside/wmcore/paths.h"
#include "outside/wmcore/win_errors.h"
#include "store/io_state.h"

namespace store {
namespace {

struct LogState {
    std::mutex mu;
    bool enabled = false;
    std::string prefix = "WM000000";
};

// Never destroyed: the end banner is written while the library's other objects go away.
LogState& State() {
    static LogState* s = new LogState;
    return *s;
}

std::string NowText(common::Clock& clock) {
    const auto now = clock.Now();
    return common::FormatDate(now) + " " + common::FormatTime(now);
}

void AppendLine(const std::string& line) {
    const auto path = wmcore::HostPath(kDebugLogPath);
    // O_APPEND | O_CREAT: an existing file is appended to, a deleted one created again.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    const std::string data = line + "\r\n";
    ssize_t ignored = ::write(fd, data.data(), data.size());
    (void)ignored;
    ::close(fd);
}

}  // namespace

void LoadDebugLog() { LoadDebugLog(common::GetRandom(), common::GetClock()); }

void LoadDebugLog(common::Random& random, common::Clock& clock) {
    auto& s = State();
    {
        std::lock_guard lock(s.mu);
        // Only the first six of the eight hex digits are kept, so 0x0ABCDEF1 gives "WM0ABCDE".
        const std::uint32_t n = random.Next32() % 0x0FFFFFFFu;  // 0 .. 0x0FFFFFFE
        char hex[9];
        std::snprintf(hex, sizeof hex, "%08X", n);
        s.prefix = std::string("WM") + std::string(hex, 6);
        std::error_code ec;
        // The flag is decided once here; creating the file later does not switch the trace on.
        s.enabled = std::filesystem::is_regular_file(wmcore::HostPath(kDebugLogPath), ec);
    }
    WriteDebugLog("******* START ******* storeapi " + NowText(clock));
}

void UnloadDebugLog() { UnloadDebugLog(common::GetClock()); }

void UnloadDebugLog(common::Clock& clock) { WriteDebugLog("******* KONEC ******* storeapi " + NowText(clock)); }

bool DebugLogEnabled() {
    std::lock_guard lock(State().mu);
    return State().enabled;
}

const std::string& DebugLogPrefix() { return State().prefix; }

void WriteDebugLogBytes(std::string_view bytes) {
    auto& s = State();
    std::string line;
    {
        std::lock_guard lock(s.mu);
        if (!s.enabled) return;
        // The line is built under the lock but written after it is released, so file I/O never
        // holds the mutex.
        line = s.prefix + " " + std::string(bytes);
    }
    // The cut to 255 bytes happens before AppendLine adds CR LF.
    if (line.size() > kDebugLineMax) line.resize(kDebugLineMax);
    // Clearing the pending result before and after keeps a failed open or write from reaching the
    // caller's next I/O check.
    SetPendingIOResult(0);
    AppendLine(line);
    SetPendingIOResult(0);
}

void WriteDebugLog(std::string_view text) {
    if (!DebugLogEnabled()) return;
    WriteDebugLogBytes(common::EncodeText(text, common::CodePage::kCp1250));
}

void LogLastError(std::string_view text) {
    const int code = LastError();
    WriteDebugLog(std::string(text) + " LastError: " + std::to_string(code) + " " + wmcore::WinErrorMessage(code));
}

void LogIOError(std::string_view text) {
    // The code is read before WriteDebugLog clears it and is set again afterwards, so the caller
    // still sees it.
    const int code = PendingIOResult();
    WriteDebugLog(std::string(text) + " " + std::to_string(code) + " " + wmcore::WinErrorMessage(code));
    SetPendingIOResult(code);
}

void DebugLogBool(std::string_view text, bool value) {
    WriteDebugLog(std::string(text) + (value ? "True" : "False"));
}

}  // namespace store
