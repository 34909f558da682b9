#pragma once
// The office's Internet configuration record (TInternetConfig, 3005 bytes) in MVYX.INT of the
// configuration directory; the smart-host password is stored through the field scrambler.
#include <array>
#include <cstdint>

namespace adminlib {

inline constexpr std::size_t kInternetConfigSize = 3005;
namespace inet {
inline constexpr std::size_t kDomain = 956;         // short string (255)
inline constexpr std::size_t kUucpDir = 1212;       // short string (255)
inline constexpr std::size_t kSmartHost = 1468;     // string[63]
inline constexpr std::size_t kUucpName = 1532;      // string[63]
inline constexpr std::size_t kPassword = 1596;      // string[63], scrambled in the file
inline constexpr std::size_t kComPort = 1662;
inline constexpr std::size_t kModemSpeed = 1663;
inline constexpr std::size_t kPhoneNumbers = 1667;  // 8 x string[30]
inline constexpr std::size_t kModemCommand2 = 1915;
inline constexpr std::size_t kModemCommand1 = 1996;
inline constexpr std::size_t kToneDialling = 2077;
inline constexpr std::size_t kLoginName = 2078;
}  // namespace inet

using InternetConfig = std::array<std::uint8_t, kInternetConfigSize>;

inline constexpr int kErrReadInternetConfig = 202, kErrSaveInternetConfig = 203;

// 0 with the record (password plain); 202 when the office has none; 5 no memory.
int ReadInternetConfig(InternetConfig& record);
// Writes MVYX.INT (0 or 203); the caller's record is left as it was.
int WriteInternetConfig(const InternetConfig& record);

}  // namespace adminlib
