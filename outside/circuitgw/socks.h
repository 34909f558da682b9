#pragma once
// The SOCKS server. It really listens on the port set with SetSocksPort (all interfaces), so a port in
// use makes the start fail. It carries no traffic: a client gets the refusal of its own SOCKS version
// (SOCKS 4: request rejected; SOCKS 5: no acceptable method) and is closed; the refusal is logged to the
// window as message kind 0, and while the server is told it is offline with dial on demand allowed, the
// attempt also asks for a connection (kind 1). The bytes exchanged are counted in the SOCKS counters.
#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "outside/circuitgw/stand_in.h"

namespace circuitgw {

inline constexpr std::uint16_t kDefaultSocksPort = 1080;
// Flag word bits.
inline constexpr std::uint32_t kFlagLog = 0x4;
inline constexpr std::uint32_t kFlagOffline = 0x8;
inline constexpr std::uint32_t kFlagNoDialOnDemand = 0x40;

inline constexpr std::size_t kSocksInfoSize = 40;

void SetSocksPort(std::uint16_t port, std::int32_t reserved);
// accessList: `count` access entries of 46 bytes. Non-zero when the server runs.
int StartSocksServer(std::span<const std::uint8_t> accessList, std::int32_t count, WindowHandle window,
                     std::uint32_t message, std::uint32_t flags);
void StopSocksServer();
void SocksBlackList(std::span<const std::uint8_t> list);
// Takes the flag word; returns the number of client connections since the previous call (activity).
int SetSocksFlags(std::uint32_t flags);
void ConfigSockd(std::span<const std::uint8_t> accessList, std::int32_t count, std::uint32_t message,
                 std::uint32_t flags);
int GetSocksUserCount();
// Fills the counters of a record whose first 32-bit field holds 40; non-zero on success.
int GetSocksInfo(std::span<std::uint8_t, kSocksInfoSize> record);

namespace control {
bool Running();
std::uint16_t BoundPort();
std::uint32_t Flags();
std::string BlackList();
std::string AccessList();
std::int32_t AccessCount();
void SetUserCount(int users);
}  // namespace control

void ResetLibrary();

}  // namespace circuitgw
