/*
 * Wraps the server's registry values under HKEY_CLASSES_ROOT: recent office directories, window
 * placement, contact texts, the installation language and the legacy product's keys. An RAII key
 * closes each handle it opens. The language is kept in an atomic, which ReadInstallInfo sets and
 * InstallLanguage reads. Every missing key or value gives an empty text, false or no change.
 */
#include "engine/registry_values.h"

#include <atomic>
#include <optional>

#include "common/codepage.h"
#include "compat/win/paths.h"
#include "compat/win/registry.h"
#include "engine/text_utils.h"

namespace engine {
namespace {

// Atomic, so InstallLanguage may read it on another thread while ReadInstallInfo writes it.
std::atomic<std::uint16_t> gLanguage{0};

// Opens a key with full access; 0 when it is missing.
win::HKEY OpenKey(std::string_view path, bool create) {
    win::HKEY key = 0;
    // Creating also opens a key that already exists; opening fails for a missing key.
    const auto result = create ? win::RegCreateKeyEx(win::HKEY_CLASSES_ROOT, path, &key)
                               : win::RegOpenKeyEx(win::HKEY_CLASSES_ROOT, path, &key);
    return result == win::ERROR_SUCCESS ? key : 0;
}

// Closes its handle when destroyed. Copying is deleted, so a handle is never closed twice.
class Key {
public:
    Key(std::string_view path, bool create) : key_(OpenKey(path, create)) {}
    ~Key() {
        if (key_) win::RegCloseKey(key_);
    }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    explicit operator bool() const { return key_ != 0; }
    win::HKEY get() const { return key_; }

private:
    win::HKEY key_;
};

std::string ValueName(int index) { return "LastEmiDir" + std::to_string(index); }

std::optional<std::string> ReadString(std::string_view keyPath, std::string_view name) {
    return win::RegGetString(win::HKEY_CLASSES_ROOT, keyPath, name);
}

}  // namespace

void WriteLastOfficeDir(int index, std::string_view directory) {
    // The key is created when missing; when that fails nothing is written.
    Key key(kServerKey, true);
    if (key) win::RegSetString(key.get(), ValueName(index), directory);
}

std::string ReadLastOfficeDir(int index) { return ReadString(kServerKey, ValueName(index)).value_or(""); }

void RememberOfficeDir(std::string_view directory) {
    std::string dir(directory);
    // "D:\Office\" becomes "D:\Office", while a drive root such as "D:\" keeps its backslash.
    if (dir.size() > 3 && dir[1] == ':' && dir.back() == '\\') dir.pop_back();
    const std::string old0 = ReadLastOfficeDir(0);
    std::string old1 = ReadLastOfficeDir(1);
    std::string old2 = ReadLastOfficeDir(2);
    // Case-insensitive rotation. Slots A, B, C and a new D give D, A, B; a new B gives B, A, C; a
    // new A leaves A, B, C.
    if (!win::SameText(dir, old0)) {
        if (!win::SameText(dir, old1)) old2 = old1;
        old1 = old0;
    }
    WriteLastOfficeDir(0, dir);
    if (!old1.empty()) WriteLastOfficeDir(1, old1);
    if (!old2.empty()) WriteLastOfficeDir(2, old2);
}

void SaveWindowPlacement(int top, int left, int height, int width) {
    Key key(kSettingsKey, true);
    if (!key) return;
    // The ints are stored as DWORDs; LoadWindowPlacement casts them back, so a negative position
    // survives the round trip.
    win::RegSetDword(key.get(), "Top", static_cast<win::DWORD>(top));
    win::RegSetDword(key.get(), "Left", static_cast<win::DWORD>(left));
    win::RegSetDword(key.get(), "Height", static_cast<win::DWORD>(height));
    win::RegSetDword(key.get(), "Width", static_cast<win::DWORD>(width));
}

bool LoadWindowPlacement(int& top, int& left, int& height, int& width) {
    const auto get = [](const char* name) { return win::RegGetDword(win::HKEY_CLASSES_ROOT, kSettingsKey, name); };
    const auto t = get("Top"), l = get("Left"), h = get("Height"), w = get("Width");
    // All four values or none: on false, the outputs are left untouched.
    if (!t || !l || !h || !w) return false;
    top = static_cast<int>(*t);
    left = static_cast<int>(*l);
    height = static_cast<int>(*h);
    width = static_cast<int>(*w);
    return true;
}

std::string ReadContactValue(std::string_view name) {
    // Cut to 260 characters, the same limit the write uses.
    return common::CutChars(ReadString(kContactKey, name).value_or(""), 260);
}

bool WriteContactValue(std::string_view name, std::string_view text) {
    // Opens without creating, so a missing contact key gives false and nothing is written.
    Key key(kContactKey, false);
    if (!key) return false;
    return win::RegSetString(key.get(), name, common::CutChars(text, 260)) == win::ERROR_SUCCESS;
}

bool ReadInstallInfo() {
    // The first 40 bytes of the unnamed value, trimmed. Only an all-digit text is used; empty text
    // or a text such as "12a" leaves the language unchanged.
    const std::string text = ReadString(kLanguageKey, "").value_or("").substr(0, 40);
    const std::string trimmed = Trim(text);
    bool digits = !trimmed.empty();
    for (char ch : trimmed) digits = digits && IsDigitChar(ch);
    // At most nine digits are converted; "1029" gives 1029.
    if (digits) gLanguage = static_cast<std::uint16_t>(StrToIntTrim(trimmed.substr(0, 9)));
    return true;
}

std::uint16_t InstallLanguage() { return gLanguage; }

// Cut to 256 bytes.
std::string GetAdminConsoleCommand() { return ReadString(kAdminConsoleKey, "").value_or("").substr(0, 256); }

std::string GetLegacyServerDir() {
    const std::string command = ReadString(kLegacyCommandKey, "").value_or("");
    // Keeps everything up to and including the last backslash: "C:\Old\srv.exe" gives "C:\Old\".
    const auto slash = command.rfind('\\');
    if (slash == std::string::npos) return {};
    return command.substr(0, slash + 1);
}

// A temporary key is opened and closed at once; only whether the open succeeded is returned.
bool IsLegacyServerInstalled() { return static_cast<bool>(Key(kLegacyServerKey, false)); }

}  // namespace engine
