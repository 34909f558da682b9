/*
 * Keeps a registry tree in one sorted map from lower-cased key path to key, each key holding its
 * values under lower-cased names. All look-ups therefore ignore letter case, while Dump and
 * Serialize give back the stored spellings. A key's descendants all start with its folded path
 * plus a backslash, so they form one run in the map that HasSubKeys and DeleteKey reach with a
 * single lower_bound. Serialize and Parse give a line-based text form, and Parse replaces the
 * whole tree.
 */
#include "adminserver/memory_classes_root.h"

#include <algorithm>
#include <cctype>
#include <sstream>

namespace admserver {

std::string MemoryClassesRoot::Fold(const std::string& s) {
    std::string out = s;
    // tolower works per byte in the current C locale; the unsigned char cast keeps bytes above 127
    // defined.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool MemoryClassesRoot::SetString(const std::string& key, const std::string& name, const std::string& value) {
    // Parents exist as keys of their own.
    std::string path;
    // Walks every backslash-separated prefix, so "A\B\C" makes "A", "A\B" and "A\B\C" exist;
    // try_emplace keeps an existing key's first spelling.
    for (size_t pos = 0; pos != std::string::npos;) {
        size_t next = key.find('\\', pos);
        path = key.substr(0, next);
        auto [it, inserted] = keys_.try_emplace(Fold(path));
        if (inserted) it->second.path = path;
        pos = next == std::string::npos ? next : next + 1;
    }
    // The value's name takes the spelling of this latest call, replacing an older name that folds
    // the same.
    keys_[Fold(key)].values[Fold(name)] = {name, value};
    return true;
}

std::optional<std::string> MemoryClassesRoot::GetString(const std::string& key, const std::string& name) {
    auto k = keys_.find(Fold(key));
    if (k == keys_.end()) return std::nullopt;
    auto v = k->second.values.find(Fold(name));
    if (v == k->second.values.end()) return std::nullopt;
    return v->second.second;
}

bool MemoryClassesRoot::KeyExists(const std::string& key) { return keys_.count(Fold(key)) > 0; }

bool MemoryClassesRoot::ValueExists(const std::string& key, const std::string& name) {
    return GetString(key, name).has_value();
}

bool MemoryClassesRoot::HasSubKeys(const std::string& key) {
    std::string prefix = Fold(key) + "\\";
    // The first map key at or after the prefix decides; the backslash in the prefix keeps a
    // sibling such as "ab" from counting as below "a".
    auto it = keys_.lower_bound(prefix);
    return it != keys_.end() && it->first.compare(0, prefix.size(), prefix) == 0;
}

bool MemoryClassesRoot::DeleteKey(const std::string& key) {
    std::string folded = Fold(key);
    // A missing key gives false even when keys below it exist, as Parse can create them.
    if (!keys_.erase(folded)) return false;
    std::string prefix = folded + "\\";
    // erase returns the next iterator, so the loop removes the whole run of descendants safely.
    for (auto it = keys_.lower_bound(prefix); it != keys_.end() && it->first.compare(0, prefix.size(), prefix) == 0;)
        it = keys_.erase(it);
    return true;
}

bool MemoryClassesRoot::DeleteValue(const std::string& key, const std::string& name) {
    auto k = keys_.find(Fold(key));
    return k != keys_.end() && k->second.values.erase(Fold(name)) > 0;
}

std::vector<std::string> MemoryClassesRoot::Dump() const {
    std::vector<std::string> out;
    for (const auto& [folded, k] : keys_) {
        out.push_back(k.path);
        // The empty value name is shown as "@", so key "A" with default value "x" gives "A @=x".
        for (const auto& [fn, nv] : k.values) out.push_back(k.path + " " + (nv.first.empty() ? "@" : nv.first) + "=" + nv.second);
    }
    // Sorted by the spelled-out text, so the order does not depend on the folded map keys.
    std::sort(out.begin(), out.end());
    return out;
}

// One line a key ("K<TAB>path") or value ("V<TAB>name<TAB>value", belonging to the key before it);
// texts never hold tabs or line breaks.
std::string MemoryClassesRoot::Serialize() const {
    std::ostringstream out;
    // Each key comes out followed by its own values, the order Parse needs in order to attach
    // them.
    for (const auto& [folded, k] : keys_) {
        out << "K\t" << k.path << "\n";
        for (const auto& [fn, nv] : k.values) out << "V\t" << nv.first << "\t" << nv.second << "\n";
    }
    return out.str();
}

void MemoryClassesRoot::Parse(const std::string& text) {
    // Any earlier content is dropped.
    keys_.clear();
    std::istringstream in(text);
    std::string current;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("K\t", 0) == 0) {
            current = line.substr(2);
            // Key lines do not create parent keys; the text has to list them, as Serialize does.
            keys_[Fold(current)].path = current;
        } else if (line.rfind("V\t", 0) == 0 && !current.empty()) {
            // Value lines before any key line are skipped. The name ends at the first tab after
            // the tag and the value is the rest of the line, so a value line without that tab is
            // dropped.
            size_t tab = line.find('\t', 2);
            if (tab == std::string::npos) continue;
            std::string name = line.substr(2, tab - 2);
            keys_[Fold(current)].values[Fold(name)] = {name, line.substr(tab + 1)};
        }
    }
}

}  // namespace admserver
