#pragma once
// The streaming-media proxy. It really listens on the port it is started with (all interfaces), so a
// taken port makes the start fail with the socket error number. It carries no streams: a client is
// answered "RTSP/1.0 503 Service Unavailable" and closed, which is logged to the window as message
// kind 0; while the proxy is told it is offline with dial on demand allowed, the attempt also asks for
// a connection (kind 1).
#include <cstdint>

#include "outside/rtstream/stand_in.h"

namespace rtstream {

inline constexpr std::uint32_t kFlagOffline = 0x8;
inline constexpr std::uint32_t kFlagNoDialOnDemand = 0x40;
inline constexpr int kErrorAddressInUse = 10048;  // the socket error numbers the log shows
inline constexpr int kErrorAccess = 10013;

// 0 when the proxy runs, else the socket error number.
int RAProxyStart(std::int32_t reserved1, std::uint16_t port, std::int32_t reserved2, std::uint32_t flags,
                 WindowHandle window, std::uint32_t message);
void RAProxyStop();
// Takes the flag word; returns the number of client connections since the previous call (activity).
int RAProxyParams(std::int32_t reserved, std::uint32_t flags);
int RAProxyUsers();

namespace control {
bool Running();
std::uint16_t BoundPort();
std::uint32_t Flags();
void SetUserCount(int users);
}  // namespace control

void ResetLibrary();

}  // namespace rtstream
