#pragma once
// What the server's registration does with the registry: keys under HKEY_CLASSES_ROOT, string values
// only. The program uses the system registry; tests may give a registry of their own.
#include <memory>
#include <optional>
#include <string>

namespace admserver {

class ClassesRoot {
public:
    virtual ~ClassesRoot() = default;
    // Creates the key when needed and sets the string value (empty name: the default value).
    virtual bool SetString(const std::string& key, const std::string& name, const std::string& value) = 0;
    virtual std::optional<std::string> GetString(const std::string& key, const std::string& name) = 0;
    virtual bool KeyExists(const std::string& key) = 0;
    virtual bool ValueExists(const std::string& key, const std::string& name) = 0;
    virtual bool HasSubKeys(const std::string& key) = 0;
    // Removes the key (with what is below it); false when it was not there.
    virtual bool DeleteKey(const std::string& key) = 0;
    // Removes a value of an existing key without creating the key.
    virtual bool DeleteValue(const std::string& key, const std::string& name) = 0;
    // Many changes in a row may be kept together and stored at the end (nested calls count).
    virtual void BeginUpdate() {}
    virtual void EndUpdate() {}
};

class ClassesRootUpdate {
public:
    explicit ClassesRootUpdate(ClassesRoot& reg) : reg_(reg) { reg_.BeginUpdate(); }
    ~ClassesRootUpdate() { reg_.EndUpdate(); }
    ClassesRootUpdate(const ClassesRootUpdate&) = delete;
    ClassesRootUpdate& operator=(const ClassesRootUpdate&) = delete;

private:
    ClassesRoot& reg_;
};

// HKEY_CLASSES_ROOT of the system registry.
std::unique_ptr<ClassesRoot> SystemClassesRoot();

}  // namespace admserver
