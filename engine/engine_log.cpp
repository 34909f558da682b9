/*
 * Routes log lines through WriteLog. It first defers to the build variant's writer when one is
 * set. Otherwise, under the unit's main lock, it reopens the log file for each line, appends the
 * text converted to Windows-1250 with CR LF, and adds the text and any error note to the attached
 * view. The file name is worked out again for every file line, from the namer or the mail-transfer
 * default, so output moves to a new name without any explicit rollover. CloseLog sets a flag that
 * is checked both before and under the lock, and ResetLog clears it together with the attachments.
 * The other writers only add time stamps, prefixes or choose the targets.
 */
#include "engine/engine_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>

#include "common/clock.h"
#include "common/codepage.h"
#include "engine/build_variant.h"
#include "engine/engine_state.h"
#include "outside/mailxfer/log_files.h"

namespace engine {
namespace {

// Process-wide log state, reached only through Unit(). lock guards view, namer and fileName;
// closed is atomic so that writers can check it before taking the lock.
struct LogUnit {
    std::mutex lock;       // the log file, the view and the file name
    std::mutex w3cLock;    // the W3C access logs
    std::atomic<bool> closed{false};
    std::shared_ptr<LogView> view;
    LogFileNamer namer;
    std::string fileName;
};

// Function-local static, so the unit is built on first use whatever the order of static
// initialisation.
LogUnit& Unit() {
    static LogUnit unit;
    return unit;
}

// One write(2) per line under O_APPEND, so a line never mixes with another writer's.
int WriteLine(int fd, const std::string& bytes) {
    // Loops because write may take fewer bytes than asked. EINTR retries, a zero return is
    // reported as ENOSPC and a negative one returns its errno; 0 comes back only when every byte
    // went out.
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n < 0 ? errno : ENOSPC;
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

// Passes whether the view was at its end before the line is added, so a view the user scrolled
// back stays where it is. The caller must hold u.lock.
void AddToView(LogUnit& u, const std::string& text) {
    if (!u.view) return;
    u.view->AddLine(text, u.view->IsAtEnd());
}

const char* const kDayNames[] = {"pondělí", "úterý", "středa", "čtvrtek", "pátek", "sobota", "neděle"};

}  // namespace

void SetLogView(std::shared_ptr<LogView> view) {
    LogUnit& u = Unit();
    std::lock_guard lock(u.lock);
    u.view = std::move(view);
}

void SetLogViewMaxLines(int lines) {
    LogUnit& u = Unit();
    std::lock_guard lock(u.lock);
    if (u.view) u.view->SetMaxLines(lines);
}

void SetLogFileNamer(LogFileNamer namer) {
    LogUnit& u = Unit();
    std::lock_guard lock(u.lock);
    u.namer = std::move(namer);
}

std::string LogFileName() {
    LogUnit& u = Unit();
    std::lock_guard lock(u.lock);
    return u.fileName;
}

void WriteLog(std::string_view text, bool toFile, bool toView) {
    if (auto writer = Variant().writeLog) {
        writer(std::string(text).c_str(), toFile, toView);
        return;
    }
    LogUnit& u = Unit();
    // The first check skips the lock after CloseLog; the second, under the lock, catches a close
    // that raced with the first.
    if (u.closed) return;
    std::shared_ptr<LogView> view;
    {
        std::lock_guard lock(u.lock);
        if (u.closed) return;
        const EngineState& engine = Engine();
        if (IsOn(engine.Settings.LogToFile) && toFile) {
            const int days = engine.Settings.LogFileDays;
            // Reassigned on every file line, so LogFileName reports the latest target even if
            // earlier lines went to another name.
            u.fileName = u.namer ? u.namer(engine.ProgramDir, days) : mailxfer::GetLogFileName(engine.ProgramDir.string(), days);
            // Opening without O_CREAT first tells whether the file is new. Only ENOENT leads to
            // the second open with O_CREAT, and only that path adds the new-file note to the view,
            // which happens even when toView is false.
            int fd = ::open(u.fileName.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
            int error = fd < 0 ? errno : 0;
            if (fd < 0 && error == ENOENT) {
                fd = ::open(u.fileName.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
                error = fd < 0 ? errno : 0;
                if (fd >= 0) AddToView(u, "Založen nový log. soubor " + u.fileName + ".");
            }
            if (fd >= 0) {
                // Only the file copy is converted from UTF-8 to Windows-1250; the view receives
                // the UTF-8 text.
                const int writeError = WriteLine(fd, common::Utf8ToCp1250(text) + "\r\n");
                ::close(fd);
                if (writeError != 0 && toView)
                    AddToView(u, "Chyba " + std::to_string(writeError) + " při zápisu do log. souboru!");
            } else if (toView) {
                AddToView(u, "Chyba " + std::to_string(error) + " při otevírání log. souboru!");
            }
        }
        if (toView) AddToView(u, std::string(text));
        // Copied under the lock, so the repaint below holds its own reference even if SetLogView
        // replaces the view meanwhile.
        if (toView) view = u.view;
    }
    // The repaint happens outside the lock: painting may pump messages that log again.
    if (view && view->NeedsUpdate()) view->Repaint();
}

void WriteLogRaw(std::string_view text) { WriteLog(text, true, true); }
void WriteLogStr(std::string_view text, bool toFile, bool toView) { WriteLog(text, toFile, toView); }

void WriteLogTimed(std::string_view text, bool toFile, bool toView) {
    // The stamp comes from the engine's tick time, not the clock, so every line written in one
    // tick carries the same time.
    WriteLog(LogTimeStamp(Engine().TickTime) + std::string(text), toFile, toView);
}

void WriteLogLine(std::string_view text) { WriteLog(text, true, true); }
void LogMsg(std::string_view text) { WriteLogTimed(text, true, true); }
void LogMsgP(std::string_view text) { LogMsg(text); }

void LogDebugMsg(std::string_view text) {
    // LogMsg stamps the already prefixed text, so "* " appears after the time stamp.
    if (Engine().DebugLog) LogMsg("* " + std::string(text));
}

void LogSeparator(std::string_view text) {
    // Each separator is preceded by an empty line in both file and view.
    WriteLogLine("");
    WriteLogLine(SeparatorLine(common::GetClock().Now(), text));
}

void LogToFileOnly(std::string_view text) { WriteLogTimed(text, true, false); }
void LogEvent(std::string_view text) { WriteLogTimed(text, true, true); }

void AppendLineToFile(const std::filesystem::path& file, std::string_view line) {
    LogUnit& u = Unit();
    // A separate lock from the main log, so W3C appends never wait on view updates. The file is
    // opened per line with O_CREAT, and an open failure drops the line silently.
    std::lock_guard lock(u.w3cLock);
    const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    WriteLine(fd, std::string(line) + "\r\n");
    ::close(fd);
}

void CloseLog() {
    LogUnit& u = Unit();
    std::lock_guard lock(u.lock);
    // Set under the lock, so a writer already inside its locked block finishes its line before the
    // close takes effect.
    u.closed = true;
}

bool LogClosed() { return Unit().closed; }

void ResetLog() {
    LogUnit& u = Unit();
    std::lock_guard lock(u.lock);
    u.closed = false;
    // The view and namer are dropped too, and fileName is cleared, so LogFileName returns an empty
    // string until the next file line.
    u.view.reset();
    u.namer = nullptr;
    u.fileName.clear();
}

std::string LogTimeStamp(common::TDateTime t) { return common::FormatTime(t) + " "; }

// IsoDayOfWeek gives 1 for Monday through 7 for Sunday, and kDayNames starts with Monday; for
// example, Wednesday gives 3, which becomes index 2.
std::string CzechDayName(common::TDateTime t) { return kDayNames[common::IsoDayOfWeek(t) - 1]; }

namespace {
std::string ShortDate(common::TDateTime t) {
    const common::CivilTime c = common::DecodeDateTime(t);
    char buf[16];
    // The year keeps its last two digits and day and month are zero padded; for example, day 5,
    // month 3 and year 2007 print as "05.03.07".
    std::snprintf(buf, sizeof buf, "%02d.%02d.%02d", c.day, c.month, c.year % 100);
    return buf;
}
}  // namespace

std::string SeparatorLine(common::TDateTime now, std::string_view text) {
    return "--- " + CzechDayName(now) + " " + common::FormatTime(now) + " " + ShortDate(now) + " " +
           std::string(text) + " ---";
}

std::string DayChangeLine(common::TDateTime day) { return "--- " + CzechDayName(day) + " " + ShortDate(day) + " ---"; }

}  // namespace engine
