/*
 * Runs a UDP name server that answers each query with server failure. StartNameServer binds a
 * socket and starts the Serve thread. For each query, Serve echoes the header with the failure
 * code, then posts to the configured window. StopLocked writes to an eventfd that Serve polls
 * beside the socket, and joins the thread before closing both. mu guards the settings and
 * activity; startMu guards fd, wakeFd, thread and boundPort.
 */
#include "outside/dnslookup/dnslookup.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

namespace dnslookup {
namespace {

struct NameServer {
    std::mutex mu;
    std::mutex startMu;
    int fd = -1;
    int wakeFd = -1;
    std::thread thread;
    std::uint16_t port = kDefaultPort;
    std::uint16_t boundPort = 0;
    WindowHandle window = 0;
    std::uint32_t message = 1127;
    std::uint32_t flags = 0;
    int activity = 0;
    std::string blackList, net2Phone;
};

NameServer& N() {
    static NameServer n;
    return n;
}

std::string Dotted(const in_addr& a) {
    char buf[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &a, buf, sizeof buf);
    return buf;
}

// The queried name of a DNS message, for the log ("?" when it cannot be read).
std::string QueryName(const unsigned char* m, std::size_t n) {
    std::string name;
    std::size_t pos = 12;
    while (pos < n && m[pos] != 0) {
        std::size_t len = m[pos];
        if (len > 63 || pos + 1 + len > n) return "?";
        if (!name.empty()) name += '.';
        name.append(reinterpret_cast<const char*>(m + pos + 1), len);
        pos += 1 + len;
    }
    return name.empty() ? "?" : name;
}

void Serve() {
    for (;;) {
        // Serve reads fd and wakeFd without a lock; StopLocked joins this thread before closing
        // them.
        pollfd fds[2] = {{N().fd, POLLIN, 0}, {N().wakeFd, POLLIN, 0}};
        // EINTR is retried; any other poll error ends the thread.
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Any event on the eventfd ends the loop, even with queries pending.
        if (fds[1].revents) return;
        unsigned char query[512];
        sockaddr_in from{};
        socklen_t len = sizeof from;
        ssize_t got = ::recvfrom(N().fd, query, sizeof query, 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (got < 12) continue;  // not even a header: nothing to answer
        // The answer repeats the query with QR set, RA set and RCODE 2 (server failure).
        unsigned char answer[512];
        std::memcpy(answer, query, static_cast<std::size_t>(got));
        // 0x80 sets QR; the mask 0x79 keeps the opcode and RD bits and clears AA and TC.
        answer[2] = static_cast<unsigned char>(0x80 | (query[2] & 0x79));
        answer[3] = 0x80 | 0x02;
        std::memset(answer + 6, 0, 6);  // no answer, authority or additional records
        ::sendto(N().fd, answer, static_cast<std::size_t>(got), 0, reinterpret_cast<sockaddr*>(&from), len);
        WindowHandle window;
        std::uint32_t message, flags;
        {
            std::lock_guard lock(N().mu);
            // Each answered query counts as activity for SetNameServerFlags.
            ++N().activity;
            window = N().window;
            message = N().message;
            flags = N().flags;
        }
        std::string peer = Dotted(from.sin_addr);
        if ((flags & kFlagOffline) && !(flags & kFlagNoDialOnDemand)) PostText(window, message, 1, peer);
        PostText(window, message, 0,
                 "Dotaz od " + peer + " na " + QueryName(query, static_cast<std::size_t>(got)) +
                     " nezodpovězen - služba není k dispozici.");
    }
}

// The caller holds startMu; nothing happens when no socket is open.
void StopLocked() {
    if (N().fd < 0) return;
    std::uint64_t v = 1;
    [[maybe_unused]] auto n = ::write(N().wakeFd, &v, sizeof v);
    if (N().thread.joinable()) N().thread.join();
    ::close(N().fd);
    ::close(N().wakeFd);
    N().fd = N().wakeFd = -1;
    N().boundPort = 0;
}

bool ParseDotted(std::string_view text, std::uint32_t& value) {
    std::string s(text);
    in_addr a{};
    if (::inet_pton(AF_INET, s.c_str(), &a) != 1) return false;
    // The network-order bytes are copied as they are, so the first octet lands in the
    // lowest-addressed byte.
    std::memcpy(&value, &a, 4);
    return true;
}

}  // namespace

int StartNameServer(WindowHandle window, std::uint32_t message, std::uint32_t flags) {
    Record("StartNameServer", window, message, flags);
    if (auto forced = TakeResult("StartNameServer")) return static_cast<int>(*forced);
    std::uint16_t port;
    {
        std::lock_guard lock(N().mu);
        N().window = window;
        N().message = message;
        N().flags = flags;
        port = N().port;
    }
    std::lock_guard startLock(N().startMu);
    // Stopping first makes each start a restart.
    StopLocked();
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 10000 + errno;
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    // sa is zeroed, so the socket binds to all interfaces.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        int err = errno;
        ::close(fd);
        // EADDRINUSE maps to 10048, EACCES to 10013, and other errno e to 10000 + e.
        return err == EADDRINUSE ? 10048 : err == EACCES ? 10013 : 10000 + err;
    }
    socklen_t len = sizeof sa;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    N().fd = fd;
    N().wakeFd = ::eventfd(0, EFD_CLOEXEC);
    N().boundPort = ntohs(sa.sin_port);
    // The thread starts last, after fd and wakeFd are set, because Serve reads them.
    N().thread = std::thread(Serve);
    return 0;
}

void StopNameServer() {
    Record("StopNameServer");
    std::lock_guard startLock(N().startMu);
    StopLocked();
}

void SetNameServerBlackList(std::span<const std::uint8_t> list) {
    Record("SetNameServerBlackList", list.size());
    std::lock_guard lock(N().mu);
    N().blackList.assign(list.begin(), list.end());
}

int SetNameServerFlags(std::uint32_t flags) {
    Record("SetNameServerFlags", flags);
    std::lock_guard lock(N().mu);
    N().flags = flags;
    int activity = N().activity;
    N().activity = 0;
    return activity;
}

void SetNet2PhoneHosts(std::span<const std::uint8_t> list) {
    Record("SetNet2PhoneHosts", list.size());
    std::lock_guard lock(N().mu);
    N().net2Phone.assign(list.begin(), list.end());
}

int ParseBlackListEntry(std::string_view line, std::uint32_t& address, std::uint32_t& mask) {
    auto nextWord = [&line]() {
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        std::size_t end = line.find_first_of(" \t");
        std::string_view word = line.substr(0, end);
        line.remove_prefix(word.size());
        return word;
    };
    std::uint32_t a = 0, m = 0;
    std::string_view w1 = nextWord(), w2 = nextWord(), w3 = nextWord();
    if (!ParseDotted(w1, a) || !ParseDotted(w2, m) || w3.empty()) return 0;
    address = a;
    mask = m;
    return 1;
}

ParseBlackListEntryProc ParseBlackListEntryByOrdinal(int ordinal) {
    // Only kParseBlackListEntryOrdinal (5) is recognized.
    return ordinal == kParseBlackListEntryOrdinal ? &ParseBlackListEntry : nullptr;
}

void ResetLibrary() {
    {
        std::lock_guard startLock(N().startMu);
        // The server is stopped under startMu before the settings are reset under mu; StopLocked
        // also clears boundPort.
        StopLocked();
    }
    std::lock_guard lock(N().mu);
    N().port = kDefaultPort;
    N().window = 0;
    N().message = 1127;
    N().flags = 0;
    N().activity = 0;
    N().blackList.clear();
    N().net2Phone.clear();
    ResetStandIn();
}

namespace control {

void SetPort(std::uint16_t port) {
    std::lock_guard lock(N().mu);
    N().port = port;
}

bool Running() {
    std::lock_guard lock(N().startMu);
    return N().fd >= 0;
}

std::uint16_t BoundPort() {
    std::lock_guard lock(N().startMu);
    return N().boundPort;
}

std::uint32_t Flags() {
    std::lock_guard lock(N().mu);
    return N().flags;
}

std::string BlackList() {
    std::lock_guard lock(N().mu);
    return N().blackList;
}

std::string Net2PhoneHosts() {
    std::lock_guard lock(N().mu);
    return N().net2Phone;
}

}  // namespace control
}  // namespace dnslookup
