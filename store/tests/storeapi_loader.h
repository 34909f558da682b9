#pragma once
// Test support: the store API library loaded by name, as its callers load it, with its exports looked
// up by name.
#include <dlfcn.h>
#include <gtest/gtest.h>

namespace storetest {

// The store API as its callers see it: loaded by name, functions looked up by name.
class StoreApi {
public:
    static constexpr const char* kPath = MAILVYX_BUILD_DIR "/store/libstoreapi.so";
    // The library may stay loaded after its last close (the loader keeps libraries with unique
    // symbols); its load-time state then comes from an earlier load in this process.
    static bool AlreadyLoaded() {
        void* h = dlopen(kPath, RTLD_NOW | RTLD_NOLOAD);
        if (h == nullptr) return false;
        dlclose(h);
        return true;
    }
    StoreApi() {
        handle_ = dlopen(kPath, RTLD_NOW | RTLD_LOCAL);
        if (handle_ == nullptr) ADD_FAILURE() << dlerror();
    }
    ~StoreApi() {
        if (handle_) dlclose(handle_);
    }
    template <typename Fn>
    Fn Get(const char* name) const {
        void* p = handle_ ? dlsym(handle_, name) : nullptr;
        if (p == nullptr) ADD_FAILURE() << "missing export " << name;
        return reinterpret_cast<Fn>(p);
    }

private:
    void* handle_ = nullptr;
};

}  // namespace storetest
