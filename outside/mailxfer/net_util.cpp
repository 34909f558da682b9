/*
 * Reads the machine's IPv4 interface addresses, converts between addresses and dotted text, and
 * turns byte blocks into upper-case hexadecimal lines and back. It also counts WriteWP calls in a
 * process-wide atomic that ResetNetUtil clears and control::WriteWPCount reads.
 */
#include "outside/mailxfer/net_util.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <atomic>
#include <cstring>

#include "outside/mailxfer/listener.h"
#include "outside/mailxfer/stand_in.h"

namespace mailxfer {
namespace {
// Counts WriteWP calls since start or since the last ResetNetUtil; it is atomic, so callers need
// no lock.
std::atomic<int> writeWP{0};

// Gives a digit's value in either letter case, or -1 for any other character. Line2Block therefore
// also accepts lower case, though Block2Line writes only upper case.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}
}  // namespace

int GetLocalInterfaces(std::span<std::uint8_t> buffer) {
    Record("GetLocalInterfaces", buffer.size());
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return 0;
    std::size_t written = 0;
    for (ifaddrs* i = list; i; i = i->ifa_next) {
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
        // Stops at the first address that would not fit whole, or once kMaxInterfaces addresses
        // are written; e.g. a 10-byte buffer takes two addresses and returns 8.
        if (written + 4 > buffer.size() || written / 4 >= kMaxInterfaces) break;
        const auto* sin = reinterpret_cast<const sockaddr_in*>(i->ifa_addr);
        std::memcpy(buffer.data() + written, &sin->sin_addr, 4);
        written += 4;
    }
    ::freeifaddrs(list);
    return static_cast<int>(written);
}

std::string GetStringIPAddress(std::uint32_t address) { return DottedAddress(address); }

std::uint32_t GetIPAddressFromString(std::string_view text) {
    // Only the text before a first NUL is parsed, so a fixed buffer padded with zero bytes still
    // converts.
    std::string s(text.substr(0, text.find('\0')));
    in_addr a{};
    if (::inet_pton(AF_INET, s.c_str(), &a) != 1) return 0;
    std::uint32_t v;
    std::memcpy(&v, &a, 4);
    return v;
}

std::string Block2Line(std::span<const std::uint8_t> block) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(block.size() * 2);
    for (std::uint8_t b : block) {
        out.push_back(kHex[b >> 4]);
        out.push_back(kHex[b & 15]);
    }
    return out;
}

std::optional<std::vector<std::uint8_t>> Line2Block(std::string_view line) {
    // An odd length can't be whole bytes, so "ABC" gives nullopt; an empty line gives an empty
    // block.
    if (line.size() % 2) return std::nullopt;
    std::vector<std::uint8_t> out;
    out.reserve(line.size() / 2);
    for (std::size_t i = 0; i < line.size(); i += 2) {
        int hi = HexValue(line[i]), lo = HexValue(line[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
    }
    return out;
}

void FreeX() { Record("FreeX"); }

int WriteWP() {
    Record("WriteWP");
    ++writeWP;
    return 0;
}

void ResetNetUtil() { writeWP = 0; }

namespace control {
int WriteWPCount() { return writeWP.load(); }
}  // namespace control

}  // namespace mailxfer
