/*
 * Keeps tray icons in an in-process map keyed by window and identifier, and maps a file under the
 * data root so client processes can share a header and 32 client slots with the server. Every
 * function takes the one mutex in the shared state, so the map, the mapping pointer and its
 * generation change together. SetLegacyhubMMF must run first: it maps the file, publishes the
 * header and hands out handles whose memory field is the mapping's generation. CheckKlientsMMF and
 * DestroyLegacyhubMMF accept only handles with the current generation. The control functions let
 * tests read icons, write slots the way a client would, and read back the published header.
 */
#include "outside/mailxfer/tray_clients.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <mutex>

#include "common/data_root.h"
#include "outside/mailxfer/state.h"

namespace mailxfer {
namespace {

// Process-wide state behind T(), created on first use; mu guards icons, memory and generation
// alike.
struct Shared {
    std::mutex mu;
    std::map<std::pair<WindowHandle, std::uint32_t>, control::TrayIcon> icons;
    std::uint8_t* memory = nullptr;
    std::uintptr_t generation = 0;  // handle of the current mapping; 0 = none
};

Shared& T() {
    static Shared t;
    return t;
}

// Clears the generation along with the pointer, so Valid rejects every handle issued before, even
// if a later mapping lands at the same address.
void Unmap() {
    if (T().memory) ::munmap(T().memory, kClientsFileSize);
    T().memory = nullptr;
    T().generation = 0;
}

void Put32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Little-endian read matching Put32; the top byte is widened before the shift so it cannot
// overflow a signed int.
std::uint32_t Get32(const std::uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Zero-fills the whole field and copies at most room - 1 bytes, so the text is always
// NUL-terminated; a 300-byte office name keeps 255 bytes plus the NUL.
void PutText(std::uint8_t* p, std::string_view text, std::size_t room) {
    std::memset(p, 0, room);
    std::memcpy(p, text.data(), std::min(text.size(), room - 1));
}

std::string GetText(const std::uint8_t* p, std::size_t room) {
    return std::string(reinterpret_cast<const char*>(p), strnlen(reinterpret_cast<const char*>(p), room));
}

// Slots follow the 264-byte header; slot 2, for example, starts at 264 + 2 * 352 = 968.
std::uint8_t* Slot(int i) { return T().memory + kClientsHeaderSize + static_cast<std::size_t>(i) * kClientSlotSize; }

// Handles carry the generation current when they were issued: after Destroy and a new
// SetLegacyhubMMF the generation goes from 1 to 2, and handles holding 1 fail here.
bool Valid(const ClientsHandles& h) { return T().memory && h.memory == T().generation; }

}  // namespace

bool TaskBarAddIcon(WindowHandle window, std::uint32_t message, std::uint32_t id, std::string_view icon,
                    std::string_view tip) {
    Record("TaskBarAddIcon", window, message, id, icon, tip);
    if (auto forced = TakeResult("TaskBarAddIcon")) return *forced != 0;
    std::lock_guard lock(T().mu);
    // Adding an icon that already exists for this window and id overwrites it instead of failing.
    T().icons[{window, id}] = {message, std::string(icon), std::string(tip)};
    return true;
}

bool TaskBarModifyIcon(WindowHandle window, std::uint32_t message, std::uint32_t id, std::string_view icon,
                       std::string_view tip) {
    Record("TaskBarModifyIcon", window, message, id, icon, tip);
    std::lock_guard lock(T().mu);
    auto it = T().icons.find({window, id});
    if (it == T().icons.end()) return false;
    it->second.message = message;
    if (!icon.empty()) it->second.icon = std::string(icon);
    it->second.tip = std::string(tip);
    return true;
}

bool TaskBarDeleteIcon(WindowHandle window, std::uint32_t id) {
    Record("TaskBarDeleteIcon", window, id);
    std::lock_guard lock(T().mu);
    return T().icons.erase({window, id}) > 0;
}

bool SetLegacyhubMMF(WindowHandle window, std::uint32_t stateWord, std::string_view officeName,
                     ClientsHandles& handles) {
    Record("SetLegacyhubMMF", window, stateWord, officeName);
    std::lock_guard lock(T().mu);
    // An existing mapping is reused, so repeated calls only publish the header again; ftruncate
    // fills a new file with zeros, which leaves every slot unused.
    if (!T().memory) {
        auto path = common::DataDir("run") / "mvyxklnt.mmf";
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) return false;
        if (::ftruncate(fd, static_cast<off_t>(kClientsFileSize)) != 0) {
            ::close(fd);
            return false;
        }
        void* p = ::mmap(nullptr, kClientsFileSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        ::close(fd);
        if (p == MAP_FAILED) return false;
        T().memory = static_cast<std::uint8_t*>(p);
        // Pre-incremented and never reset, so each mapping gets a new non-zero generation and 0
        // keeps meaning none.
        static std::uintptr_t counter = 0;
        T().generation = ++counter;
    }
    // Writes the four-byte marker, then the state word at offset 4 and the office name at offset
    // 8, matching the layout in the header.
    std::memcpy(T().memory, "MVKL", 4);
    Put32(T().memory + 4, stateWord);
    PutText(T().memory + 8, officeName, 256);
    handles = {1, 2, 3, T().generation};
    return true;
}

int CheckKlientsMMF(const ClientsHandles& handles, int slot, std::uint32_t stateWord, ClientSlot& out) {
    std::lock_guard lock(T().mu);
    if (!Valid(handles)) return 1;
    Put32(T().memory + 4, stateWord);
    if (slot == kPublishOnlySlot || slot < 0 || slot >= static_cast<int>(kClientSlots)) return 1;
    bool anyLater = false;
    // Looks from this slot to the end for any used flag: with only slot 5 in use, asking for slot
    // 3 returns 0 with an empty result, and asking for slot 6 returns 1, which ends the walk.
    for (int i = slot; i < static_cast<int>(kClientSlots); ++i) anyLater = anyLater || Slot(i)[kClientUsedOffset];
    if (!anyLater) return 1;
    std::uint8_t* s = Slot(slot);
    out = {};
    // An unused slot still returns 0, with out left default-constructed by the line above.
    if (s[kClientUsedOffset]) {
        out.name = GetText(s + kClientNameOffset, 80);
        std::memcpy(out.data.data(), s + kClientDataOffset, 12);
        out.request = s[kClientRequestOffset] != 0;
        out.message = GetText(s + kClientMessageOffset, 256);
        s[kClientMessageOffset] = 0;  // a message is shown once
    }
    return 0;
}

void DestroyLegacyhubMMF(const ClientsHandles& handles) {
    Record("DestroyLegacyhubMMF");
    std::lock_guard lock(T().mu);
    if (Valid(handles)) Unmap();
}

void ResetTrayAndClients() {
    std::lock_guard lock(T().mu);
    T().icons.clear();
    Unmap();
}

namespace control {

std::optional<TrayIcon> GetTrayIcon(WindowHandle window, std::uint32_t id) {
    std::lock_guard lock(T().mu);
    auto it = T().icons.find({window, id});
    if (it == T().icons.end()) return std::nullopt;
    return it->second;
}

void LoseTrayIcons() {
    std::lock_guard lock(T().mu);
    T().icons.clear();
}

bool SetClientSlot(int slot, const ClientSlot& client) {
    std::lock_guard lock(T().mu);
    if (!T().memory || slot < 0 || slot >= static_cast<int>(kClientSlots)) return false;
    std::uint8_t* s = Slot(slot);
    // Clearing the whole slot first also zeroes the two spare bytes and any old message tail.
    std::memset(s, 0, kClientSlotSize);
    PutText(s + kClientNameOffset, client.name, 80);
    std::memcpy(s + kClientDataOffset, client.data.data(), 12);
    s[kClientUsedOffset] = 1;
    s[kClientRequestOffset] = client.request ? 1 : 0;
    PutText(s + kClientMessageOffset, client.message, 256);
    return true;
}

std::optional<std::uint32_t> PublishedStateWord() {
    std::lock_guard lock(T().mu);
    if (!T().memory) return std::nullopt;
    return Get32(T().memory + 4);
}

std::optional<std::string> PublishedOfficeName() {
    std::lock_guard lock(T().mu);
    if (!T().memory) return std::nullopt;
    return GetText(T().memory + 8, 256);
}

}  // namespace control
}  // namespace mailxfer
