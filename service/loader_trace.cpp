/*
 * Formats trace lines into a bounded buffer and appends them, stamped with the UTC time, to a file
 * whose path is worked out from the program path. LoaderTrace guards the program path and the file
 * path with one mutex. The file path is fixed by the first written line and never worked out
 * again, so SetProgramPath must come before that line to take effect.
 */
#include "service/loader_trace.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <vector>

#include "service/platform_paths.h"

namespace service {

std::string FormatBoundedV(std::size_t maxChars, const char* format, va_list args) {
    // maxChars characters plus the terminating zero: a limit of 1023 gives 1024 bytes, and
    // vsnprintf never writes past them.
    std::vector<char> room(maxChars + 1);
    int n = std::vsnprintf(room.data(), room.size(), format, args);
    if (n < 0) return {};
    // The string is read up to the zero, not taken as n characters, so output longer than the room
    // comes back cut to maxChars.
    return std::string(room.data());
}

std::string FormatBounded(std::size_t maxChars, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string s = FormatBoundedV(maxChars, format, args);
    va_end(args);
    return s;
}

std::filesystem::path TracePathFor(const std::string& programPath) {
    if (programPath.empty()) return DriveCRoot() / "mxhubldr.log";
    // Both slash and backslash count as separators, and backslashes in the folder become slashes.
    auto cut = programPath.find_last_of("/\\");
    if (cut == std::string::npos) return std::filesystem::path("mxhubldr.log");
    std::string dir = programPath.substr(0, cut + 1);
    for (char& c : dir)
        if (c == '\\') c = '/';
    return std::filesystem::path(dir) / "mxhubldr.log";
}

void LoaderTrace::SetProgramPath(std::string path) {
    std::lock_guard lock(mu_);
    programPath_ = std::move(path);
}

std::optional<std::filesystem::path> LoaderTrace::Path() const {
    std::lock_guard lock(mu_);
    return path_;
}

void LoaderTrace::Line(const std::string& text) {
    if (!debug_) return;
    std::lock_guard lock(mu_);
    // The path is computed once under the lock; later SetProgramPath calls no longer move the
    // file.
    if (!path_) path_ = TracePathFor(programPath_);
    auto now = std::chrono::system_clock::now();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    std::time_t secs = static_cast<std::time_t>(ms / 1000);
    std::tm utc{};
    gmtime_r(&secs, &utc);
    // The file is opened and closed for every line, so each line is on disk before Line returns.
    std::FILE* f = std::fopen(path_->c_str(), "a");
    if (!f) return;
    std::fprintf(f, "%2.2d:%2.2d:%2.2d.%3.3d %s", utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(ms % 1000),
                 text.c_str());
    std::fclose(f);
}

void LoaderTrace::operator()(const char* format, ...) {
    // The debug check comes before formatting, so switched-off tracing costs no vsnprintf.
    if (!debug_) return;
    va_list args;
    va_start(args, format);
    std::string s = FormatBoundedV(kMaxTraceChars, format, args);
    va_end(args);
    Line(s);
}

}  // namespace service
