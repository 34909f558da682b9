#pragma once
// The late-bound interface itself, apart from the values it carries (variant.h) and the tables
// that serve it (dispatch.h).
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "compat/com/unknown.h"

namespace com {

class Variant;

using DispId = int32_t;
constexpr DispId DISPID_UNKNOWN = -1;

enum InvokeKind : uint16_t {
    DISPATCH_METHOD = 1,
    DISPATCH_PROPERTYGET = 2,
    DISPATCH_PROPERTYPUT = 4,
};

struct ExcepInfo {
    HRESULT code = S_OK;  // the member's failed result
    std::string source;   // ProgID of the class
    std::string description;
};

class IDispatch : public IUnknown {
public:
    static const Guid kIid;
    virtual HRESULT GetIDsOfNames(std::span<const std::string> names, std::vector<DispId>* ids) = 0;
    virtual HRESULT Invoke(DispId id, uint16_t kind, std::vector<Variant>& args, Variant* result,
                           ExcepInfo* excep) = 0;
};

}  // namespace com
