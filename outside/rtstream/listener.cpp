/*
 * Listens for TCP connections on an IPv4 address and hands each accepted socket to a callback on
 * one background thread. Start binds and listens, creates an eventfd, then starts Loop, which
 * polls the listening socket and the eventfd together. Stop writes to the eventfd so Loop returns,
 * joins the thread and closes both descriptors. Helpers parse "host:port" text, format addresses
 * with the low byte first and send a buffer in full.
 */
#include "outside/rtstream/listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

namespace rtstream {

TcpListener::~TcpListener() { Stop(); }

int TcpListener::Start(std::uint32_t address, std::uint16_t port, OnAccept onAccept) {
    // Restarting therefore stops the running thread and releases the old socket before a new one
    // is bound.
    Stop();
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return errno;
    // SO_REUSEADDR only lets a restarted server take its port back from connections in TIME_WAIT;
    // on Linux it does not let two sockets listen on one port.
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    std::memcpy(&sa.sin_addr, &address, 4);  // first octet in the low byte is network order in memory
    if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(fd, 16) != 0) {
        int err = errno;
        ::close(fd);
        return err;
    }
    // With port 0 the kernel chooses the port; reading it back here is how port_ learns the real
    // number.
    socklen_t len = sizeof sa;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    int wake = ::eventfd(0, EFD_CLOEXEC);
    if (wake < 0) {
        int err = errno;
        ::close(fd);
        return err;
    }
    fd_ = fd;
    wakeFd_ = wake;
    address_ = address;
    requestedPort_ = port;
    port_ = ntohs(sa.sin_port);
    onAccept_ = std::move(onAccept);
    thread_ = std::thread([this] { Loop(); });
    return 0;
}

void TcpListener::Stop() {
    if (fd_ < 0) return;
    std::uint64_t v = 1;
    // Adding 1 to the eventfd counter makes it readable, which wakes the blocked poll in Loop; the
    // join comes before the closes so the thread never polls a closed descriptor.
    [[maybe_unused]] auto n = ::write(wakeFd_, &v, sizeof v);
    if (thread_.joinable()) thread_.join();
    ::close(fd_);
    ::close(wakeFd_);
    fd_ = -1;
    wakeFd_ = -1;
    port_ = 0;
}

void TcpListener::Loop() {
    for (;;) {
        pollfd fds[2] = {{fd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        int r = ::poll(fds, 2, -1);
        if (r < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Wake-up is checked before any pending connection, so Stop wins even while clients are
        // waiting.
        if (fds[1].revents) return;
        if (!(fds[0].revents & POLLIN)) continue;
        sockaddr_in peer{};
        socklen_t len = sizeof peer;
        int c = ::accept4(fd_, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC);
        if (c < 0) continue;
        std::uint32_t a;
        std::memcpy(&a, &peer.sin_addr, 4);
        // The callback runs on the listener thread and owns the descriptor once it returns; if it
        // throws, the socket is closed here and the loop goes on.
        try {
            onAccept_(c, DottedAddress(a));
        } catch (...) {
            ::close(c);
        }
    }
}

bool ParseAddressText(std::string_view text, std::uint32_t& address, std::uint16_t& port) {
    if (auto nul = text.find('\0'); nul != std::string_view::npos) text = text.substr(0, nul);
    auto colon = text.rfind(':');
    if (colon == std::string_view::npos) return false;
    std::string host(text.substr(0, colon));
    in_addr a{};
    if (host.empty()) {
        a.s_addr = 0;
    } else if (::inet_pton(AF_INET, host.c_str(), &a) != 1) {
        return false;
    }
    std::string_view p = text.substr(colon + 1);
    unsigned v = 0;
    auto [end, ec] = std::from_chars(p.data(), p.data() + p.size(), v);
    // The port must be all digits and at most 65535; "host:" and "host:70000" both fail.
    if (ec != std::errc() || end != p.data() + p.size() || p.empty() || v > 65535) return false;
    std::memcpy(&address, &a, 4);
    port = static_cast<std::uint16_t>(v);
    return true;
}

std::string DottedAddress(std::uint32_t address) {
    return std::to_string(address & 0xFF) + "." + std::to_string((address >> 8) & 0xFF) + "." +
           std::to_string((address >> 16) & 0xFF) + "." + std::to_string(address >> 24);
}

void SendAll(int fd, std::string_view data) {
    while (!data.empty()) {
        // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE; any other error, or a send of 0
        // bytes, ends sending silently.
        ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
}

}  // namespace rtstream
