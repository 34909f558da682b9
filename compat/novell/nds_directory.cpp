/*
 * Keeps a process-wide table of directory objects and their passwords behind one mutex, together
 * with a flag saying whether the client is present. Tests fill it through SetClientInstalled and
 * AddObject and clear it with Reset. VerifyObjectPassword answers from the table with the
 * directory's error codes, and NdsVerifyPasswordH wraps that check in the library's calling form,
 * with length-prefixed strings and output flags.
 */
#include "compat/novell/nds_directory.h"

#include <cctype>
#include <map>
#include <mutex>
#include <string>

namespace novell {
namespace {

struct Directory {
    std::mutex mu;
    bool installed = false;
    std::map<std::string, std::string> passwords;  // upper-cased name -> password
};

// A function-local static, so the table is created on first use and shared by every caller.
Directory& TheDirectory() {
    static Directory d;
    return d;
}

// Drops one leading dot and upper-cases each byte, so ".cn=a" and "CN=A" share the key "CN=A".
std::string Key(std::string_view name) {
    if (!name.empty() && name.front() == '.') name.remove_prefix(1);
    std::string out(name);
    for (auto& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// The first byte holds the length, so these strings carry at most 255 characters; a null pointer
// reads as empty.
std::string_view FromShort(const unsigned char* s) {
    if (s == nullptr) return {};
    return {reinterpret_cast<const char*>(s + 1), s[0]};
}

}  // namespace

void SetClientInstalled(bool installed) {
    Directory& d = TheDirectory();
    std::lock_guard lock(d.mu);
    d.installed = installed;
}

bool ClientInstalled() {
    Directory& d = TheDirectory();
    std::lock_guard lock(d.mu);
    return d.installed;
}

void AddObject(std::string_view name, std::string_view password) {
    Directory& d = TheDirectory();
    std::lock_guard lock(d.mu);
    d.passwords[Key(name)] = std::string(password);
}

int VerifyObjectPassword(std::string_view name, std::string_view password) {
    Directory& d = TheDirectory();
    std::lock_guard lock(d.mu);
    // A missing client is reported before the name is looked up.
    if (!d.installed) return kNdsNoClient;
    auto it = d.passwords.find(Key(name));
    if (it == d.passwords.end()) return kNdsNoSuchEntry;
    return it->second == password ? kNdsOk : kNdsWrongPassword;
}

void Reset() {
    Directory& d = TheDirectory();
    std::lock_guard lock(d.mu);
    d.installed = false;
    d.passwords.clear();
}

std::int32_t NdsVerifyPasswordH(const unsigned char* name, const unsigned char* password, unsigned char* accepted,
                                std::int32_t* ndsError) {
    // Outputs are cleared first so that every return leaves them defined.
    if (accepted) *accepted = 0;
    if (ndsError) *ndsError = 0;
    if (!ClientInstalled()) return 2;
    const int r = VerifyObjectPassword(FromShort(name), FromShort(password));
    if (ndsError) *ndsError = r;
    if (r == kNdsOk && accepted) *accepted = 1;
    // A wrong password still counts as a completed check and returns 0. An unknown object returns
    // 2 with its error left in ndsError.
    return (r == kNdsOk || r == kNdsWrongPassword) ? 0 : 2;
}

}  // namespace novell
