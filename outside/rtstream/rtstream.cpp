/*
 * Runs one process-wide proxy that accepts clients on all interfaces, refuses each with an RTSP
 * 503 and reports it to the caller's window. RAProxyStart stores window, message and flags, then
 * starts the listener with OnClient as its callback. startMu serializes starting, stopping and
 * querying the listener, while mu guards the fields OnClient reads. OnClient takes only mu, so
 * Stop can join the listener thread under startMu without deadlock.
 */
#include "outside/rtstream/rtstream.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <string>

#include "outside/rtstream/listener.h"

namespace rtstream {
namespace {

struct Proxy {
    std::mutex mu;
    std::mutex startMu;
    TcpListener listener;
    WindowHandle window = 0;
    std::uint32_t message = 1133;
    std::uint32_t flags = 0;
    int activity = 0;
    int users = 0;
};

Proxy& P() {
    static Proxy p;
    return p;
}

// Runs on the listener thread: the fields are copied under mu, and the slow socket work happens
// without the lock.
void OnClient(int fd, const std::string& peer) {
    WindowHandle window;
    std::uint32_t message, flags;
    {
        std::lock_guard lock(P().mu);
        ++P().activity;
        window = P().window;
        message = P().message;
        flags = P().flags;
    }
    // Let the client's request arrive first, so the answer does not meet unread data and reset.
    char request[1024];
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 1000) > 0) [[maybe_unused]] auto n = ::read(fd, request, sizeof request);
    SendAll(fd, "RTSP/1.0 503 Service Unavailable\r\nConnection: close\r\n\r\n");
    ::close(fd);
    // On an offline, dial-on-demand start the kind-1 request goes out before the kind-0 log text,
    // so a receiver sees the connection request first.
    if ((flags & kFlagOffline) && !(flags & kFlagNoDialOnDemand)) PostText(window, message, 1, peer);
    PostText(window, message, 0, "Požadavek od " + peer + " odmítnut - služba není k dispozici.");
}

int SocketError(int err) {
    switch (err) {
        case EADDRINUSE: return kErrorAddressInUse;
        case EACCES: return kErrorAccess;
        case EADDRNOTAVAIL: return 10049;
        // Only these three errno values have fixed numbers; others are offset, so ECONNREFUSED
        // becomes 10000 + ECONNREFUSED.
        default: return 10000 + err;
    }
}

}  // namespace

int RAProxyStart(std::int32_t reserved1, std::uint16_t port, std::int32_t reserved2, std::uint32_t flags,
                 WindowHandle window, std::uint32_t message) {
    Record("RAProxyStart", reserved1, port, reserved2, flags, window, message);
    if (auto forced = TakeResult("RAProxyStart")) return static_cast<int>(*forced);
    {
        std::lock_guard lock(P().mu);
        P().window = window;
        P().message = message;
        P().flags = flags;
    }
    std::lock_guard startLock(P().startMu);
    int err = P().listener.Start(0, port, OnClient);
    return err == 0 ? 0 : SocketError(err);
}

void RAProxyStop() {
    Record("RAProxyStop");
    std::lock_guard startLock(P().startMu);
    P().listener.Stop();
}

int RAProxyParams(std::int32_t reserved, std::uint32_t flags) {
    Record("RAProxyParams", reserved, flags);
    std::lock_guard lock(P().mu);
    P().flags = flags;
    // Returns the connections since the last call plus the user count: two connections and one
    // user give 3, and the next call gives 1.
    int activity = P().activity + P().users;
    P().activity = 0;
    return activity;
}

int RAProxyUsers() {
    std::lock_guard lock(P().mu);
    return P().users;
}

void ResetLibrary() {
    {
        // The listener is stopped in its own scope so startMu is released before mu is taken for
        // the field reset.
        std::lock_guard startLock(P().startMu);
        P().listener.Stop();
    }
    std::lock_guard lock(P().mu);
    P().window = 0;
    P().message = 1133;
    P().flags = 0;
    P().activity = 0;
    P().users = 0;
    ResetStandIn();
}

namespace control {

bool Running() {
    std::lock_guard lock(P().startMu);
    return P().listener.Running();
}

std::uint16_t BoundPort() {
    std::lock_guard lock(P().startMu);
    return P().listener.Port();
}

std::uint32_t Flags() {
    std::lock_guard lock(P().mu);
    return P().flags;
}

void SetUserCount(int users) {
    std::lock_guard lock(P().mu);
    P().users = users;
}

}  // namespace control
}  // namespace rtstream
