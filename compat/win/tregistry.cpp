// TRegistry: the VCL convenience class over the flat registry functions.
#include "compat/win/registry.h"

namespace win {

// Wraps the flat registry calls behind one handle that is either the root or the currently opened
// key. Base picks the starting handle for a key path: a leading backslash means the root, and Base
// strips that backslash from the caller's view so the trimmed path goes on to the call. OpenKey
// swaps in a new open key and records its path. Every value read, write, enumeration and query
// goes to current_ when it is set and to root_ otherwise. Keys opened only to create or test are
// closed before the call returns, so current_ is the only handle kept across calls; CloseKey
// releases it.
HKEY TRegistry::Base(std::string_view& key) const {
    // An absolute key starts at the root, a relative one at the open key.
    if (!key.empty() && key.front() == '\\') {
        key.remove_prefix(1);
        return root_;
    }
    return current_ ? current_ : root_;
}

bool TRegistry::OpenKey(std::string_view key, bool canCreate) {
    // Computed before Base runs, because Base removes the leading backslash that marks an absolute
    // key.
    const bool relative = key.empty() || key.front() != '\\';
    std::string_view k = key;
    const HKEY base = Base(k);
    HKEY h = 0;
    const LONG r = canCreate ? RegCreateKeyEx(base, k, &h) : RegOpenKeyEx(base, k, &h);
    // On failure the previously open key and its path stay as they were, since CloseKey runs only
    // after success.
    if (r != ERROR_SUCCESS) return false;
    // With "Software\A" open, key "B" gives "Software\A\B" and key "" keeps "Software\A". An
    // absolute "\X\Y" gives "X\Y". With nothing open, the key is recorded as given.
    const std::string path = relative && current_ && !currentPath_.empty()
                                 ? currentPath_ + (k.empty() ? "" : "\\" + std::string(k))
                                 : std::string(k);
    // CloseKey also clears currentPath_, so the new path has to be computed before this call.
    CloseKey();
    current_ = h;
    currentPath_ = path;
    return true;
}

bool TRegistry::OpenKeyReadOnly(std::string_view key) { return OpenKey(key, false); }

void TRegistry::CloseKey() {
    if (current_) RegCloseKey(current_);
    current_ = 0;
    currentPath_.clear();
}

bool TRegistry::CreateKey(std::string_view key) {
    // The open key is left unchanged; the new handle is closed at once.
    const HKEY base = Base(key);
    HKEY h = 0;
    if (RegCreateKeyEx(base, key, &h) != ERROR_SUCCESS) return false;
    RegCloseKey(h);
    return true;
}

bool TRegistry::DeleteKey(std::string_view key) {
    const HKEY base = Base(key);
    // Relative to the open key unless the path starts with a backslash.
    return RegDeleteKey(base, key) == ERROR_SUCCESS;
}

bool TRegistry::KeyExists(std::string_view key) {
    const HKEY base = Base(key);
    HKEY h = 0;
    // Existence is tested by opening the key and closing it again straight away.
    if (RegOpenKeyEx(base, key, &h) != ERROR_SUCCESS) return false;
    RegCloseKey(h);
    return true;
}

bool TRegistry::HasSubKeys() {
    DWORD n = 0;
    // True only when the query succeeds and reports at least one subkey; a failed query counts as
    // none.
    return RegQueryInfoKey(current_ ? current_ : root_, &n, nullptr) == ERROR_SUCCESS && n > 0;
}

std::vector<std::string> TRegistry::GetKeyNames() {
    std::vector<std::string> out;
    std::string name;
    // Enumeration stops at the first non-success status, so an error part-way returns the names
    // gathered so far rather than a failure.
    for (DWORD i = 0; RegEnumKeyEx(current_ ? current_ : root_, i, &name) == ERROR_SUCCESS; ++i)
        out.push_back(name);
    return out;
}

std::vector<std::string> TRegistry::GetValueNames() {
    std::vector<std::string> out;
    std::string name;
    for (DWORD i = 0; RegEnumValue(current_ ? current_ : root_, i, &name) == ERROR_SUCCESS; ++i)
        out.push_back(name);
    return out;
}

bool TRegistry::ValueExists(std::string_view name) {
    // No value buffer is passed; only the status decides.
    return RegQueryValueEx(current_ ? current_ : root_, name, nullptr) == ERROR_SUCCESS;
}

bool TRegistry::DeleteValue(std::string_view name) {
    return RegDeleteValue(current_ ? current_ : root_, name) == ERROR_SUCCESS;
}

std::optional<DWORD> TRegistry::GetDataType(std::string_view name) {
    RegValue v;
    if (RegQueryValueEx(current_ ? current_ : root_, name, &v) != ERROR_SUCCESS) return std::nullopt;
    return v.type;
}

int TRegistry::GetDataSize(std::string_view name) {
    RegValue v;
    // A missing value reports -1. A REG_SZ whose data holds the 3 bytes of "abc" reports 4, while
    // 3 binary bytes report 3.
    if (RegQueryValueEx(current_ ? current_ : root_, name, &v) != ERROR_SUCCESS) return -1;
    // Strings count their terminating NUL, as the original reports them.
    const bool text = v.type == REG_SZ || v.type == REG_EXPAND_SZ;
    return static_cast<int>(v.data.size() + (text ? 1 : 0));
}

std::optional<std::string> TRegistry::ReadString(std::string_view name) {
    RegValue v;
    if (RegQueryValueEx(current_ ? current_ : root_, name, &v) != ERROR_SUCCESS) return std::nullopt;
    // A value of any other type, such as a DWORD, gives nothing rather than being converted.
    if (v.type != REG_SZ && v.type != REG_EXPAND_SZ) return std::nullopt;
    return v.AsString();
}

std::optional<int> TRegistry::ReadInteger(std::string_view name) {
    RegValue v;
    if (RegQueryValueEx(current_ ? current_ : root_, name, &v) != ERROR_SUCCESS) return std::nullopt;
    // AsDword decides which stored forms can be read as a number; when it cannot, the result is
    // nothing.
    auto d = v.AsDword();
    if (!d) return std::nullopt;
    // DWORDs above INT_MAX come back negative, for example 0xFFFFFFFF reads as -1.
    return static_cast<int>(*d);
}

std::optional<bool> TRegistry::ReadBool(std::string_view name) {
    auto i = ReadInteger(name);
    if (!i) return std::nullopt;
    // Any non-zero integer reads as true.
    return *i != 0;
}

std::optional<std::vector<std::uint8_t>> TRegistry::ReadBinaryData(std::string_view name) {
    RegValue v;
    if (RegQueryValueEx(current_ ? current_ : root_, name, &v) != ERROR_SUCCESS) return std::nullopt;
    // The raw bytes are returned whatever the value's type.
    return v.data;
}

bool TRegistry::WriteString(std::string_view name, std::string_view value) {
    return RegSetString(current_ ? current_ : root_, name, value, REG_SZ) == ERROR_SUCCESS;
}

bool TRegistry::WriteExpandString(std::string_view name, std::string_view value) {
    return RegSetString(current_ ? current_ : root_, name, value, REG_EXPAND_SZ) == ERROR_SUCCESS;
}

bool TRegistry::WriteInteger(std::string_view name, int value) {
    // A negative int is stored as its two's-complement DWORD (-1 becomes 0xFFFFFFFF), which
    // ReadInteger turns back into -1.
    return RegSetDword(current_ ? current_ : root_, name, static_cast<DWORD>(value)) == ERROR_SUCCESS;
}

// Stored as a DWORD 1 or 0, so ReadBool and ReadInteger both read it.
bool TRegistry::WriteBool(std::string_view name, bool value) { return WriteInteger(name, value ? 1 : 0); }

bool TRegistry::WriteBinaryData(std::string_view name, std::span<const std::uint8_t> data) {
    return RegSetBinary(current_ ? current_ : root_, name, data) == ERROR_SUCCESS;
}

}  // namespace win
