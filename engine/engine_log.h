#pragma once
// The engine log: one writer under one lock puts lines into the log file (Windows-1250, CR LF) and into
// the main window's log view; small writers add the "hh:nn:ss " time stamp of the tick, choose the
// targets and format separator lines. W3C access-log lines are appended under a lock of their own.
// After CloseLog nothing is written any more, also not from late notifications.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "common/datetime.h"

namespace engine {

// The main window's log view (the console implements it). Called under the log lock, except Repaint.
class LogView {
public:
    virtual ~LogView() = default;
    // `follow`: keep showing the end (the view was at its end just before).
    virtual void AddLine(const std::string& text, bool follow) = 0;
    virtual bool IsAtEnd() const = 0;
    virtual bool NeedsUpdate() const = 0;
    // Paints now and clears NeedsUpdate.
    virtual void Repaint() = 0;
    // How many lines the view keeps (the server settings' LogBufferLines); a view without a limit of
    // its own may ignore it.
    virtual void SetMaxLines(int /*lines*/) {}
};

void SetLogView(std::shared_ptr<LogView> view);
// Hands the line limit to the view, when there is one.
void SetLogViewMaxLines(int lines);

// Chooses the log file's name (full path) for the program folder and LogFileDays; the mail-transfer
// library's rule by default. The name may change from one line to the next.
using LogFileNamer = std::function<std::string(const std::filesystem::path& dir, int logFileDays)>;
void SetLogFileNamer(LogFileNamer namer);  // nullptr restores the default
std::string LogFileName();                 // the name the last file line went to

void WriteLog(std::string_view text, bool toFile, bool toView);
void WriteLogRaw(std::string_view text);
void WriteLogStr(std::string_view text, bool toFile, bool toView);
void WriteLogTimed(std::string_view text, bool toFile, bool toView);
void WriteLogLine(std::string_view text);
void LogMsg(std::string_view text);
void LogMsgP(std::string_view text);
void LogDebugMsg(std::string_view text);
void LogSeparator(std::string_view text);
void LogToFileOnly(std::string_view text);
void LogEvent(std::string_view text);
// Appends one line (with CR LF) to a W3C access log, creating the file when missing; errors are ignored.
void AppendLineToFile(const std::filesystem::path& file, std::string_view line);

// Set by the engine's stop; afterwards every writer does nothing.
void CloseLog();
bool LogClosed();
// Opens the log again and forgets the view and the namer (test fixtures).
void ResetLog();

// "hh:nn:ss " of the time.
std::string LogTimeStamp(common::TDateTime t);
// "---" + " dddd hh:nn:ss dd.mm.yy " + text + " ---" (the day name in Czech).
std::string SeparatorLine(common::TDateTime now, std::string_view text);
// "---" + " dddd dd.mm.yy " + "---".
std::string DayChangeLine(common::TDateTime day);
std::string CzechDayName(common::TDateTime t);

}  // namespace engine
