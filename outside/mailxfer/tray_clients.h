#pragma once
// The tray icon and the shared memory through which client programs see the server's state and ask it
// to dial.
//
// The tray has no shell here: icons are kept per window and identifier, and tests can make the shell
// "lose" them (as when it restarts) so that modifying fails.
//
// The clients' shared memory is real: a file under the data root ("run/mvyxklnt.mmf") mapped shared, so
// client processes can map it too. Layout (little-endian): "MVKL", state word (32-bit), office name
// (256 bytes, NUL-terminated), then 32 client slots of kClientSlotSize bytes: name (80), client data
// (12), used flag (1), request flag (1), 2 spare, message (256, NUL-terminated; the server clears it
// once read).
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "outside/mailxfer/stand_in.h"

namespace mailxfer {

bool TaskBarAddIcon(WindowHandle window, std::uint32_t message, std::uint32_t id, std::string_view icon,
                    std::string_view tip);
// An empty icon keeps the old one. False when the icon is gone.
bool TaskBarModifyIcon(WindowHandle window, std::uint32_t message, std::uint32_t id, std::string_view icon,
                       std::string_view tip);
bool TaskBarDeleteIcon(WindowHandle window, std::uint32_t id);

inline constexpr std::size_t kClientSlots = 32;
inline constexpr int kPublishOnlySlot = 4095;
inline constexpr std::size_t kClientsHeaderSize = 4 + 4 + 256;
inline constexpr std::size_t kClientNameOffset = 0;
inline constexpr std::size_t kClientDataOffset = 80;
inline constexpr std::size_t kClientUsedOffset = 92;
inline constexpr std::size_t kClientRequestOffset = 93;
inline constexpr std::size_t kClientMessageOffset = 96;
inline constexpr std::size_t kClientSlotSize = 352;
inline constexpr std::size_t kClientsFileSize = kClientsHeaderSize + kClientSlots * kClientSlotSize;

struct ClientsHandles {
    std::uintptr_t event1 = 0, event2 = 0, event3 = 0, memory = 0;
};

struct ClientSlot {
    std::string name;
    std::array<std::uint8_t, 12> data{};
    bool request = false;
    std::string message;
};

// Creates (or takes over) the shared memory and publishes the state word and the office name.
bool SetLegacyhubMMF(WindowHandle window, std::uint32_t stateWord, std::string_view officeName,
                     ClientsHandles& handles);
// Publishes the state word; for slots 0..31 also reads the slot (its message is consumed). Non-zero
// ends a walk: bad handles, slot 4095 (publish only), or no used slot at or after `slot`.
int CheckKlientsMMF(const ClientsHandles& handles, int slot, std::uint32_t stateWord, ClientSlot& out);
void DestroyLegacyhubMMF(const ClientsHandles& handles);

namespace control {
struct TrayIcon {
    std::uint32_t message = 0;
    std::string icon, tip;
};
std::optional<TrayIcon> GetTrayIcon(WindowHandle window, std::uint32_t id);
void LoseTrayIcons();
// Writes a client slot into the shared memory as a client program would; false without it.
bool SetClientSlot(int slot, const ClientSlot& client);
std::optional<std::uint32_t> PublishedStateWord();
std::optional<std::string> PublishedOfficeName();
}  // namespace control

}  // namespace mailxfer
