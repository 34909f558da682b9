#pragma once
// Test helpers: a loopback client, and a listening socket that holds a port as another program would.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace testsockets {

inline int Connect(std::uint16_t port, int type = SOCK_STREAM) {
    int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        ::close(fd);
        return -1;
    }
    timeval tv{20, 0};  // safety only: a broken server fails the test instead of hanging it
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    return fd;
}

inline void Send(int fd, std::string_view data) { [[maybe_unused]] auto n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL); }

inline std::string ReadAll(int fd) {
    std::string out;
    char buf[1024];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
}

struct Occupier {
    int fd = -1;
    std::uint16_t port = 0;
    explicit Occupier(int type = SOCK_STREAM) {
        fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_ANY);
        ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        if (type == SOCK_STREAM) ::listen(fd, 1);
        socklen_t len = sizeof sa;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
        port = ntohs(sa.sin_port);
    }
    ~Occupier() { ::close(fd); }
};

}  // namespace testsockets

namespace testsockets {
// A port that was free a moment ago (for servers that take their port from a file).
inline std::uint16_t FreePort() {
    Occupier probe;
    return probe.port;
}
}  // namespace testsockets
