#pragma once
// Class factories and the process's table of class objects. A server registers one factory per
// class it offers (optionally suspended, then all resumed together); activation in process and the
// object server look classes up here.
#include <functional>
#include <string>

#include "compat/com/dispatch.h"

namespace com {

class IClassFactory : public IUnknown {
public:
    static const Guid kIid;
    // A new object, asked for interface iid, with one reference for the caller.
    virtual HRESULT CreateInstance(const Guid& iid, Ptr<IUnknown>* out) = 0;
    virtual HRESULT LockServer(bool lock) = 0;
};

enum class Instancing { kSingle, kMulti };
enum class ThreadingModel { kApartment, kFree, kBoth };

// A factory that makes objects with a creator function. Multi-instance: one factory serves any
// number of objects.
class FunctionFactory : public Object<IClassFactory> {
public:
    using Creator = std::function<Ptr<IDispatch>()>;
    FunctionFactory(Guid clsid, Creator creator, Instancing instancing = Instancing::kMulti,
                    ThreadingModel threading = ThreadingModel::kFree);
    HRESULT CreateInstance(const Guid& iid, Ptr<IUnknown>* out) override;
    HRESULT LockServer(bool lock) override;
    const Guid& clsid() const { return clsid_; }
    Instancing instancing() const { return instancing_; }
    ThreadingModel threading() const { return threading_; }
    int locks() const { return locks_; }

protected:
    void* FindInterface(const Guid& iid) override;

private:
    Guid clsid_;
    Creator creator_;
    Instancing instancing_;
    ThreadingModel threading_;
    std::atomic<int> locks_{0};
};

// The process-wide table of registered class objects.
namespace classes {
// Returns a cookie for Revoke. Suspended entries are not found until ResumeAll.
uint32_t Register(const Guid& clsid, Ptr<IClassFactory> factory, bool suspended = false);
void Revoke(uint32_t cookie);
void ResumeAll();
void RevokeAll();
Ptr<IClassFactory> Find(const Guid& clsid);
// A new object of the class asked for IDispatch; REGDB_E_CLASSNOTREG when the class is not here.
HRESULT CreateLocal(const Guid& clsid, Ptr<IDispatch>* out);
}  // namespace classes

}  // namespace com
