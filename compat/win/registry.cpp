/*
 * Registry calls kept in one text file per predefined root under the data root. Reads go through
 * LoadHive, which caches each parsed tree by file path and parses the file again only when its
 * stamp changes. Writes go through ModifyHive, which parses the file's current contents under
 * UpdateFileLocked, applies one change and writes the tree back, so a write never starts from the
 * cache. Opened keys are handle numbers mapped to a root and a path in stored spelling; a handle
 * holds no tree, so each call finds the path again and answers ERROR_KEY_DELETED once it is gone.
 */
#include "compat/win/registry.h"

#include <map>
#include <memory>
#include <mutex>

#include "common/atomic_file.h"
#include "common/data_root.h"
#include "common/record.h"
#include "compat/win/fold.h"
#include "compat/win/locked_update.h"
#include "compat/win/system.h"

namespace win {
namespace {

// A hive in memory. Children are keyed by their folded names, which also gives the alphabetical
// enumeration order of the original.
struct KeyNode {
    // The spelling the key was created with; the map in its parent is keyed by the folded name.
    std::string name;
    std::map<std::string, std::unique_ptr<KeyNode>> children;
    // In insertion order, which is the enumeration order; names are matched case-insensitively by
    // a linear search.
    std::vector<std::pair<std::string, RegValue>> values;

    // Folds before the lookup, so "Software" and "SOFTWARE" find the same child.
    KeyNode* Child(std::string_view n) const {
        auto it = children.find(FoldCase(n));
        return it == children.end() ? nullptr : it->second.get();
    }
    RegValue* Value(std::string_view n) {
        for (auto& [k, v] : values)
            if (EqualsNoCase(k, n)) return &v;
        return nullptr;
    }
};

// The first line of a hive file; Parse skips a line equal to it wherever it appears.
constexpr std::string_view kHiveMagic = "MAILVYX-HIVE 1";

// Any value other than the four predefined roots gives nullptr; Resolve and RegCloseKey use this
// to tell a root from an opened handle.
const char* HiveName(HKEY root) {
    switch (root) {
    case HKEY_CLASSES_ROOT: return "HKEY_CLASSES_ROOT";
    case HKEY_CURRENT_USER: return "HKEY_CURRENT_USER";
    case HKEY_LOCAL_MACHINE: return "HKEY_LOCAL_MACHINE";
    case HKEY_USERS: return "HKEY_USERS";
    default: return nullptr;
    }
}

// Callers pass only the root kept in an OpenKey, which is always one of the four predefined roots.
std::filesystem::path HivePath(HKEY root) {
    return common::DataRoot() / "registry" / (std::string(HiveName(root)) + ".hive");
}

// Hive file: a magic line, then "K" lines (tab-separated path components) each followed by the "V"
// lines of its values (name, type, then escaped text for strings and hex for everything else).
std::string Escape(std::string_view s) {
    // The backslash is escaped first so that Unescape can undo every escape. Tab and newline must
    // be escaped because they separate fields and lines; other control bytes become \xHH, and
    // bytes 0x80 and up pass unchanged.
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        if (c == '\\') out += "\\\\";
        else if (c == '\t') out += "\\t";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c < 0x20) {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else
            out += static_cast<char>(c);
    }
    return out;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::string Unescape(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 >= s.size()) {
            out += s[i];
            continue;
        }
        const char n = s[++i];
        if (n == 't') out += '\t';
        else if (n == 'n') out += '\n';
        else if (n == 'r') out += '\r';
        else if (n == 'x' && i + 2 < s.size() && HexDigit(s[i + 1]) >= 0 && HexDigit(s[i + 2]) >= 0) {
            out += static_cast<char>(HexDigit(s[i + 1]) * 16 + HexDigit(s[i + 2]));
            i += 2;
        } else
            out += n;
    }
    return out;
}

// Always at least one field: "a\t" gives ["a", ""] and "" gives [""].
std::vector<std::string_view> SplitTabs(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t pos = 0;
    for (;;) {
        const auto t = line.find('\t', pos);
        out.push_back(line.substr(pos, t == std::string_view::npos ? std::string_view::npos : t - pos));
        if (t == std::string_view::npos) break;
        pos = t + 1;
    }
    return out;
}

bool IsText(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ; }

void Serialize(const KeyNode& node, std::vector<std::string>& path, std::string& out) {
    // A K line is written for a key with values, or for a key with no children, so empty keys
    // survive; a key with only children is recreated from its descendants' K lines. Values on the
    // root write a K line with no components, which Parse maps back to the root.
    if (!node.values.empty() || (node.children.empty() && !path.empty())) {
        out += "K";
        for (const auto& p : path) out += "\t" + Escape(p);
        out += "\n";
        for (const auto& [name, v] : node.values) {
            // The type is written as a decimal number. Text data is escaped; every other type is
            // uppercase hex, so REG_DWORD 1 is written as 01000000.
            out += "V\t" + Escape(name) + "\t" + std::to_string(v.type) + "\t";
            if (IsText(v.type)) {
                out += Escape(common::AsChars(v.data));
            } else {
                static const char* hex = "0123456789ABCDEF";
                for (auto b : v.data) {
                    out += hex[b >> 4];
                    out += hex[b & 15];
                }
            }
            out += "\n";
        }
    }
    // Children come out in folded-name order, each under its stored spelling.
    for (const auto& [folded, child] : node.children) {
        path.push_back(child->name);
        Serialize(*child, path, out);
        path.pop_back();
    }
}

std::string Serialize(const KeyNode& root) {
    std::string out(kHiveMagic);
    out += "\n";
    std::vector<std::string> path;
    Serialize(root, path, out);
    return out;
}

// Creates missing components with the spelling given; existing components keep their own.
// `created` is only ever set to true, so the caller must start it at false.
KeyNode* MakePath(KeyNode& root, const std::vector<std::string>& path, bool* created = nullptr) {
    KeyNode* node = &root;
    for (const auto& p : path) {
        auto& slot = node->children[FoldCase(p)];
        if (!slot) {
            slot = std::make_unique<KeyNode>();
            slot->name = p;
            if (created) *created = true;
        }
        node = slot.get();
    }
    return node;
}

// Lines that are neither a K line nor a four-field V line are ignored. Values attach to the key of
// the last K line, or to the root before any. A repeated value name replaces the value but keeps
// the first one's place, and an odd last hex digit is dropped.
std::unique_ptr<KeyNode> Parse(std::string_view text) {
    auto root = std::make_unique<KeyNode>();
    KeyNode* current = root.get();
    std::size_t pos = 0;
    while (pos < text.size()) {
        auto end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        if (line.empty() || line == kHiveMagic) continue;
        auto fields = SplitTabs(line);
        if (fields[0] == "K") {
            std::vector<std::string> path;
            for (std::size_t i = 1; i < fields.size(); ++i)
                if (!fields[i].empty()) path.push_back(Unescape(fields[i]));
            // Empty components are dropped above, so a K line with none selects the root.
            current = MakePath(*root, path);
        } else if (fields[0] == "V" && fields.size() == 4) {
            RegValue v;
            v.type = static_cast<DWORD>(std::strtoul(std::string(fields[2]).c_str(), nullptr, 10));
            if (IsText(v.type)) {
                const std::string t = Unescape(fields[3]);
                v.data.assign(t.begin(), t.end());
            } else {
                const auto h = fields[3];
                for (std::size_t i = 0; i + 1 < h.size(); i += 2)
                    v.data.push_back(static_cast<std::uint8_t>(HexDigit(h[i]) * 16 + HexDigit(h[i + 1])));
            }
            const std::string name = Unescape(fields[1]);
            if (RegValue* old = current->Value(name))
                *old = std::move(v);
            else
                current->values.emplace_back(name, std::move(v));
        }
    }
    return root;
}

// Readers keep the last parsed hive and parse again only when the file has changed.
struct CachedHive {
    // Compared with the file's stamp on each read; the tree is reused only when they are equal.
    std::optional<FileStamp> stamp;
    std::shared_ptr<const KeyNode> tree;
};

struct OpenKey {
    HKEY root;
    // Components in their stored spelling as found when the handle was opened.
    std::vector<std::string> path;
};

struct State {
    // Guards the cache, the handle table and the handle counter.
    std::mutex mu;
    std::map<std::string, CachedHive> cache;  // by hive path
    std::map<HKEY, OpenKey> handles;
    // Handle numbers count up from 0x1000 and are not given out again, even after RegCloseKey.
    HKEY next = 0x1000;
};

State& St() {
    static State s;
    return s;
}

std::shared_ptr<const KeyNode> LoadHive(HKEY root) {
    const auto path = HivePath(root);
    // The stamp is taken before the file is read, so a change made in between leaves an older
    // stamp on newer content, and the next call simply reads the file again.
    auto stamp = StampOf(path);
    {
        std::lock_guard lock(St().mu);
        auto& c = St().cache[path.string()];
        if (c.tree && c.stamp == stamp) return c.tree;
    }
    // The lock is not held while reading and parsing. A missing or unreadable file gives an empty
    // tree, which is cached too. Callers keep their shared tree even when the cache entry is later
    // replaced.
    std::shared_ptr<const KeyNode> tree;
    auto text = common::ReadFileText(path);
    tree = text ? Parse(*text) : std::make_unique<KeyNode>();
    std::lock_guard lock(St().mu);
    auto& c = St().cache[path.string()];
    c.stamp = stamp;
    c.tree = tree;
    return tree;
}

// Splits only at backslashes and skips empty components, so "\A\\B\" gives [A, B] and "" gives an
// empty path.
std::vector<std::string> SplitKeyPath(std::string_view s) {
    std::vector<std::string> out;
    std::size_t pos = 0;
    while (pos <= s.size()) {
        auto b = s.find('\\', pos);
        if (b == std::string_view::npos) b = s.size();
        if (b > pos) out.emplace_back(s.substr(pos, b - pos));
        pos = b + 1;
    }
    return out;
}

// The hive and path a handle stands for.
std::optional<OpenKey> Resolve(HKEY key) {
    // A predefined root resolves to itself with an empty path without taking the lock; the
    // handle's entry is copied so that callers work without the lock.
    if (HiveName(key)) return OpenKey{key, {}};
    std::lock_guard lock(St().mu);
    auto it = St().handles.find(key);
    if (it == St().handles.end()) return std::nullopt;
    return it->second;
}

// An empty path finds the root itself.
const KeyNode* Find(const KeyNode& root, const std::vector<std::string>& path) {
    const KeyNode* node = &root;
    for (const auto& p : path) {
        node = node->Child(p);
        if (!node) return nullptr;
    }
    return node;
}

// The path with each component in its stored spelling.
std::vector<std::string> Spelled(const KeyNode& root, const std::vector<std::string>& path) {
    std::vector<std::string> out;
    const KeyNode* node = &root;
    for (const auto& p : path) {
        node = node ? node->Child(p) : nullptr;
        out.push_back(node ? node->name : p);
    }
    return out;
}

HKEY NewHandle(HKEY root, std::vector<std::string> path) {
    std::lock_guard lock(St().mu);
    const HKEY h = St().next++;
    St().handles[h] = OpenKey{root, std::move(path)};
    return h;
}

// Changes a hive under the writers' lock. `change` returns ERROR_SUCCESS to store the hive.
LONG ModifyHive(HKEY root, const std::function<LONG(KeyNode&)>& change) {
    LONG result = ERROR_SUCCESS;
    const auto path = HivePath(root);
    const auto ec = UpdateFileLocked(path, [&](const std::optional<std::string>& old) -> std::optional<std::string> {
        auto tree = old ? Parse(*old) : std::make_unique<KeyNode>();
        result = change(*tree);
        if (result != ERROR_SUCCESS) return std::nullopt;
        return Serialize(*tree);
    });
    // An error from UpdateFileLocked outranks the change's own result: disk full is kept, every
    // other error becomes ERROR_WRITE_FAULT.
    if (ec) return ErrnoToWin32(ec.value()) == ERROR_DISK_FULL ? ERROR_DISK_FULL : ERROR_WRITE_FAULT;
    return result;
}

// Sets the last error to the result and returns it, for calls that report both ways.
LONG Done(LONG r) {
    SetLastError(static_cast<DWORD>(r));
    return r;
}

}  // namespace

// REG_MULTI_SZ keeps the NULs between its strings and drops only the trailing ones, so "a\0b\0\0"
// gives "a\0b"; every other type is cut at its first NUL.
std::string RegValue::AsString() const {
    std::string s(common::AsChars(data));
    if (type == REG_MULTI_SZ) {
        while (!s.empty() && s.back() == '\0') s.pop_back();
        return s;
    }
    if (auto nul = s.find('\0'); nul != std::string::npos) s.resize(nul);
    return s;
}

// Little-endian and exactly four bytes: 01 02 00 00 gives 0x0201.
std::optional<DWORD> RegValue::AsDword() const {
    if (type != REG_DWORD || data.size() != 4) return std::nullopt;
    return static_cast<DWORD>(data[0] | (data[1] << 8) | (data[2] << 16) | (static_cast<DWORD>(data[3]) << 24));
}

// The subkey is relative to the handle's key, and an empty subkey opens a new handle to the same
// key.
LONG RegOpenKeyEx(HKEY key, std::string_view subKey, HKEY* result) {
    auto base = Resolve(key);
    if (!base || !result) return Done(ERROR_INVALID_HANDLE);
    auto tree = LoadHive(base->root);
    auto path = base->path;
    for (auto& p : SplitKeyPath(subKey)) path.push_back(std::move(p));
    if (!Find(*tree, path)) return Done(ERROR_FILE_NOT_FOUND);
    *result = NewHandle(base->root, Spelled(*tree, path));
    return Done(ERROR_SUCCESS);
}

// An existing key is found through the cached read without a write. Otherwise, under the writers'
// lock, the base key is checked again, since another writer may have deleted it. If another writer
// created the key in the meantime, ERROR_ALREADY_EXISTS leaves the file unwritten, yet the call
// still succeeds with *created false.
LONG RegCreateKeyEx(HKEY key, std::string_view subKey, HKEY* result, bool* created) {
    auto base = Resolve(key);
    if (!base || !result) return Done(ERROR_INVALID_HANDLE);
    auto path = base->path;
    for (auto& p : SplitKeyPath(subKey)) path.push_back(std::move(p));
    bool made = false;
    std::vector<std::string> spelled;
    // Opening an existing key needs no write.
    auto tree = LoadHive(base->root);
    if (Find(*tree, path)) {
        spelled = Spelled(*tree, path);
    } else {
        const LONG r = ModifyHive(base->root, [&](KeyNode& root) -> LONG {
            if (!base->path.empty() && !Find(root, base->path)) return ERROR_KEY_DELETED;
            MakePath(root, path, &made);
            spelled = Spelled(root, path);
            return made ? ERROR_SUCCESS : ERROR_ALREADY_EXISTS;
        });
        if (r != ERROR_SUCCESS && r != ERROR_ALREADY_EXISTS) return Done(r);
    }
    if (created) *created = made;
    *result = NewHandle(base->root, std::move(spelled));
    return Done(ERROR_SUCCESS);
}

// Closing a predefined root always succeeds; closing a handle twice gives ERROR_INVALID_HANDLE.
// This call does not set the last error.
LONG RegCloseKey(HKEY key) {
    if (HiveName(key)) return ERROR_SUCCESS;
    std::lock_guard lock(St().mu);
    return St().handles.erase(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LONG RegQueryValueEx(HKEY key, std::string_view name, RegValue* value) {
    auto base = Resolve(key);
    if (!base) return Done(ERROR_INVALID_HANDLE);
    auto tree = LoadHive(base->root);
    // The const_cast is only for the non-const Value lookup; the value is copied out and the
    // shared tree is not changed.
    auto* node = const_cast<KeyNode*>(Find(*tree, base->path));
    if (!node) return Done(ERROR_KEY_DELETED);
    const RegValue* v = node->Value(name);
    if (!v) return Done(ERROR_FILE_NOT_FOUND);
    // A null `value` makes this a test of whether the value exists.
    if (value) *value = *v;
    return Done(ERROR_SUCCESS);
}

LONG RegSetValueEx(HKEY key, std::string_view name, const RegValue& value) {
    auto base = Resolve(key);
    if (!base) return Done(ERROR_INVALID_HANDLE);
    RegValue v = value;
    if (IsText(v.type))
        while (!v.data.empty() && v.data.back() == 0) v.data.pop_back();
    if (v.type == REG_DWORD && v.data.size() != 4) return Done(ERROR_INVALID_PARAMETER);
    return Done(ModifyHive(base->root, [&](KeyNode& root) -> LONG {
        auto* node = const_cast<KeyNode*>(Find(root, base->path));
        if (!node) return ERROR_KEY_DELETED;
        // Setting an existing name keeps its place in the enumeration order and its stored
        // spelling; a new name goes last.
        if (RegValue* old = node->Value(name))
            *old = v;
        else
            node->values.emplace_back(std::string(name), v);
        return ERROR_SUCCESS;
    }));
}

LONG RegDeleteValue(HKEY key, std::string_view name) {
    auto base = Resolve(key);
    if (!base) return Done(ERROR_INVALID_HANDLE);
    return Done(ModifyHive(base->root, [&](KeyNode& root) -> LONG {
        auto* node = const_cast<KeyNode*>(Find(root, base->path));
        if (!node) return ERROR_KEY_DELETED;
        for (auto it = node->values.begin(); it != node->values.end(); ++it) {
            if (EqualsNoCase(it->first, name)) {
                node->values.erase(it);
                return ERROR_SUCCESS;
            }
        }
        return ERROR_FILE_NOT_FOUND;
    }));
}

LONG RegDeleteKey(HKEY key, std::string_view subKey) {
    auto base = Resolve(key);
    if (!base) return Done(ERROR_INVALID_HANDLE);
    const auto rel = SplitKeyPath(subKey);
    // An empty subkey is refused, so a handle cannot delete its own key this way.
    if (rel.empty()) return Done(ERROR_INVALID_PARAMETER);
    auto path = base->path;
    path.insert(path.end(), rel.begin(), rel.end());
    return Done(ModifyHive(base->root, [&](KeyNode& root) -> LONG {
        std::vector<std::string> parentPath(path.begin(), path.end() - 1);
        auto* parent = const_cast<KeyNode*>(Find(root, parentPath));
        if (!parent || !parent->Child(path.back())) return ERROR_FILE_NOT_FOUND;
        // Erasing the child frees its whole subtree, so all descendants and their values go with
        // it.
        parent->children.erase(FoldCase(path.back()));
        return ERROR_SUCCESS;
    }));
}

LONG RegEnumKeyEx(HKEY key, DWORD index, std::string* name) {
    auto base = Resolve(key);
    if (!base) return Done(ERROR_INVALID_HANDLE);
    auto tree = LoadHive(base->root);
    const KeyNode* node = Find(*tree, base->path);
    if (!node) return Done(ERROR_KEY_DELETED);
    if (index >= node->children.size()) return Done(ERROR_NO_MORE_ITEMS);
    // Keys are counted in folded-name order. The hive is loaded again on each call, so a change
    // between calls can shift the indices.
    auto it = node->children.begin();
    std::advance(it, index);
    if (name) *name = it->second->name;
    return Done(ERROR_SUCCESS);
}

LONG RegEnumValue(HKEY key, DWORD index, std::string* name, DWORD* type) {
    auto base = Resolve(key);
    if (!base) return Done(ERROR_INVALID_HANDLE);
    auto tree = LoadHive(base->root);
    const KeyNode* node = Find(*tree, base->path);
    if (!node) return Done(ERROR_KEY_DELETED);
    // Values are counted in insertion order.
    if (index >= node->values.size()) return Done(ERROR_NO_MORE_ITEMS);
    if (name) *name = node->values[index].first;
    if (type) *type = node->values[index].second.type;
    return Done(ERROR_SUCCESS);
}

LONG RegQueryInfoKey(HKEY key, DWORD* subKeys, DWORD* values) {
    auto base = Resolve(key);
    if (!base) return Done(ERROR_INVALID_HANDLE);
    auto tree = LoadHive(base->root);
    const KeyNode* node = Find(*tree, base->path);
    if (!node) return Done(ERROR_KEY_DELETED);
    if (subKeys) *subKeys = static_cast<DWORD>(node->children.size());
    if (values) *values = static_cast<DWORD>(node->values.size());
    return Done(ERROR_SUCCESS);
}

LONG RegSetString(HKEY key, std::string_view name, std::string_view text, DWORD type) {
    RegValue v;
    // Every type other than REG_EXPAND_SZ is stored as REG_SZ.
    v.type = type == REG_EXPAND_SZ ? REG_EXPAND_SZ : REG_SZ;
    v.data.assign(text.begin(), text.end());
    return RegSetValueEx(key, name, v);
}

LONG RegSetDword(HKEY key, std::string_view name, DWORD value) {
    RegValue v;
    v.type = REG_DWORD;
    // Little-endian, so 0x12345678 is stored as 78 56 34 12.
    v.data = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
              static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
    return RegSetValueEx(key, name, v);
}

LONG RegSetBinary(HKEY key, std::string_view name, std::span<const std::uint8_t> data) {
    RegValue v;
    v.type = REG_BINARY;
    v.data.assign(data.begin(), data.end());
    return RegSetValueEx(key, name, v);
}

std::optional<std::string> RegGetString(HKEY key, std::string_view subKey, std::string_view name) {
    HKEY h = 0;
    // The temporary handle is closed before the result is checked; a value that is not text gives
    // nullopt.
    if (RegOpenKeyEx(key, subKey, &h) != ERROR_SUCCESS) return std::nullopt;
    RegValue v;
    const LONG r = RegQueryValueEx(h, name, &v);
    RegCloseKey(h);
    if (r != ERROR_SUCCESS || !IsText(v.type)) return std::nullopt;
    return v.AsString();
}

std::optional<DWORD> RegGetDword(HKEY key, std::string_view subKey, std::string_view name) {
    HKEY h = 0;
    if (RegOpenKeyEx(key, subKey, &h) != ERROR_SUCCESS) return std::nullopt;
    RegValue v;
    const LONG r = RegQueryValueEx(h, name, &v);
    RegCloseKey(h);
    if (r != ERROR_SUCCESS) return std::nullopt;
    // A value of another type, or one not exactly four bytes long, gives nullopt through AsDword.
    return v.AsDword();
}

}  // namespace win
