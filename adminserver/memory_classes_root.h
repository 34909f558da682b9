#pragma once
// A registry tree kept in memory (key paths and value names found without regard to letter case,
// new ones keep their spelling), with a text form to keep it in a file.
#include <map>
#include <string>
#include <vector>

#include "adminserver/classes_root.h"

namespace admserver {

class MemoryClassesRoot : public ClassesRoot {
public:
    bool SetString(const std::string& key, const std::string& name, const std::string& value) override;
    std::optional<std::string> GetString(const std::string& key, const std::string& name) override;
    bool KeyExists(const std::string& key) override;
    bool ValueExists(const std::string& key, const std::string& name) override;
    bool HasSubKeys(const std::string& key) override;
    bool DeleteKey(const std::string& key) override;
    bool DeleteValue(const std::string& key, const std::string& name) override;

    // Every key (its path as first written) with its values "name=value" (default value "@"),
    // one line a key or value, sorted; for tests and the file form.
    std::vector<std::string> Dump() const;
    std::string Serialize() const;
    void Parse(const std::string& text);

private:
    struct Key {
        std::string path;
        std::map<std::string, std::pair<std::string, std::string>> values;  // folded name -> (name, value)
    };
    static std::string Fold(const std::string& s);
    std::map<std::string, Key> keys_;  // folded path -> key
};

}  // namespace admserver
