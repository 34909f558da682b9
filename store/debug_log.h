#pragma once
// The store's optional trace "C:\ZERORUR.ERR" (drive C of the data root). It is on only when the
// file existed when the library was loaded; each line is opened, appended and closed on its own, with
// the process instance's prefix in front ("WM" and six hexadecimal digits), and a deleted file is
// created again by the next line. Nothing here ever fails towards its caller: a line that cannot be
// written is lost and the pending I/O result is cleared.
#include <string>
#include <string_view>

#include "common/clock.h"

namespace store {

inline constexpr char kDebugLogPath[] = "C:\\ZERORUR.ERR";
inline constexpr std::size_t kDebugLineMax = 255;

// Library load: new prefix, the enabled flag from the file's existence, the start banner. The
// second form takes its sources explicitly, for the library's own start, which may run before the
// process-wide sources exist.
void LoadDebugLog();
void LoadDebugLog(common::Random& random, common::Clock& clock);
// Library unload: the end banner.
void UnloadDebugLog();
void UnloadDebugLog(common::Clock& clock);
bool DebugLogEnabled();
const std::string& DebugLogPrefix();

// Texts are UTF-8 and go to the file in Windows-1250.
void WriteDebugLog(std::string_view text);
// Bytes written as they are (texts that are already in the store's CP852).
void WriteDebugLogBytes(std::string_view bytes);
void LogLastError(std::string_view text);
void LogIOError(std::string_view text);
void DebugLogBool(std::string_view text, bool value);

}  // namespace store
