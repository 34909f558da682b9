#pragma once
// Base of a server class that implements one dual interface I (derived from IDispatch): the
// reference count, the server object count, QueryInterface for IUnknown, IDispatch and I, and
// IDispatch served from I's dispatch table (I::DispatchMembers()).
#include "compat/com/dispatch.h"

namespace com {

template <class I>
class DispatchObject : public Object<I>, private ServerObjectCount {
public:
    HRESULT GetIDsOfNames(std::span<const std::string> names, std::vector<DispId>* ids) override {
        return I::DispatchMembers().GetIDsOfNames(names, ids);
    }
    HRESULT Invoke(DispId id, uint16_t kind, std::vector<Variant>& args, Variant* result,
                   ExcepInfo* excep) override {
        return I::DispatchMembers().Invoke(static_cast<I*>(this), id, kind, args, result, excep);
    }

protected:
    void* FindInterface(const Guid& iid) override {
        if (iid == IDispatch::kIid || iid == I::kIid) return static_cast<I*>(this);
        return Object<I>::FindInterface(iid);
    }
};

}  // namespace com
