/*
 * Runs a SOCKS endpoint that accepts connections and refuses each one. OnClient reads the client's
 * first bytes and answers with the refusal for its version. It then closes the connection, counts
 * the bytes and posts text to the configured window. A single process-wide Socks record holds the
 * settings, counters and listener: mu guards settings and counters, startMu guards the listener,
 * and no function here holds both at once. StartSocksServer reads the port when it runs, so
 * SetSocksPort must come first.
 */
#include "outside/circuitgw/socks.h"

#include <poll.h>
#include <unistd.h>

#include <mutex>

#include "outside/circuitgw/listener.h"

namespace circuitgw {
namespace {

// bytes keeps 64-bit totals that GetSocksInfo splits into 32-bit halves.
struct Socks {
    std::mutex mu;
    std::mutex startMu;
    TcpListener listener;
    std::uint16_t port = kDefaultSocksPort;
    WindowHandle window = 0;
    std::uint32_t message = 1125;
    std::uint32_t flags = 0;
    std::string access, blackList;
    std::int32_t accessCount = 0;
    int activity = 0;
    // users is set only through control::SetUserCount.
    int users = 0;
    // SOCKS 4 received, sent; SOCKS 5 received, sent.
    std::array<std::uint64_t, 4> bytes{};
};

Socks& S() {
    static Socks s;
    return s;
}

std::string Bytes(std::span<const std::uint8_t> b) { return std::string(b.begin(), b.end()); }

void OnClient(int fd, const std::string& peer) {
    WindowHandle window;
    std::uint32_t message, flags;
    {
        // Settings are copied under mu, so a later SetSocksFlags affects only clients that arrive
        // after it.
        std::lock_guard lock(S().mu);
        ++S().activity;
        window = S().window;
        message = S().message;
        flags = S().flags;
    }
    // The client speaks first; its first byte is its SOCKS version.
    unsigned char request[512];
    ssize_t got = 0;
    pollfd p{fd, POLLIN, 0};
    // Waits at most one second; a silent or closed client leaves got at 0 or below, so version is
    // 0 and the reply stays empty.
    if (::poll(&p, 1, 1000) > 0) got = ::read(fd, request, sizeof request);
    std::string reply;
    int version = got > 0 ? request[0] : 0;
    if (version == 4) reply = std::string("\0\x5B\0\0\0\0\0\0", 8);
    if (version == 5) reply = std::string("\x05\xFF", 2);
    SendAll(fd, reply);
    ::close(fd);
    {
        std::lock_guard lock(S().mu);
        // Any version but 5, including none, counts in slots 0 and 1: a 9-byte SOCKS 4 request
        // adds 9 to bytes[0], and its 8-byte refusal adds 8 to bytes[1].
        int base = version == 5 ? 2 : 0;
        if (got > 0) S().bytes[base] += static_cast<std::uint64_t>(got);
        S().bytes[base + 1] += reply.size();
    }
    // The dial request (kind 1, text = peer) goes out before the refusal line (kind 0).
    if ((flags & kFlagOffline) && !(flags & kFlagNoDialOnDemand)) PostText(window, message, 1, peer);
    PostText(window, message, 0, "Požadavek od " + peer + " odmítnut - služba není k dispozici.");
}

void Put32(std::span<std::uint8_t, kSocksInfoSize> r, std::size_t o, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) r[o + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace

void SetSocksPort(std::uint16_t port, std::int32_t reserved) {
    Record("SetSocksPort", port, reserved);
    std::lock_guard lock(S().mu);
    S().port = port;
}

int StartSocksServer(std::span<const std::uint8_t> accessList, std::int32_t count, WindowHandle window,
                     std::uint32_t message, std::uint32_t flags) {
    Record("StartSocksServer", count, window, message, flags);
    // A queued forced result returns before anything is stored or started; the call is already
    // recorded.
    if (auto forced = TakeResult("StartSocksServer")) return static_cast<int>(*forced);
    std::uint16_t port;
    {
        std::lock_guard lock(S().mu);
        S().access = Bytes(accessList);
        S().accessCount = count;
        S().window = window;
        S().message = message;
        S().flags = flags;
        port = S().port;
    }
    std::lock_guard startLock(S().startMu);
    // Start reports 0 on success, which is returned here as 1.
    return S().listener.Start(0, port, OnClient) == 0 ? 1 : 0;
}

void StopSocksServer() {
    Record("StopSocksServer");
    std::lock_guard startLock(S().startMu);
    S().listener.Stop();
}

void SocksBlackList(std::span<const std::uint8_t> list) {
    Record("SocksBlackList", list.size());
    std::lock_guard lock(S().mu);
    S().blackList = Bytes(list);
}

int SetSocksFlags(std::uint32_t flags) {
    Record("SetSocksFlags", flags);
    std::lock_guard lock(S().mu);
    S().flags = flags;
    // Returns activity plus users but clears only activity: after two clients with no users set,
    // it returns 2, then 0.
    int activity = S().activity + S().users;
    S().activity = 0;
    return activity;
}

void ConfigSockd(std::span<const std::uint8_t> accessList, std::int32_t count, std::uint32_t message,
                 std::uint32_t flags) {
    Record("ConfigSockd", count, message, flags);
    std::lock_guard lock(S().mu);
    S().access = Bytes(accessList);
    S().accessCount = count;
    S().message = message;
    S().flags = flags;
}

int GetSocksUserCount() {
    std::lock_guard lock(S().mu);
    return S().users;
}

int GetSocksInfo(std::span<std::uint8_t, kSocksInfoSize> record) {
    // The first four bytes, read little-endian, must hold 40, or nothing is written.
    if ((record[0] | (record[1] << 8) | (record[2] << 16) | (record[3] << 24)) != static_cast<int>(kSocksInfoSize))
        return 0;
    std::lock_guard lock(S().mu);
    const auto& b = S().bytes;
    // Low halves go to offsets 4, 8, 16 and 20, high halves to 24, 28, 32 and 36; offset 12 is
    // left untouched.
    Put32(record, 4, static_cast<std::uint32_t>(b[0]));
    Put32(record, 24, static_cast<std::uint32_t>(b[0] >> 32));
    Put32(record, 8, static_cast<std::uint32_t>(b[1]));
    Put32(record, 28, static_cast<std::uint32_t>(b[1] >> 32));
    Put32(record, 16, static_cast<std::uint32_t>(b[2]));
    Put32(record, 32, static_cast<std::uint32_t>(b[2] >> 32));
    Put32(record, 20, static_cast<std::uint32_t>(b[3]));
    Put32(record, 36, static_cast<std::uint32_t>(b[3] >> 32));
    return 1;
}

void ResetLibrary() {
    {
        std::lock_guard startLock(S().startMu);
        S().listener.Stop();
    }
    std::lock_guard lock(S().mu);
    S().port = kDefaultSocksPort;
    S().window = 0;
    S().message = 1125;
    S().flags = 0;
    S().access.clear();
    S().blackList.clear();
    S().accessCount = 0;
    S().activity = 0;
    S().users = 0;
    S().bytes.fill(0);
    ResetStandIn();
}

namespace control {

bool Running() {
    std::lock_guard lock(S().startMu);
    return S().listener.Running();
}

std::uint16_t BoundPort() {
    std::lock_guard lock(S().startMu);
    return S().listener.Port();
}

std::uint32_t Flags() {
    std::lock_guard lock(S().mu);
    return S().flags;
}

std::string BlackList() {
    std::lock_guard lock(S().mu);
    return S().blackList;
}

std::string AccessList() {
    std::lock_guard lock(S().mu);
    return S().access;
}

std::int32_t AccessCount() {
    std::lock_guard lock(S().mu);
    return S().accessCount;
}

void SetUserCount(int users) {
    std::lock_guard lock(S().mu);
    S().users = users;
}

}  // namespace control
}  // namespace circuitgw
