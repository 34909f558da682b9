/*
 * Implements the dispatch-table lookups and calls behind late-bound objects, plus helpers that
 * turn escaping exceptions into result codes and failed results into ComError. Members are found
 * by a linear scan, by name without regard to letter case or by DISPID and kind;
 * DispatchTable::Invoke checks the argument count, runs the member's thunk under CatchAll and
 * reports a caught exception as DISP_E_EXCEPTION. CallByName and CallById are the throwing client
 * side for any IDispatch, proxy or local.
 */
#include "compat/com/dispatch.h"

#include <cctype>
#include <new>

namespace com {

const Guid IUnknown::kIid = Guid::FromString("{00000000-0000-0000-C000-000000000046}");
const Guid IDispatch::kIid = Guid::FromString("{00020400-0000-0000-C000-000000000046}");

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // Characters go through unsigned char before tolower, since passing a negative char value is
    // undefined.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

DispId DispatchTable::IdOfName(std::string_view name) const {
    for (const DispMember& m : members_)
        if (EqualsNoCase(m.name, name)) return m.id;
    return DISPID_UNKNOWN;
}

const DispMember* DispatchTable::Find(DispId id, uint16_t kind) const {
    // A method call may reach a property getter (late-bound callers ask for both at once); a put
    // only reaches a put.
    const DispMember* fallback = nullptr;
    for (const DispMember& m : members_) {
        if (m.id != id) continue;
        // Kinds are bit flags: a caller asking for method or getter (3) matches a getter (2) at
        // once, and the first member sharing any asked bit wins.
        if (kind & m.kind) return &m;
        // A plain method call (1) that reaches a getter is remembered and used only if no member
        // with that id accepts the call directly.
        if ((kind & DISPATCH_METHOD) && m.kind == DISPATCH_PROPERTYGET) fallback = &m;
    }
    return fallback;
}

HRESULT DispatchTable::GetIDsOfNames(std::span<const std::string> names, std::vector<DispId>* ids) const {
    ids->clear();
    HRESULT hr = S_OK;
    for (const std::string& n : names) {
        ids->push_back(IdOfName(n));
        // Every name gets a slot, DISPID_UNKNOWN for unknown ones, and a single unknown name fails
        // the whole call while the other ids stay filled.
        if (ids->back() == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
}

HRESULT CatchAll(const std::function<HRESULT()>& call, ExcepInfo* excep, std::string_view source) {
    auto fail = [&](HRESULT code, const std::string& text) {
        if (excep) {
            excep->code = code;
            excep->source = std::string(source);
            excep->description = text;
        }
        return code;
    };
    try {
        return call();
    } catch (const ComError& e) {
        // A ComError carrying a success code is not passed on as success; it becomes E_UNEXPECTED.
        return fail(Failed(e.code()) ? e.code() : E_UNEXPECTED, e.what());
    } catch (const std::bad_alloc&) {
        // Only a COM error carries its own code out; running out of memory is an unexpected failure too.
        return fail(E_UNEXPECTED, "Out of memory");
    } catch (const std::exception& e) {
        return fail(E_UNEXPECTED, e.what());
    } catch (...) {
        return fail(E_UNEXPECTED, "Unknown exception");
    }
}

HRESULT DispatchTable::Invoke(void* self, DispId id, uint16_t kind, std::vector<Variant>& args,
                              Variant* result, ExcepInfo* excep) const {
    const DispMember* m = Find(id, kind);
    if (!m) return DISP_E_MEMBERNOTFOUND;
    // The count must match exactly; missing optional parameters are not filled in here.
    if (args.size() != m->paramCount) return DISP_E_BADPARAMCOUNT;
    Variant ignored;
    ExcepInfo info;
    // result may be null; the thunk then writes into a throwaway variant.
    HRESULT hr = CatchAll([&] { return m->thunk(self, args, result ? result : &ignored); }, &info, progId_);
    // Only CatchAll's fail path sets info, so a code other than S_OK there means the thunk threw;
    // the thunk's own failure codes are returned unchanged.
    if (info.code != S_OK) {
        if (excep) *excep = info;
        return DISP_E_EXCEPTION;
    }
    return hr;
}

namespace {

Variant CheckedCall(IDispatch* d, DispId id, uint16_t kind, std::vector<Variant>& args) {
    if (!d) throw ComError(E_POINTER, "No object");
    Variant result;
    ExcepInfo excep;
    HRESULT hr = d->Invoke(id, kind, args, &result, &excep);
    // The member's own exception code and description become the ComError, not DISP_E_EXCEPTION.
    if (hr == DISP_E_EXCEPTION) throw ComError(excep.code, excep.description);
    if (Failed(hr)) throw ComError(hr);
    return result;
}

}  // namespace

Variant CallByName(IDispatch* d, std::string_view name, uint16_t kind, std::vector<Variant>& args) {
    if (!d) throw ComError(E_POINTER, "No object");
    std::vector<DispId> ids;
    std::string n(name);
    HRESULT hr = d->GetIDsOfNames(std::span<const std::string>(&n, 1), &ids);
    if (Failed(hr)) throw ComError(hr, "Unknown name: " + n);
    // Only the first id is used, since one name was asked; at throws if the object answered
    // success with no ids.
    return CheckedCall(d, ids.at(0), kind, args);
}

Variant CallById(IDispatch* d, DispId id, uint16_t kind, std::vector<Variant>& args) {
    return CheckedCall(d, id, kind, args);
}

}  // namespace com
