#pragma once
// Dial-up networking. There is no dial-up stack behind this library on Linux, so the phone book, the
// modems and the connections are kept here: tests (or a demo) declare the phone book, and every dial
// waits for its outcome, which a test reports (CompleteDial) or which follows at once when an automatic
// outcome is set. The outcome reaches the dialer's window as its message: kind 0 connected, any other
// kind is the error number with its text.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "outside/mailxfer/stand_in.h"

namespace mailxfer {

inline constexpr std::size_t kDialUpEntrySize = 257;  // one zero-terminated name per slot
inline constexpr int kDialUpBufferTooSmall = 603;
inline constexpr int kDialUpEntryNotFound = 623;
inline constexpr int kDialUpInvalidHandle = 6;
inline constexpr std::int32_t kDialStateConnected = 0x2000;

using DialConnection = std::uintptr_t;

// 0 when dial-up networking is usable.
int CheckDialUpSupport();
// slots: room for `count` names of kDialUpEntrySize bytes; count in: slots, out: entries.
// 0, -1 (no dial-up networking) or 603 (too few slots; count then holds the number needed).
int GetDialUpEntries(char* slots, std::int32_t& count);
// 0 dialing started (outcome follows as `message`), -1 dial-up unusable, else an error number.
int DialUp(std::string_view entry, std::string_view user, std::string_view password, DialConnection& connection,
           WindowHandle window, std::uint32_t message);
// 0 when an established connection of the entry exists (its handle in `connection`).
int FindDialUpConnection(std::string_view entry, DialConnection& connection);
// 0 and the state (kDialStateConnected while up) and error of the connection; non-zero for no such handle.
int GetDialUpStatus(DialConnection connection, std::int32_t& state, std::int32_t& error);
std::string GetDialUpErrorText(std::int32_t error);
int HangUpConnection(DialConnection connection);
void NotifyDialUpEnd();
// The modem of the phone-book entry; empty when unknown.
std::string GetModemDeviceName(std::string_view entry);

namespace control {
struct PhoneBookEntry {
    std::string name;
    std::string device;  // modem name
};
void SetDialUpSupported(bool supported);
void SetPhoneBook(std::vector<PhoneBookEntry> entries);
// Outcome of every later dial, reported right after DialUp returns: 0 connects, other values fail.
void SetAutoDialResult(std::optional<std::int32_t> error);
// Reports the outcome of the pending dial; false when none is pending.
bool CompleteDial(std::int32_t error, std::string_view text = {});
// Makes an established connection report `error` (the line dropped).
bool BreakConnection(DialConnection connection, std::int32_t error);
// An established connection of the entry that this program did not dial (found by FindDialUpConnection).
DialConnection AddEstablishedConnection(std::string_view entry);
std::vector<DialConnection> Connections();
int NotifyDialUpEndCount();
struct DialCall {
    std::string entry, user, password;
};
std::optional<DialCall> PendingDial();
}  // namespace control

}  // namespace mailxfer
