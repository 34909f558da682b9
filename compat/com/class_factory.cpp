/*
 * Implements a class factory that builds objects with a creator function, and the process-wide
 * table of registered factories. Register hands out increasing cookies; Find and CreateLocal take
 * the first non-suspended entry for a class in cookie order, so when a class is registered twice
 * the earlier registration is used. Every table access holds one mutex, and Revoke and RevokeAll
 * drop their factories only after that lock is released.
 */
#include "compat/com/class_factory.h"

#include <map>
#include <mutex>

namespace com {

const Guid IClassFactory::kIid = Guid::FromString("{00000001-0000-0000-C000-000000000046}");

FunctionFactory::FunctionFactory(Guid clsid, Creator creator, Instancing instancing, ThreadingModel threading)
    : clsid_(clsid), creator_(std::move(creator)), instancing_(instancing), threading_(threading) {}

HRESULT FunctionFactory::CreateInstance(const Guid& iid, Ptr<IUnknown>* out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    ExcepInfo info;
    // Exceptions from the creator become failure codes; the ExcepInfo is filled but not passed on
    // to the caller.
    return CatchAll(
        [&] {
            Ptr<IDispatch> obj = creator_();
            if (!obj) return E_OUTOFMEMORY;
            auto p = Ptr<IUnknown>::Adopt(static_cast<IUnknown*>(obj->QueryInterface(iid)));
            // An object lacking the asked interface is dropped, and the caller gets E_NOINTERFACE
            // with out still null.
            if (!p) return E_NOINTERFACE;
            *out = std::move(p);
            return S_OK;
        },
        &info, {});
}

HRESULT FunctionFactory::LockServer(bool lock) {
    // A lock keeps the server alive as an object would.
    if (lock) {
        ++locks_;
        lifetime::Increment();
    } else if (locks_ > 0) {
        --locks_;
        lifetime::Decrement();
    }
    return S_OK;
}

void* FunctionFactory::FindInterface(const Guid& iid) {
    if (iid == IClassFactory::kIid) return static_cast<IClassFactory*>(this);
    return Object<IClassFactory>::FindInterface(iid);
}

namespace classes {
namespace {

struct Entry {
    Guid clsid;
    Ptr<IClassFactory> factory;
    bool suspended;
};

std::mutex& TableMutex() {
    static std::mutex m;
    return m;
}
std::map<uint32_t, Entry>& Table() {
    static std::map<uint32_t, Entry> t;
    return t;
}
// Guarded by TableMutex; it starts at 1, so a cookie is never 0.
uint32_t nextCookie = 1;

}  // namespace

uint32_t Register(const Guid& clsid, Ptr<IClassFactory> factory, bool suspended) {
    std::lock_guard lock(TableMutex());
    uint32_t cookie = nextCookie++;
    Table().emplace(cookie, Entry{clsid, std::move(factory), suspended});
    return cookie;
}

void Revoke(uint32_t cookie) {
    Ptr<IClassFactory> keep;  // released outside the lock
    // Declared after keep, so the lock is destroyed first and the factory's reference goes only
    // after unlocking.
    std::lock_guard lock(TableMutex());
    auto it = Table().find(cookie);
    if (it == Table().end()) return;
    keep = std::move(it->second.factory);
    Table().erase(it);
}

void ResumeAll() {
    std::lock_guard lock(TableMutex());
    for (auto& [cookie, e] : Table()) e.suspended = false;
}

void RevokeAll() {
    std::map<uint32_t, Entry> old;
    {
        std::lock_guard lock(TableMutex());
        // The entries are swapped out under the lock and destroyed with old when the function
        // returns, outside it.
        old.swap(Table());
    }
}

Ptr<IClassFactory> Find(const Guid& clsid) {
    std::lock_guard lock(TableMutex());
    for (auto& [cookie, e] : Table())
        if (e.clsid == clsid && !e.suspended) return e.factory;
    return nullptr;
}

HRESULT CreateLocal(const Guid& clsid, Ptr<IDispatch>* out) {
    *out = nullptr;
    Ptr<IClassFactory> f = Find(clsid);
    if (!f) return REGDB_E_CLASSNOTREG;
    Ptr<IUnknown> unk;
    // The factory is asked for IDispatch itself, so the IUnknown pointer it returns can be cast
    // without another query.
    HRESULT hr = f->CreateInstance(IDispatch::kIid, &unk);
    if (Failed(hr)) return hr;
    *out = Ptr<IDispatch>::Adopt(static_cast<IDispatch*>(unk.detach()));
    return S_OK;
}

}  // namespace classes
}  // namespace com
