/*
 * Keeps one mutex-guarded, process-wide table of accounts. Install registers an in-process
 * NETAPI32.DLL whose NetUserChangePassword export checks and changes passwords against that table.
 * Tests add accounts, flip the Windows NT switch and read how many calls the export received, and
 * Reset unregisters the library and returns every field to its starting value.
 */
#include "store/netapi_accounts.h"

#include <mutex>
#include <string>
#include <vector>

#include "store/library_by_name.h"

namespace store::netapi {
namespace {

struct Account {
    std::u16string server, user, password;
};

struct Table {
    std::mutex mu;
    std::vector<Account> accounts;
    bool isNT = true;
    std::size_t calls = 0;
};

Table& TheTable() {
    static Table t;
    return t;
}

// Only ASCII letters are folded, and every other character must match exactly, so u"Ä" and u"ä"
// differ.
bool SameNoCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i], y = b[i];
        if (x >= u'a' && x <= u'z') x = static_cast<char16_t>(x - 32);
        if (y >= u'a' && y <= u'z') y = static_cast<char16_t>(y - 32);
        if (x != y) return false;
    }
    return true;
}

// A null pointer reads as empty text. A null server therefore matches only accounts whose server
// is empty.
std::u16string_view View(const char16_t* s) { return s ? std::u16string_view(s) : std::u16string_view(); }

std::uint32_t NetUserChangePasswordStandIn(const char16_t* server, const char16_t* user, const char16_t* oldPassword,
                                           const char16_t* newPassword) {
    Table& t = TheTable();
    std::lock_guard lock(t.mu);
    // Counted before any matching, so calls that fail are counted too.
    ++t.calls;
    // The first matching account in order of addition decides. A wrong old password answers at
    // once, even when a later account for the same user would match.
    for (auto& a : t.accounts) {
        if (!SameNoCase(a.user, View(user))) continue;
        if (!a.server.empty() && !SameNoCase(a.server, View(server))) continue;
        if (a.password != View(oldPassword)) return kErrorInvalidPassword;
        a.password = View(newPassword);
        return kNerrSuccess;
    }
    return kNerrUserNotFound;
}

}  // namespace

void Install() {
    RegisterInProcessLibrary("NETAPI32.DLL",
                             {{"NetUserChangePassword", reinterpret_cast<void*>(&NetUserChangePasswordStandIn)}});
}

void Uninstall() { UnregisterInProcessLibrary("NETAPI32.DLL"); }

void AddAccount(std::u16string_view server, std::u16string_view user, std::u16string_view password) {
    Table& t = TheTable();
    std::lock_guard lock(t.mu);
    t.accounts.push_back({std::u16string(server), std::u16string(user), std::u16string(password)});
}

void SetWindowsNT(bool isNT) {
    Table& t = TheTable();
    std::lock_guard lock(t.mu);
    t.isNT = isNT;
}

bool IsWindowsNT() {
    Table& t = TheTable();
    std::lock_guard lock(t.mu);
    return t.isNT;
}

std::size_t CallCount() {
    Table& t = TheTable();
    std::lock_guard lock(t.mu);
    return t.calls;
}

void Reset() {
    // The library is unregistered before the table is cleared, and outside the table's lock.
    Uninstall();
    Table& t = TheTable();
    std::lock_guard lock(t.mu);
    t.accounts.clear();
    t.isNT = true;
    t.calls = 0;
}

}  // namespace store::netapi
