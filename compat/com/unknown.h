#pragma once
// Reference-counted objects and their interfaces. An interface is an abstract class with a static
// kIid; QueryInterface hands out a pointer with one reference added. Ptr<T> holds one reference.
// Objects are made with MakeObject<T>(...) and destroy themselves on their last Release.
#include <atomic>
#include <cstdint>
#include <functional>
#include <utility>

#include "compat/com/guid.h"
#include "compat/com/hresult.h"

namespace com {

class IUnknown {
public:
    static const Guid kIid;
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;
    // The interface named by iid with one reference added, or nullptr (E_NOINTERFACE).
    virtual void* QueryInterface(const Guid& iid) = 0;

protected:
    virtual ~IUnknown() = default;
};

template <class T>
class Ptr {
public:
    Ptr() = default;
    Ptr(std::nullptr_t) {}
    // Takes a new reference of p.
    explicit Ptr(T* p) : p_(p) {
        if (p_) p_->AddRef();
    }
    // Takes over a reference the caller already holds.
    static Ptr Adopt(T* p) {
        Ptr r;
        r.p_ = p;
        return r;
    }
    Ptr(const Ptr& o) : Ptr(o.p_) {}
    Ptr(Ptr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    template <class U>
    Ptr(const Ptr<U>& o) : Ptr(static_cast<T*>(o.get())) {}
    Ptr& operator=(Ptr o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }
    ~Ptr() { reset(); }
    void reset() {
        if (T* p = std::exchange(p_, nullptr)) p->Release();
    }
    // Gives up the reference without releasing it.
    T* detach() { return std::exchange(p_, nullptr); }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    T& operator*() const { return *p_; }
    explicit operator bool() const { return p_ != nullptr; }
    friend bool operator==(const Ptr& a, const Ptr& b) { return a.p_ == b.p_; }

private:
    T* p_ = nullptr;
};

// Asks an object for interface I (by I::kIid).
template <class I, class U>
Ptr<I> Query(const Ptr<U>& from) {
    if (!from) return nullptr;
    return Ptr<I>::Adopt(static_cast<I*>(from->QueryInterface(I::kIid)));
}

// The reference count of an object that implements interface Base (derived from IUnknown).
// QueryInterface answers IUnknown and every interface in Base's chain that the class lists in
// Supports(); classes override it to add more.
template <class Base>
class Object : public Base {
public:
    uint32_t AddRef() override { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
    uint32_t Release() override {
        uint32_t left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0) delete this;
        return left;
    }
    void* QueryInterface(const Guid& iid) override {
        if (void* p = FindInterface(iid)) {
            AddRef();
            return p;
        }
        return nullptr;
    }

protected:
    // Returns the interface pointer (without a reference) or nullptr.
    virtual void* FindInterface(const Guid& iid) {
        if (iid == IUnknown::kIid) return static_cast<IUnknown*>(this);
        return nullptr;
    }

private:
    std::atomic<uint32_t> refs_{0};
};

template <class T, class... A>
Ptr<T> MakeObject(A&&... args) {
    return Ptr<T>(new T(std::forward<A>(args)...));
}

// The count of live server objects of this process (those derived from ServerObjectCount), with a
// hook that runs when it falls back to zero: the local server ends on it in automation mode.
namespace lifetime {
int64_t ObjectCount();
void SetLastReleaseHook(std::function<void()> hook);
void Increment();
void Decrement();
}  // namespace lifetime

// Base member that counts a server object in while it lives.
class ServerObjectCount {
public:
    ServerObjectCount() { lifetime::Increment(); }
    ServerObjectCount(const ServerObjectCount&) = delete;
    ServerObjectCount& operator=(const ServerObjectCount&) = delete;
    ~ServerObjectCount() { lifetime::Decrement(); }
};

}  // namespace com
