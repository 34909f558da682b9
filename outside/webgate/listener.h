#pragma once
// A listening TCP socket with its accept loop on a thread of its own. Binding is exclusive (no
// SO_REUSEPORT), so a port that another socket listens on is refused, as the servers' "port in use"
// results need. Stop() ends the loop cooperatively and closes the socket before it returns.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace webgate {

class TcpListener {
public:
    // Gets the connected socket (the handler owns it) and the peer's dotted address.
    using OnAccept = std::function<void(int fd, const std::string& peer)>;

    TcpListener() = default;
    ~TcpListener();
    TcpListener(const TcpListener&) = delete;
    TcpListener& operator=(const TcpListener&) = delete;

    // address: IPv4 with the first octet in the low byte, 0 = all interfaces. Returns 0 or the errno
    // of the failed socket call (EADDRINUSE when the port is taken).
    int Start(std::uint32_t address, std::uint16_t port, OnAccept onAccept);
    void Stop();
    bool Running() const { return fd_ >= 0; }
    std::uint32_t Address() const { return address_; }
    // The port actually bound (differs from the requested one when that was 0).
    std::uint16_t Port() const { return port_; }

private:
    void Loop();

    int fd_ = -1;
    int wakeFd_ = -1;  // eventfd that tells the loop to end
    std::uint32_t address_ = 0;
    std::uint16_t port_ = 0;
    std::uint16_t requestedPort_ = 0;
    OnAccept onAccept_;
    std::thread thread_;
};

// "a.b.c.d:port" (an optional trailing NUL and what follows it are ignored) into address and port.
bool ParseAddressText(std::string_view text, std::uint32_t& address, std::uint16_t& port);
std::string DottedAddress(std::uint32_t address);
// Writes all of `data`, ignoring a peer that went away.
void SendAll(int fd, std::string_view data);

}  // namespace webgate
