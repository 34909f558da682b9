/*
 * Resolves a Windows library name first in an in-process registry of export maps keyed by the
 * upper-cased name. Failing that, it dlopens a shared-object name derived from it. Both kinds are
 * returned behind LoadedLibrary; destroying one releases its export map or closes its handle. The
 * registry is a function-local static guarded by a mutex, so lookup and registration can happen
 * from different threads.
 */
#include "store/library_by_name.h"

#include <dlfcn.h>

#include <cctype>
#include <mutex>

namespace store {
namespace {

std::string Upper(std::string_view s) {
    std::string out(s);
    for (auto& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

struct Registry {
    std::mutex mu;
    // The maps are shared_ptr to const, so a library already handed out keeps its exports alive
    // and unchanged after unregistration or re-registration replaces the entry.
    std::map<std::string, std::shared_ptr<const std::map<std::string, void*>>> libs;
};

Registry& TheRegistry() {
    static Registry r;
    return r;
}

class InProcessLibrary final : public LoadedLibrary {
public:
    explicit InProcessLibrary(std::shared_ptr<const std::map<std::string, void*>> exports)
        : exports_(std::move(exports)) {}
    void* Symbol(std::string_view name) const override {
        auto it = exports_->find(std::string(name));
        return it == exports_->end() ? nullptr : it->second;
    }

private:
    std::shared_ptr<const std::map<std::string, void*>> exports_;
};

class SharedObject final : public LoadedLibrary {
public:
    explicit SharedObject(void* handle) : handle_(handle) {}
    ~SharedObject() override { dlclose(handle_); }
    // Symbol names are matched exactly, with case significant, in both kinds of library.
    void* Symbol(std::string_view name) const override { return dlsym(handle_, std::string(name).c_str()); }

private:
    void* handle_;
};

// "NDSAPI.DLL" -> "libndsapi.so"; only a plain file name, never a path.
std::string SharedObjectName(std::string_view fileName) {
    std::string base(fileName);
    // Names holding a separator are refused, because dlopen treats any name with "/" as a path
    // rather than searching for it.
    if (base.empty() || base.find_first_of("/\\") != std::string::npos) return {};
    const auto dot = base.rfind('.');
    // Only the last extension is removed, so "A.B.DLL" gives "liba.b.so".
    if (dot != std::string::npos) base.erase(dot);
    for (auto& c : base) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return "lib" + base + ".so";
}

}  // namespace

std::unique_ptr<LoadedLibrary> LoadLibraryByName(std::string_view fileName) {
    {
        Registry& r = TheRegistry();
        std::lock_guard lock(r.mu);
        auto it = r.libs.find(Upper(fileName));
        // The lock is released before dlopen, so a slow load never blocks registry users.
        if (it != r.libs.end()) return std::make_unique<InProcessLibrary>(it->second);
    }
    const std::string so = SharedObjectName(fileName);
    if (so.empty()) return nullptr;
    // RTLD_NOW resolves every symbol at load time, so unresolved references fail here rather than
    // at the first call. RTLD_LOCAL keeps the library's symbols from serving later loads.
    void* handle = dlopen(so.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return nullptr;
    return std::make_unique<SharedObject>(handle);
}

void RegisterInProcessLibrary(std::string_view fileName, std::map<std::string, void*> exports) {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mu);
    r.libs[Upper(fileName)] = std::make_shared<const std::map<std::string, void*>>(std::move(exports));
}

void UnregisterInProcessLibrary(std::string_view fileName) {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mu);
    r.libs.erase(Upper(fileName));
}

}  // namespace store
