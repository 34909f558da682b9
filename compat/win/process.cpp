/*
 * Starts programs with posix_spawn and tracks each one as a Process handle, answering failures
 * with Windows error codes. FindFile turns a program name into a file, either as a Windows or
 * POSIX path or by a $PATH search, retrying without a trailing ".exe"; Spawn, FindProgram,
 * ShellExecute and WinExec all go through it. A Process holds the child's pid and, once collected,
 * its exit code. Reap is the one place that calls waitpid, and Wait, IsRunning, Terminate and the
 * destructor all go through it. WinExec splits its command line, rejoins the arguments and hands
 * them to ShellExecute, which splits them again into the argv of a spawned child.
 */
#include "compat/win/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <thread>

#include "compat/win/fold.h"
#include "compat/win/paths.h"
#include "compat/win/system.h"

// The process environment, copied entry by entry into each child's environment in Spawn.
extern char** environ;

namespace win {
namespace {

using SteadyClock = std::chrono::steady_clock;

// A regular file this process may execute; a folder fails even when its x bit is set.
bool IsExecutableFile(const std::filesystem::path& p) {
    struct stat st{};
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0;
}

bool IsFile(const std::filesystem::path& p) {
    struct stat st{};
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Strips a trailing ".exe" in any case, e.g. "NOTEPAD.EXE" gives "NOTEPAD"; at least one character
// must come before it, so ".exe" alone gives nullopt.
std::optional<std::string> WithoutExe(std::string_view name) {
    if (name.size() > 4 && EqualsNoCase(name.substr(name.size() - 4), ".exe"))
        return std::string(name.substr(0, name.size() - 4));
    return std::nullopt;
}

// The program's file whether or not it may be run; nullopt when there is no such file.
std::optional<std::filesystem::path> FindFile(std::string_view program) {
    if (program.empty()) return std::nullopt;
    // A name holding a separator or a colon is a path: only that file and its ".exe"-less twin are
    // tried, with no $PATH search. Any regular file is accepted here; callers check the execute
    // bit themselves.
    if (program.find_first_of("\\/:") != std::string_view::npos) {
        auto p = ToNativePath(program);
        if (!p) return std::nullopt;
        if (IsFile(*p)) return p;
        if (auto bare = WithoutExe(program)) {
            auto q = ToNativePath(*bare);
            if (q && IsFile(*q)) return q;
        }
        return std::nullopt;
    }
    // With PATH unset, a fixed list of common system folders is searched.
    const char* env = std::getenv("PATH");
    std::string_view path = env ? env : "/usr/local/bin:/usr/bin:/bin";
    const auto bare = WithoutExe(program);
    while (!path.empty()) {
        const auto colon = path.find(':');
        const std::filesystem::path dir(std::string(path.substr(0, colon)));
        path = colon == std::string_view::npos ? std::string_view() : path.substr(colon + 1);
        // An empty PATH entry (as in "a::b") is skipped rather than taken as the current folder.
        if (dir.empty()) continue;
        // In each folder the exact name wins over the name without ".exe", and earlier folders win
        // over later ones; both must be executable to count.
        if (IsExecutableFile(dir / std::string(program))) return dir / std::string(program);
        if (bare && IsExecutableFile(dir / *bare)) return dir / *bare;
    }
    return std::nullopt;
}

// Answers posix_spawn's result in Windows terms.
LONG SpawnError(int err) {
    switch (err) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM: return ERROR_ACCESS_DENIED;
    case ENOEXEC: return ERROR_BAD_FORMAT;
    default: return ErrnoToWin32(err);
    }
}

// Exit status to a code: a normal exit gives its status, death by a signal gives 128 + the signal
// (SIGKILL, 9, gives 137), anything else -1.
int StatusToCode(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

}  // namespace

// Unlike FindFile, a path to a regular file that may not be executed gives nullopt.
std::optional<std::filesystem::path> FindProgram(std::string_view program) {
    auto f = FindFile(program);
    if (f && IsExecutableFile(*f)) return f;
    return std::nullopt;
}

// Only a non-blocking reap: a child still running keeps running and is no longer tracked by
// anyone.
Process::~Process() {
    if (pid_ > 0 && !exitCode_) Reap(false);
}

// The moved-from handle gets pid -1, so its destructor and Reap do nothing.
Process::Process(Process&& other) noexcept : pid_(other.pid_), exitCode_(other.exitCode_) {
    other.pid_ = -1;
    other.exitCode_.reset();
}

Process& Process::operator=(Process&& other) noexcept {
    if (this != &other) {
        // The child this handle held is reaped if it has already ended, just as the destructor
        // would do.
        if (pid_ > 0 && !exitCode_) Reap(false);
        pid_ = other.pid_;
        exitCode_ = other.exitCode_;
        other.pid_ = -1;
        other.exitCode_.reset();
    }
    return *this;
}

Process Process::Spawn(std::string_view program, const std::vector<std::string>& args, const SpawnOptions& options) {
    Process proc;
    // A missing file and a file that may not be executed give different last errors.
    const auto file = FindFile(program);
    if (!file) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return proc;
    }
    if (!IsExecutableFile(*file)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return proc;
    }
    std::vector<std::string> argvStore;
    // argv[0] is the resolved native path, not the name the caller passed.
    argvStore.push_back(file->string());
    argvStore.insert(argvStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argvStore) argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<std::string> envStore;
    for (char** e = environ; e && *e; ++e) envStore.emplace_back(*e);
    for (const auto& extra : options.extraEnv) {
        // The name keeps its '=', so "PATH=/x" replaces only entries starting "PATH=" and leaves
        // "PATHEXT=..." alone.
        const auto name = extra.substr(0, extra.find('=') + 1);
        std::erase_if(envStore, [&](const std::string& e) { return e.starts_with(name); });
        envStore.push_back(extra);
    }
    std::vector<char*> envp;
    for (auto& e : envStore) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // File actions run in the order they are added, so relative stdoutFile and stderrFile paths
    // are opened before the chdir, against the caller's folder.
    if (options.nullStdin) posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (!options.stdoutFile.empty())
        posix_spawn_file_actions_addopen(&actions, 1, options.stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!options.stderrFile.empty())
        posix_spawn_file_actions_addopen(&actions, 2, options.stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!options.workingDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.workingDir.c_str());
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // The child starts with default signal handling and an empty mask whatever this process set.
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    // The already resolved file is passed, so posix_spawn does no search of its own.
    const int err = ::posix_spawn(&pid, file->c_str(), &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // On failure pid_ stays -1, so the returned handle tests false.
    if (err != 0) {
        SetLastError(static_cast<DWORD>(SpawnError(err)));
        return proc;
    }
    proc.pid_ = pid;
    SetLastError(ERROR_SUCCESS);
    return proc;
}

// True once the exit code is known. Non-blocking, a child still running gives false (waitpid
// returns 0). Any other waitpid failure than EINTR (the child was collected elsewhere) records -1
// and gives true, so callers treat the process as ended.
bool Process::Reap(bool block) {
    if (pid_ <= 0) return false;
    if (exitCode_) return true;
    int status = 0;
    for (;;) {
        const pid_t r = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
        if (r == pid_) {
            exitCode_ = StatusToCode(status);
            return true;
        }
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) exitCode_ = -1;  // not our child any more: nothing left to wait for
        return r < 0;
    }
}

// A process already ended answers at once; with no time-out it blocks in waitpid. With a time-out
// it polls a pidfd, which becomes readable when the child exits, for at most 1000 ms a round so
// the deadline is checked again. Where pidfd_open fails it sleeps 10 ms between checks. A time-out
// of 0 makes one more check, then gives kTimeout.
WaitResult Process::Wait(std::optional<std::chrono::milliseconds> timeout) {
    if (pid_ <= 0) return WaitResult::kFailed;
    if (Reap(false)) return WaitResult::kExited;
    if (!timeout) return Reap(true) ? WaitResult::kExited : WaitResult::kFailed;
    const auto deadline = SteadyClock::now() + *timeout;
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
    for (;;) {
        if (Reap(false)) {
            if (pidfd >= 0) ::close(pidfd);
            return WaitResult::kExited;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
        if (left.count() <= 0) break;
        if (pidfd >= 0) {
            struct pollfd p{pidfd, POLLIN, 0};
            ::poll(&p, 1, static_cast<int>(std::min<std::int64_t>(left.count(), 1000)));
        } else {
            std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(10)));
        }
    }
    if (pidfd >= 0) ::close(pidfd);
    return WaitResult::kTimeout;
}

// Also reaps, so an ended child gets its ExitCode here.
bool Process::IsRunning() { return pid_ > 0 && !Reap(false); }

// SIGKILL cannot be caught, so the blocking Reap returns promptly and leaves no zombie; the reaped
// status is then overwritten by the code the caller gave.
bool Process::Terminate(int exitCode) {
    if (pid_ <= 0) return false;
    if (Reap(false)) return false;  // already ended: its own code stands
    if (::kill(pid_, SIGKILL) != 0) return false;
    Reap(true);
    exitCode_ = exitCode;
    return true;
}

// Refused once the exit code is known: after reaping, the pid may belong to some other process.
bool Process::Signal(int signalNumber) { return pid_ > 0 && !exitCode_ && ::kill(pid_, signalNumber) == 0; }

// Backslashes matter only before a quote: 2n of them give n backslashes and the quote toggles
// quoting, 2n+1 give n backslashes and a literal quote. Example: a "b c" d\"e gives [a, b c, d"e].
// A lone "" gives one empty argument, and a doubled quote inside quotes gives one quote, so "a""b"
// gives a"b.
std::vector<std::string> SplitCommandLine(std::string_view cmd) {
    std::vector<std::string> out;
    std::size_t i = 0;
    const std::size_t n = cmd.size();
    while (true) {
        while (i < n && (cmd[i] == ' ' || cmd[i] == '\t')) ++i;
        if (i >= n) break;
        std::string arg;
        bool quoted = false;
        while (i < n) {
            const char c = cmd[i];
            if (!quoted && (c == ' ' || c == '\t')) break;
            if (c == '\\') {
                std::size_t slashes = 0;
                while (i < n && cmd[i] == '\\') ++slashes, ++i;
                if (i < n && cmd[i] == '"') {
                    arg.append(slashes / 2, '\\');
                    if (slashes % 2) {
                        arg += '"';
                        ++i;
                    }
                } else {
                    arg.append(slashes, '\\');
                }
                continue;
            }
            if (c == '"') {
                if (quoted && i + 1 < n && cmd[i + 1] == '"') {  // "" inside quotes is one quote
                    arg += '"';
                    i += 2;
                    continue;
                }
                quoted = !quoted;
                ++i;
                continue;
            }
            arg += c;
            ++i;
        }
        out.push_back(std::move(arg));
    }
    return out;
}

std::string QuoteArgument(std::string_view arg) {
    if (!arg.empty() && arg.find_first_of(" \t\"") == std::string_view::npos) return std::string(arg);
    std::string out = "\"";
    std::size_t slashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++slashes;
            continue;
        }
        if (c == '"') {
            out.append(slashes * 2 + 1, '\\');
            out += '"';
        } else {
            out.append(slashes, '\\');
            out += c;
        }
        slashes = 0;
    }
    out.append(slashes * 2, '\\');
    out += '"';
    return out;
}

std::string JoinCommandLine(const std::vector<std::string>& args) {
    std::string out;
    for (const auto& a : args) {
        if (!out.empty()) out += ' ';
        out += QuoteArgument(a);
    }
    return out;
}

// Only the "open" operation, or none, is carried out; any other operation gives 31 at once.
std::intptr_t ShellExecute(std::string_view operation, std::string_view file, std::string_view parameters,
                           std::string_view directory) {
    constexpr std::intptr_t kNoAssociation = 31;
    if (!operation.empty() && !EqualsNoCase(operation, "open")) return kNoAssociation;
    const auto found = FindFile(file);
    if (!found) {
        const auto native = ToNativePath(file);
        std::error_code ec;
        // When the file is missing, a parent folder that does not exist makes it "path not found".
        // A bare name searched on $PATH has no parent, so it always gives "file not found".
        if (native && native->has_parent_path() && !std::filesystem::is_directory(native->parent_path(), ec))
            return ERROR_PATH_NOT_FOUND;
        return ERROR_FILE_NOT_FOUND;
    }
    if (!IsExecutableFile(*found)) return kNoAssociation;
    SpawnOptions options;
    // An unmappable directory converts to the empty path, which SpawnOptions treats as the
    // caller's own folder.
    if (!directory.empty()) options.workingDir = NativePath(directory);
    Process p = Process::Spawn(found->string(), SplitCommandLine(parameters), options);
    // A spawn failure other than a bad format is reported as access denied.
    if (!p) {
        const DWORD err = GetLastError();
        return err == static_cast<DWORD>(ERROR_BAD_FORMAT) ? ERROR_BAD_FORMAT : ERROR_ACCESS_DENIED;
    }
    // Nobody waits for a program started this way: reap it when it ends so it leaves no zombie.
    std::thread([proc = std::move(p)]() mutable { proc.Wait(); }).detach();
    // Any value above 32 means success to callers.
    return 42;
}

UINT WinExec(std::string_view commandLine) {
    std::size_t start = 0;
    while (start < commandLine.size() && (commandLine[start] == ' ' || commandLine[start] == '\t')) ++start;
    commandLine.remove_prefix(start);
    if (commandLine.empty()) return ERROR_FILE_NOT_FOUND;
    std::string program;
    std::string_view rest;
    // A command line starting with a quote skips the search and is split directly, so its first
    // argument is the program.
    if (commandLine.front() != '"') {
        // An unquoted program path may hold blanks: as CreateProcess does, take the shortest run of
        // words that names an existing file.
        for (std::size_t pos = 0; pos <= commandLine.size(); ++pos) {
            // Candidates end only at a blank or at the end of the line. For C:\Program Files\x.exe
            // -q it tries "C:\Program", then "C:\Program Files\x.exe", which names the file,
            // leaving " -q" as the rest.
            if (pos < commandLine.size() && commandLine[pos] != ' ' && commandLine[pos] != '\t') continue;
            if (FindFile(commandLine.substr(0, pos))) {
                program = std::string(commandLine.substr(0, pos));
                rest = commandLine.substr(pos);
                break;
            }
        }
    }
    std::vector<std::string> args;
    // No prefix named a file: split normally and take the first argument as the program, so
    // ShellExecute reports why it cannot be found.
    if (program.empty()) {
        args = SplitCommandLine(commandLine);
        if (args.empty()) return ERROR_FILE_NOT_FOUND;
        program = args.front();
        args.erase(args.begin());
    } else {
        args = SplitCommandLine(rest);
    }
    // The arguments are joined with QuoteArgument so that ShellExecute splits them back into the
    // same list.
    const auto r = ShellExecute("open", program, JoinCommandLine(args), "");
    // WinExec has no "no association" code, so 31 is answered as ERROR_BAD_FORMAT (11).
    return static_cast<UINT>(r == 31 ? ERROR_BAD_FORMAT : r);
}

}  // namespace win
