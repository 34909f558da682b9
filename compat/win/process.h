#pragma once
// Processes started from an argument vector with posix_spawn (never through a shell), waited for with a
// bound, their exit codes, and killing them. Windows command lines (ShellExecute parameters, WinExec,
// a service's stored command line) are split into arguments by the Windows rules of CommandLineToArgvW
// and never handed to a shell.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

#include "compat/win/types.h"

namespace win {

struct SpawnOptions {
    std::filesystem::path workingDir;                 // empty: the caller's
    std::vector<std::string> extraEnv;                // "NAME=value" added to the caller's environment
    std::filesystem::path stdoutFile, stderrFile;     // empty: inherited
    bool nullStdin = true;                            // stdin from /dev/null
};

enum class WaitResult { kExited, kTimeout, kFailed };

class Process {
public:
    Process() = default;
    ~Process();  // does not kill: a started program outlives its handle, but is reaped if it has ended
    Process(Process&& other) noexcept;
    Process& operator=(Process&& other) noexcept;
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // Starts `program` (a Windows or POSIX path; a name without a folder is searched on $PATH; a ".exe"
    // ending is dropped when only the name without it exists) with argv[1..] = `args`. On failure the
    // handle is empty and the last error says why (ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED ...).
    static Process Spawn(std::string_view program, const std::vector<std::string>& args,
                         const SpawnOptions& options = {});

    bool IsValid() const { return pid_ > 0; }
    explicit operator bool() const { return IsValid(); }
    pid_t pid() const { return pid_; }

    // Waits until the process ends or the time-out passes (nullopt waits for ever).
    WaitResult Wait(std::optional<std::chrono::milliseconds> timeout = std::nullopt);
    bool IsRunning();
    // The exit status once ended; a process ended by a signal gives 128 + the signal number, or the
    // code given to Terminate.
    std::optional<int> ExitCode() const { return exitCode_; }
    // TerminateProcess: SIGKILL, then reaps it; the exit code becomes `exitCode`.
    bool Terminate(int exitCode = 1);
    // Asks politely (SIGTERM).
    bool Signal(int signalNumber);

private:
    bool Reap(bool block);
    pid_t pid_ = -1;
    std::optional<int> exitCode_;
};

// Finds the file a program name stands for (see Process::Spawn); nullopt when there is none.
std::optional<std::filesystem::path> FindProgram(std::string_view program);

// CommandLineToArgvW rules: blanks separate, quotes group, backslashes escape only before a quote.
std::vector<std::string> SplitCommandLine(std::string_view commandLine);
// The inverse: quotes an argument only when it needs it.
std::string QuoteArgument(std::string_view arg);
std::string JoinCommandLine(const std::vector<std::string>& args);

// ShellExecute("open"): runs an executable file with the parameters split as a command line and
// returns a value above 32 on success, else the Windows codes: 2 file not found, 3 path not found,
// 5 access denied, 31 no program is associated with a file that is not executable.
std::intptr_t ShellExecute(std::string_view operation, std::string_view file, std::string_view parameters,
                           std::string_view directory);
// WinExec: the command line starts with the program (quoted, or unquoted with blanks: the shortest run of
// words that names an existing file); above 31 on success, 2, 3 or 11 on failure.
UINT WinExec(std::string_view commandLine);

}  // namespace win
