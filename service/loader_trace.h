#pragma once
// The loader's debug trace "mxhubldr.log" beside the program. Nothing is written unless the debug
// switch was seen; each line carries the UTC time with milliseconds. Lines are formatted into a
// bounded room, so no argument can make a line longer than kMaxTraceChars.
#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

namespace service {

inline constexpr std::size_t kMaxTraceChars = 1023;

// printf into a room of maxChars characters (plus the terminating zero); longer output is cut.
std::string FormatBounded(std::size_t maxChars, const char* format, ...) __attribute__((format(printf, 2, 3)));
std::string FormatBoundedV(std::size_t maxChars, const char* format, va_list args);

// The trace file's folder: the program path up to its last separator; a program path without one
// gives the current folder; an empty one gives the C: drive of the data root.
std::filesystem::path TracePathFor(const std::string& programPath);

class LoaderTrace {
public:
    void SetProgramPath(std::string path);
    void SetDebug(bool on) { debug_ = on; }
    bool Debug() const { return debug_; }

    void Line(const std::string& text);
    void operator()(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // The file the lines go to; computed on the first written line.
    std::optional<std::filesystem::path> Path() const;

private:
    mutable std::mutex mu_;
    std::atomic<bool> debug_ = false;
    std::string programPath_;
    std::optional<std::filesystem::path> path_;
};

}  // namespace service
