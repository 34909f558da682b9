#pragma once
// Late-bound calls. IDispatch maps member names to numbers (DISPIDs, names compared without regard
// to letter case) and calls a member by number with its arguments as variants.
//
// Arguments travel in their natural order (first parameter first). A parameter that the member
// writes ([in,out] or [out]) is written back into its place in args; the member's own value
// (its retval) comes back in result. A property put takes the new value as its last argument.
// A member that fails with an exception answers DISP_E_EXCEPTION and fills ExcepInfo.
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "compat/com/idispatch.h"
#include "compat/com/variant.h"

namespace com {

// One member of a dispatch table. The thunk converts the arguments to the member's parameter types,
// calls the member, writes back out-parameters and the value.
struct DispMember {
    DispId id;
    std::string_view name;
    InvokeKind kind;
    uint16_t paramCount;  // without the retval
    HRESULT (*thunk)(void* self, std::vector<Variant>& args, Variant* result);
};

// Finds members by name (case-insensitively) or by DISPID and kind, and calls them. A call that
// throws becomes DISP_E_EXCEPTION with the message as description: exceptions never leave Invoke.
class DispatchTable {
public:
    constexpr DispatchTable(std::span<const DispMember> members, std::string_view progId)
        : members_(members), progId_(progId) {}
    std::span<const DispMember> members() const { return members_; }
    std::string_view progId() const { return progId_; }
    DispId IdOfName(std::string_view name) const;
    const DispMember* Find(DispId id, uint16_t kind) const;
    HRESULT GetIDsOfNames(std::span<const std::string> names, std::vector<DispId>* ids) const;
    HRESULT Invoke(void* self, DispId id, uint16_t kind, std::vector<Variant>& args, Variant* result,
                   ExcepInfo* excep) const;

private:
    std::span<const DispMember> members_;
    std::string_view progId_;
};

bool EqualsNoCase(std::string_view a, std::string_view b);

// Runs a call and turns an escaping exception into a failed result with its message:
// ComError keeps its code when it is a failure code, anything else is E_UNEXPECTED.
HRESULT CatchAll(const std::function<HRESULT()>& call, ExcepInfo* excep, std::string_view source);

// Calls a member by name through IDispatch; failures throw ComError with the member's description.
Variant CallByName(IDispatch* d, std::string_view name, uint16_t kind, std::vector<Variant>& args);
// Calls by DISPID; failures throw ComError with the member's description.
Variant CallById(IDispatch* d, DispId id, uint16_t kind, std::vector<Variant>& args);

}  // namespace com
