/*
 * Lets a second start of the program ask a running one to end, over a Unix-domain socket in the
 * data root's "run" folder named from the window class and title. ExitListener::Start claims the
 * socket and runs a thread that accepts one connection at a time, reads the exact request
 * "EXIT\n", posts kMsgExitRequest to the window and answers "OK\n" only when the post succeeded.
 * Stop wakes the thread through an eventfd, joins it and removes the socket file.
 * SendExitRequestTo is the client side, and HandleExitSwitch sends a request when any argument is
 * the exit switch.
 */
#include "engine/exit_request.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

#include "common/data_root.h"
#include "compat/win/window.h"
#include "engine/engine_log.h"
#include "engine/engine_switches.h"
#include "engine/internet_servers.h"

namespace engine {

namespace {

constexpr char kRequest[] = "EXIT\n";
constexpr char kAnswer[] = "OK\n";
constexpr int kAnswerTimeoutMs = 5000;

// Every byte other than an ASCII letter, digit, "-" or "." becomes "_", so "Mail Server" gives
// "Mail_Server" and a slash in a title cannot add a folder.
std::string SafeName(std::string_view text) {
    std::string out;
    for (unsigned char ch : text) {
        out.push_back(std::isalnum(ch) || ch == '-' || ch == '.' ? static_cast<char>(ch) : '_');
    }
    return out;
}

// sun_path must hold the path and its terminating null; a longer path is refused rather than cut.
bool FillAddress(const std::filesystem::path& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    const std::string text = path.string();
    if (text.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return true;
}

// A connected socket to the listener at `path`, or -1.
int Connect(const std::filesystem::path& path) {
    sockaddr_un address;
    if (!FillAddress(path, address)) return -1;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void CloseFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

}  // namespace

// The readable name is used when it fits sun_path; otherwise a fixed-length name of 16 hex digits
// is used.
std::filesystem::path ExitSocketPath(std::string_view windowClass, std::string_view title) {
    const std::filesystem::path dir = common::DataRoot() / "run";
    std::filesystem::path path = dir / (SafeName(windowClass) + "-" + SafeName(title) + ".sock");
    sockaddr_un probe;
    if (FillAddress(path, probe)) return path;
    // FNV-1a of class and title keeps the name unique when the readable one does not fit.
    std::uint64_t hash = 1469598103934665603ull;
    // The newline between the parts keeps class "ab" with title "c" apart from class "a" with
    // title "bc".
    for (char ch : std::string(windowClass) + '\n' + std::string(title)) {
        hash = (hash ^ static_cast<unsigned char>(ch)) * 1099511628211ull;
    }
    char name[32];
    std::snprintf(name, sizeof name, "x%016llx.sock", static_cast<unsigned long long>(hash));
    return dir / name;
}

struct ExitListener::Impl {
    win::HWND window = 0;
    std::filesystem::path path;
    int fd = -1;
    int wakeFd = -1;
    std::thread thread;

    void Loop() {
        for (;;) {
            pollfd fds[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
            // Interrupted waits are retried; any other poll error ends the thread.
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            // A wake from Stop is checked before the listening socket, so a stop wins over a
            // waiting client.
            if (fds[1].revents) return;
            if (!(fds[0].revents & POLLIN)) continue;
            int client = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            // The request must arrive whole in one recv within 5 seconds; otherwise the client is
            // closed unanswered. Since clients are served one at a time, a slow client delays the
            // next by up to that long.
            char buffer[16] = {};
            pollfd in = {client, POLLIN, 0};
            if (::poll(&in, 1, kAnswerTimeoutMs) > 0) {
                ssize_t n = ::recv(client, buffer, sizeof buffer - 1, 0);
                if (n > 0 && std::string_view(buffer, static_cast<std::size_t>(n)) == kRequest) {
                    bool posted = win::PostMessage(window, kMsgExitRequest, 0, 0);
                    if (posted) (void)!::send(client, kAnswer, sizeof kAnswer - 1, MSG_NOSIGNAL);
                }
            }
            ::close(client);
        }
    }
};

ExitListener::ExitListener() = default;
ExitListener::~ExitListener() { Stop(); }

// Stops any earlier listener first. A successful connect probe means another program owns the
// name: its socket file is left alone and false is returned. On every failure impl_ stays empty,
// so Running() is false.
bool ExitListener::Start(win::HWND window, std::string_view windowClass, std::string_view title) {
    Stop();
    auto impl = std::make_unique<Impl>();
    impl->window = window;
    impl->path = ExitSocketPath(windowClass, title);
    std::error_code ec;
    std::filesystem::create_directories(impl->path.parent_path(), ec);
    int running = Connect(impl->path);
    if (running >= 0) {
        ::close(running);
        return false;  // another program answers under this name
    }
    std::filesystem::remove(impl->path, ec);  // left behind by a program that did not end cleanly
    sockaddr_un address;
    if (!FillAddress(impl->path, address)) return false;
    impl->fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (impl->fd < 0) return false;
    if (::bind(impl->fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(impl->fd, 4) != 0) {
        CloseFd(impl->fd);
        return false;
    }
    impl->wakeFd = ::eventfd(0, EFD_CLOEXEC);
    if (impl->wakeFd < 0) {
        CloseFd(impl->fd);
        std::filesystem::remove(impl->path, ec);
        return false;
    }
    Impl* raw = impl.get();
    // The thread keeps a plain pointer; the Impl outlives it because Stop joins the thread before
    // releasing impl_.
    impl->thread = std::thread([raw] { raw->Loop(); });
    impl_ = std::move(impl);
    return true;
}

// Writing to the eventfd wakes the thread's poll, and the join comes before the descriptors are
// closed so the thread never uses a closed one.
void ExitListener::Stop() {
    if (!impl_) return;
    std::uint64_t one = 1;
    (void)!::write(impl_->wakeFd, &one, sizeof one);
    if (impl_->thread.joinable()) impl_->thread.join();
    CloseFd(impl_->fd);
    CloseFd(impl_->wakeFd);
    std::error_code ec;
    std::filesystem::remove(impl_->path, ec);
    impl_.reset();
}

bool ExitListener::Running() const { return impl_ != nullptr; }

void LogExitRequested() { LogMsg(kExitRequestedLine); }

// True only when "OK\n" comes back within 5 seconds, which means the message was posted, not that
// the server has already ended.
bool SendExitRequestTo(std::string_view windowClass, std::string_view title) {
    int fd = Connect(ExitSocketPath(windowClass, title));
    if (fd < 0) return false;
    bool answered = false;
    if (::send(fd, kRequest, sizeof kRequest - 1, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof kRequest - 1)) {
        pollfd in = {fd, POLLIN, 0};
        char buffer[8] = {};
        if (::poll(&in, 1, kAnswerTimeoutMs) > 0) {
            ssize_t n = ::recv(fd, buffer, sizeof buffer - 1, 0);
            answered = n > 0 && std::string_view(buffer, static_cast<std::size_t>(n)) == kAnswer;
        }
    }
    ::close(fd);
    return answered;
}

// Tries the current window title first, then the older one.
bool SendExitRequest() {
    return SendExitRequestTo(kMainWindowClass, kMainWindowTitle) ||
           SendExitRequestTo(kMainWindowClass, kLegacyWindowTitle);
}

// Returns 0 once a request was tried, whether or not it was answered; nullopt means no exit switch
// was given and the start goes on.
std::optional<int> HandleExitSwitch(const std::vector<std::string>& args) {
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (IsExitSwitch(args[i])) {
            SendExitRequest();
            return 0;
        }
    }
    return std::nullopt;
}

}  // namespace engine
