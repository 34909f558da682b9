/*
 * Models dial-up networking in memory: a phone book, a table of connections keyed by handle, and
 * at most one pending dial, all in one mutex-guarded singleton. DialUp adds an unconnected
 * connection and makes it the pending dial. Its outcome comes later from CompleteDial, or at once
 * from the automatic result. Settle then marks the connection connected or removes it, and Report
 * posts the outcome to the dialer's window outside the lock. CheckDialUpSupport, GetDialUpEntries
 * and DialUp can have their result forced through TakeResult before any state is touched.
 */
#include "outside/mailxfer/dialup.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include "outside/mailxfer/stand_in.h"
#include "outside/mailxfer/state.h"

namespace mailxfer {
namespace {

struct Connection {
    std::string entry;
    bool connected = false;
    std::int32_t error = 0;
};

// Holds what a dial needs for its report: the handle to settle, and the window and message to post
// the outcome to.
struct Pending {
    DialConnection handle;
    control::DialCall call;
    WindowHandle window;
    std::uint32_t message;
};

struct DialUpState {
    std::mutex mu;
    bool supported = false;
    std::vector<control::PhoneBookEntry> book;
    std::optional<std::int32_t> autoResult;
    std::map<DialConnection, Connection> connections;
    // A new DialUp replaces the pending dial; the replaced dial's connection stays in the table,
    // unconnected.
    std::optional<Pending> pending;
    DialConnection nextHandle = 0x100;
    int notifyEnd = 0;
};

DialUpState& D() {
    static DialUpState d;
    return d;
}

// Reads the book unguarded, so the caller must hold the lock.
bool InBook(std::string_view entry) {
    return std::any_of(D().book.begin(), D().book.end(), [&](const auto& e) { return e.name == entry; });
}

// Called without the lock held: the receiver may call back into the library.
void Report(const Pending& p, std::int32_t error, std::string text) {
    // Success posts the message with both parameters 0. Failure posts the error number as the
    // first parameter, with a text, using the library's own text when none was given.
    if (error == 0) {
        Post(p.window, p.message, 0, 0);
        return;
    }
    if (text.empty()) text = GetDialUpErrorText(error);
    PostText(p.window, p.message, static_cast<std::uintptr_t>(error), std::move(text));
}

// Applies the outcome to the connection table; returns the dial it ended.
std::optional<Pending> Settle(std::int32_t error) {
    std::lock_guard lock(D().mu);
    if (!D().pending) return std::nullopt;
    Pending p = *D().pending;
    // Clearing the pending dial here means a second Settle finds nothing, so each outcome is
    // reported once.
    D().pending.reset();
    if (error == 0)
        D().connections[p.handle].connected = true;
    else
        D().connections.erase(p.handle);
    return p;
}

}  // namespace

int CheckDialUpSupport() {
    Record("CheckDialUpSupport");
    // A forced result bypasses the support flag entirely.
    if (auto forced = TakeResult("CheckDialUpSupport")) return static_cast<int>(*forced);
    std::lock_guard lock(D().mu);
    return D().supported ? 0 : 1;
}

int GetDialUpEntries(char* slots, std::int32_t& count) {
    // Records the slot count as passed in, before it is overwritten.
    Record("GetDialUpEntries", count);
    if (auto forced = TakeResult("GetDialUpEntries")) return static_cast<int>(*forced);
    std::lock_guard lock(D().mu);
    if (!D().supported) {
        count = 0;
        return -1;
    }
    auto needed = static_cast<std::int32_t>(D().book.size());
    // With too few slots nothing is written, and count tells the caller how many slots to provide;
    // for example, 3 entries with count 2 give 603 and count 3.
    if (count < needed) {
        count = needed;
        return kDialUpBufferTooSmall;
    }
    for (std::int32_t i = 0; i < needed; ++i) {
        char* slot = slots + static_cast<std::size_t>(i) * kDialUpEntrySize;
        std::memset(slot, 0, kDialUpEntrySize);
        const std::string& n = D().book[static_cast<std::size_t>(i)].name;
        // Names longer than 256 bytes are cut; the memset provides the terminating zero.
        std::memcpy(slot, n.data(), std::min(n.size(), kDialUpEntrySize - 1));
    }
    count = needed;
    return 0;
}

int DialUp(std::string_view entry, std::string_view user, std::string_view password, DialConnection& connection,
           WindowHandle window, std::uint32_t message) {
    Record("DialUp", entry, user, window, message);
    if (auto forced = TakeResult("DialUp")) return static_cast<int>(*forced);
    std::optional<std::int32_t> autoResult;
    {
        std::lock_guard lock(D().mu);
        // Both checks come before a handle is taken, so failed calls leave nextHandle unchanged.
        if (!D().supported) return -1;
        if (!InBook(entry)) return kDialUpEntryNotFound;
        connection = D().nextHandle++;
        D().connections[connection] = {std::string(entry), false, 0};
        D().pending = Pending{connection, {std::string(entry), std::string(user), std::string(password)}, window, message};
        // The automatic outcome is read under the lock but applied after it is released, because
        // Settle takes the lock again and Report must run without it.
        autoResult = D().autoResult;
    }
    if (autoResult) {
        // Settle finds nothing if the pending dial was replaced or hung up in the meantime, and
        // then nothing is reported.
        if (auto p = Settle(*autoResult)) Report(*p, *autoResult, {});
    }
    return 0;
}

int FindDialUpConnection(std::string_view entry, DialConnection& connection) {
    Record("FindDialUpConnection", entry);
    std::lock_guard lock(D().mu);
    for (const auto& [h, c] : D().connections) {
        // Only connected connections count, so a dial still waiting for its outcome is not found;
        // a connection broken by BreakConnection still is.
        if (c.entry == entry && c.connected) {
            connection = h;
            return 0;
        }
    }
    connection = 0;
    return 1;
}

int GetDialUpStatus(DialConnection connection, std::int32_t& state, std::int32_t& error) {
    Record("GetDialUpStatus", connection);
    std::lock_guard lock(D().mu);
    auto it = D().connections.find(connection);
    if (it == D().connections.end()) return kDialUpInvalidHandle;
    // A connection reports kDialStateConnected only while it is up and has no error, so after
    // BreakConnection the state is 0 while the handle stays valid.
    state = it->second.connected && it->second.error == 0 ? kDialStateConnected : 0;
    error = it->second.error;
    return 0;
}

// Unknown numbers get a generic text that contains the number.
std::string GetDialUpErrorText(std::int32_t error) {
    switch (error) {
        case 602: return "Port je již otevřen.";
        case 619: return "Port byl odpojen.";
        case 623: return "Systém nemůže nalézt položku telefonního seznamu pro toto připojení.";
        case 628: return "Připojení bylo ukončeno.";
        case 629: return "Připojení bylo ukončeno vzdáleným počítačem.";
        case 676: return "Linka je obsazena.";
        case 678: return "Vzdálený počítač neodpovídá.";
        case 680: return "Není oznamovací tón.";
        case 691: return "Přístup byl odepřen, protože uživatelské jméno nebo heslo není platné.";
        default: return "Chyba vytáčeného připojení " + std::to_string(error) + ".";
    }
}

int HangUpConnection(DialConnection connection) {
    Record("HangUpConnection", connection);
    std::lock_guard lock(D().mu);
    // Hanging up the pending dial drops it, so a later CompleteDial returns false.
    if (D().pending && D().pending->handle == connection) D().pending.reset();
    return D().connections.erase(connection) ? 0 : kDialUpInvalidHandle;
}

void NotifyDialUpEnd() {
    Record("NotifyDialUpEnd");
    std::lock_guard lock(D().mu);
    // Only counted here; tests read the count through NotifyDialUpEndCount.
    ++D().notifyEnd;
}

std::string GetModemDeviceName(std::string_view entry) {
    Record("GetModemDeviceName", entry);
    std::lock_guard lock(D().mu);
    for (const auto& e : D().book)
        if (e.name == entry) return e.device;
    return {};
}

// Returns everything, including the handle counter, to its starting state, so handles start again
// from 0x100.
void ResetDialUp() {
    std::lock_guard lock(D().mu);
    D().supported = false;
    D().book.clear();
    D().autoResult.reset();
    D().connections.clear();
    D().pending.reset();
    D().nextHandle = 0x100;
    D().notifyEnd = 0;
}

namespace control {

void SetDialUpSupported(bool supported) {
    std::lock_guard lock(D().mu);
    D().supported = supported;
}

void SetPhoneBook(std::vector<PhoneBookEntry> entries) {
    std::lock_guard lock(D().mu);
    D().book = std::move(entries);
}

void SetAutoDialResult(std::optional<std::int32_t> error) {
    std::lock_guard lock(D().mu);
    D().autoResult = error;
}

// An empty text on a failure falls back to GetDialUpErrorText; on success the text is not used.
bool CompleteDial(std::int32_t error, std::string_view text) {
    auto p = Settle(error);
    if (!p) return false;
    Report(*p, error, std::string(text));
    return true;
}

bool BreakConnection(DialConnection connection, std::int32_t error) {
    std::lock_guard lock(D().mu);
    auto it = D().connections.find(connection);
    if (it == D().connections.end()) return false;
    // The connection stays in the table; only its error, and so its reported state, changes.
    it->second.error = error;
    return true;
}

DialConnection AddEstablishedConnection(std::string_view entry) {
    std::lock_guard lock(D().mu);
    DialConnection h = D().nextHandle++;
    // Created connected and without a pending dial, so no message is posted for it.
    D().connections[h] = {std::string(entry), true, 0};
    return h;
}

std::vector<DialConnection> Connections() {
    std::lock_guard lock(D().mu);
    std::vector<DialConnection> out;
    for (const auto& [h, c] : D().connections) out.push_back(h);
    return out;
}

int NotifyDialUpEndCount() {
    std::lock_guard lock(D().mu);
    return D().notifyEnd;
}

std::optional<DialCall> PendingDial() {
    std::lock_guard lock(D().mu);
    if (!D().pending) return std::nullopt;
    return D().pending->call;
}

}  // namespace control
}  // namespace mailxfer
