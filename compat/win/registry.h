#pragma once
// The registry: one file per hive under DataRoot()/registry (HKEY_CLASSES_ROOT, HKEY_LOCAL_MACHINE,
// HKEY_CURRENT_USER, HKEY_USERS). Key paths are backslash-separated and found case-insensitively; new
// keys keep their spelling. Every operation reads the hive afresh when the file has changed, and every
// change rewrites the hive through a temporary file and a rename while holding an OFD lock on it, so two
// processes writing at once never lose each other's changes. Subkeys enumerate in alphabetical order,
// values in the order they were created. Strings are UTF-8 here and in the hive file.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "compat/win/types.h"

namespace win {

// A key handle. The predefined roots are fixed values; opened keys are process-wide numbers that name
// a hive and a path (a handle stays valid when its key is deleted; operations then fail with
// ERROR_KEY_DELETED).
using HKEY = std::uint64_t;
inline constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000;
inline constexpr HKEY HKEY_CURRENT_USER = 0x80000001;
inline constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002;
inline constexpr HKEY HKEY_USERS = 0x80000003;

inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;
inline constexpr DWORD REG_MULTI_SZ = 7;

struct RegValue {
    DWORD type = REG_NONE;
    // REG_SZ / REG_EXPAND_SZ: the UTF-8 text without a terminating NUL; REG_DWORD: 4 bytes little-endian;
    // REG_MULTI_SZ: texts each followed by NUL; REG_BINARY: the bytes.
    std::vector<std::uint8_t> data;
    std::string AsString() const;
    std::optional<DWORD> AsDword() const;
    bool operator==(const RegValue&) const = default;
};

// The flat API, with Win32 result codes (ERROR_SUCCESS, ERROR_FILE_NOT_FOUND, ERROR_NO_MORE_ITEMS ...).
// An empty or absent value name means the key's default value.
LONG RegOpenKeyEx(HKEY key, std::string_view subKey, HKEY* result);
LONG RegCreateKeyEx(HKEY key, std::string_view subKey, HKEY* result, bool* created = nullptr);
LONG RegCloseKey(HKEY key);
LONG RegQueryValueEx(HKEY key, std::string_view name, RegValue* value);
LONG RegSetValueEx(HKEY key, std::string_view name, const RegValue& value);
LONG RegDeleteValue(HKEY key, std::string_view name);
// Deletes the subkey with everything below it (RegDeleteTree); the empty subkey is refused.
LONG RegDeleteKey(HKEY key, std::string_view subKey);
LONG RegEnumKeyEx(HKEY key, DWORD index, std::string* name);
LONG RegEnumValue(HKEY key, DWORD index, std::string* name, DWORD* type = nullptr);
LONG RegQueryInfoKey(HKEY key, DWORD* subKeys, DWORD* values);

// Typed helpers over the flat API.
LONG RegSetString(HKEY key, std::string_view name, std::string_view text, DWORD type = REG_SZ);
LONG RegSetDword(HKEY key, std::string_view name, DWORD value);
LONG RegSetBinary(HKEY key, std::string_view name, std::span<const std::uint8_t> data);
std::optional<std::string> RegGetString(HKEY key, std::string_view subKey, std::string_view name);
std::optional<DWORD> RegGetDword(HKEY key, std::string_view subKey, std::string_view name);

// The VCL TRegistry over the same code: one root, at most one open key at a time.
class TRegistry {
public:
    explicit TRegistry(HKEY root = HKEY_CURRENT_USER) : root_(root) {}
    ~TRegistry() { CloseKey(); }
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;

    HKEY RootKey() const { return root_; }
    void SetRootKey(HKEY root) { CloseKey(); root_ = root; }
    HKEY CurrentKey() const { return current_; }
    const std::string& CurrentPath() const { return currentPath_; }

    // A key path beginning with '\' is taken from the root, otherwise from the open key.
    bool OpenKey(std::string_view key, bool canCreate);
    bool OpenKeyReadOnly(std::string_view key);
    void CloseKey();
    bool CreateKey(std::string_view key);
    bool DeleteKey(std::string_view key);
    bool KeyExists(std::string_view key);
    bool HasSubKeys();
    std::vector<std::string> GetKeyNames();
    std::vector<std::string> GetValueNames();

    bool ValueExists(std::string_view name);
    bool DeleteValue(std::string_view name);
    std::optional<DWORD> GetDataType(std::string_view name);
    int GetDataSize(std::string_view name);  // -1 when missing

    // Reads return nullopt when the value is missing or of another type (the VCL raises there).
    std::optional<std::string> ReadString(std::string_view name);  // REG_SZ or REG_EXPAND_SZ
    std::optional<int> ReadInteger(std::string_view name);
    std::optional<bool> ReadBool(std::string_view name);
    std::optional<std::vector<std::uint8_t>> ReadBinaryData(std::string_view name);
    bool WriteString(std::string_view name, std::string_view value);
    bool WriteExpandString(std::string_view name, std::string_view value);
    bool WriteInteger(std::string_view name, int value);
    bool WriteBool(std::string_view name, bool value);
    bool WriteBinaryData(std::string_view name, std::span<const std::uint8_t> data);

private:
    HKEY Base(std::string_view& key) const;
    HKEY root_;
    HKEY current_ = 0;
    std::string currentPath_;
};

}  // namespace win
