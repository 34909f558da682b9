#pragma once
// The 956-byte connection block (time restrictions, access password, flags, limits, waiting times,
// default export list, line kinds) that the configuration record holds once per connection kind and
// the TCP/IP record begins with; the office's TCP/IP record MVYX.TCP (3071 bytes) of the
// configuration directory; and the block in effect for a connection type, combined from the kinds it
// is made of.
#include <array>
#include <cstdint>
#include <functional>

namespace adminlib {

inline constexpr std::size_t kConnectionBlockSize = 956;
inline constexpr std::size_t kTcpRecordSize = 3071;
inline constexpr std::size_t kTimeMatrixSize = 336;  // 7 days x 48 half-hours

namespace block {
inline constexpr std::size_t kInTimes = 0;
inline constexpr std::size_t kOutTimes = 336;
inline constexpr std::size_t kPassword = 681;      // string[8]
inline constexpr std::size_t kFlags = 690;         // 16-bit
inline constexpr std::size_t kMaxOutSize = 692;    // 32-bit signed, -1 no limit
inline constexpr std::size_t kMaxInSize = 696;     // 32-bit signed
inline constexpr std::size_t kMinMessages = 700;   // 16-bit signed
inline constexpr std::size_t kWaitStandard = 702;  // 16-bit signed
inline constexpr std::size_t kExportList = 704;    // string[8]
inline constexpr std::size_t kWaitLow = 714;       // 16-bit signed
inline constexpr std::size_t LineKind(int k) {
    return 716 + 4 * static_cast<std::size_t>(k - 1);
}  // k = 1..8
}  // namespace block

namespace tcp {
inline constexpr std::size_t Address(int k) {
    return k == 1 ? 956 : 1022 + 49 * static_cast<std::size_t>(k - 2);
}  // string[48]
inline constexpr std::size_t Port(int k) {
    return k == 1 ? 1005 : 1365 + 17 * static_cast<std::size_t>(k - 2);
}  // string[16]
inline constexpr char kDefaultPort[] = "mailvyx";
}  // namespace tcp

// Blocks of the configuration record used for connection types (record offset 1398 + 956 x kind).
inline constexpr std::size_t kEmiConnectionBlocks = 1398;
enum ConnectionKindBlock : int { kBlockDialUp = 0, kBlockX25 = 1, kBlockServer = 2 };

// Connection types (CConnectionType).
enum ConnectionType : int {
    ctDialUp = 0,
    ctX25 = 1,
    ctServer1 = 2,
    ctServer2 = 3,
    ctRetra = 4,
    ctDialUpX25 = 5,
    ctTCPIP = 6,
    ctDialUpTCPIP = 7,
    ctX25TCPIP = 8,
    ctDialUpX25TCPIP = 9,
};

using ConnectionBlock = std::array<std::uint8_t, kConnectionBlockSize>;
using TcpRecord = std::array<std::uint8_t, kTcpRecordSize>;

inline constexpr int kErrReadTCPIPConfigFile = 615;
inline constexpr int kErrWritingTCPIPConfigFile = 616;

TcpRecord DefaultTcpRecord();
// 0 with the record (the default when the office has no file); 615 with the default when the file is
// shorter than the record.
int GetTCPIPConfig(TcpRecord& record);
// Replaces MVYX.TCP whole; 0 or 616.
int SaveTCPIPConfig(const TcpRecord& record);
// Reads the record, applies `change` and saves it. A damaged file is never replaced this way: 615 and
// the file stays as it is.
int UpdateTCPIPConfig(const std::function<void(TcpRecord&)>& change);

// Flags and every time slot in both, the smaller limits (negative: none), the smaller minimum and the
// larger waiting times; the other fields zero.
ConnectionBlock CombineBlocks(const ConnectionBlock& a, const ConnectionBlock& b);
// The block in effect for a connection type from the session's configuration record and the TCP/IP
// record; false (and zeros) when the TCP/IP record cannot be had.
bool EffectiveBlock(int connectionType, ConnectionBlock& out, const TcpRecord* tcpRecord = nullptr);

}  // namespace adminlib
