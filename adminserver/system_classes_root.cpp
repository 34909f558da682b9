/*
 * Implements ClassesRoot over HKEY_CLASSES_ROOT through the compat registry calls, and
 * SystemClassesRoot hands out a new instance. The methods that open a key close it before
 * returning. A key that cannot be opened reads as absent (false), except in SetString, which
 * creates it. GetString and DeleteKey pass straight to single registry calls.
 */
#include "compat/win/registry.h"

#include "adminserver/classes_root.h"

namespace admserver {
namespace {

// HKEY_CLASSES_ROOT of the system registry.
class SystemRoot : public ClassesRoot {
public:
    bool SetString(const std::string& key, const std::string& name, const std::string& value) override {
        // Every start of the local server registers its classes again: what is there already is
        // not written a second time, so that a start does not rewrite the hive hundreds of times.
        win::HKEY h = 0;
        if (win::RegOpenKeyEx(win::HKEY_CLASSES_ROOT, key, &h) == win::ERROR_SUCCESS) {
            win::RegValue old;
            // Only a REG_SZ value with the same text counts as unchanged; a missing value, another
            // type or other text falls through to the write below.
            bool same = win::RegQueryValueEx(h, name, &old) == win::ERROR_SUCCESS && old.type == win::REG_SZ &&
                        old.AsString() == value;
            win::RegCloseKey(h);
            if (same) return true;
        }
        // Reached when the key did not open or the value differs; RegCreateKeyEx opens the key or
        // creates it, so a missing key is written too.
        if (win::RegCreateKeyEx(win::HKEY_CLASSES_ROOT, key, &h) != win::ERROR_SUCCESS) return false;
        bool ok = win::RegSetString(h, name, value) == win::ERROR_SUCCESS;
        win::RegCloseKey(h);
        return ok;
    }
    std::optional<std::string> GetString(const std::string& key, const std::string& name) override {
        return win::RegGetString(win::HKEY_CLASSES_ROOT, key, name);
    }
    bool KeyExists(const std::string& key) override {
        win::HKEY h = 0;
        if (win::RegOpenKeyEx(win::HKEY_CLASSES_ROOT, key, &h) != win::ERROR_SUCCESS) return false;
        win::RegCloseKey(h);
        return true;
    }
    bool ValueExists(const std::string& key, const std::string& name) override {
        win::HKEY h = 0;
        if (win::RegOpenKeyEx(win::HKEY_CLASSES_ROOT, key, &h) != win::ERROR_SUCCESS) return false;
        win::RegValue v;
        bool ok = win::RegQueryValueEx(h, name, &v) == win::ERROR_SUCCESS;
        win::RegCloseKey(h);
        return ok;
    }
    bool HasSubKeys(const std::string& key) override {
        win::HKEY h = 0;
        if (win::RegOpenKeyEx(win::HKEY_CLASSES_ROOT, key, &h) != win::ERROR_SUCCESS) return false;
        win::DWORD subKeys = 0, values = 0;
        // Only subkeys count: a key that holds values but no subkeys gives false, as does a failed
        // query.
        bool ok = win::RegQueryInfoKey(h, &subKeys, &values) == win::ERROR_SUCCESS && subKeys > 0;
        win::RegCloseKey(h);
        return ok;
    }
    bool DeleteKey(const std::string& key) override {
        return win::RegDeleteKey(win::HKEY_CLASSES_ROOT, key) == win::ERROR_SUCCESS;
    }
    bool DeleteValue(const std::string& key, const std::string& name) override {
        win::HKEY h = 0;
        if (win::RegOpenKeyEx(win::HKEY_CLASSES_ROOT, key, &h) != win::ERROR_SUCCESS) return false;
        bool ok = win::RegDeleteValue(h, name) == win::ERROR_SUCCESS;
        win::RegCloseKey(h);
        return ok;
    }
};

}  // namespace

std::unique_ptr<ClassesRoot> SystemClassesRoot() { return std::make_unique<SystemRoot>(); }

}  // namespace admserver
