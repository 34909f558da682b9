/*
 * Builds the dispatch table of ICalc. Each entry pairs a member id, a name and an invocation kind
 * with a lambda. The lambda takes the object as void*, unpacks the argument vector into the typed
 * ICalc call and wraps the out value into *r. DispatchMembers hands out one table, built on first
 * use, that every caller shares.
 */
#include "compat/com/tests/test_object.h"

namespace comtest {
using namespace com;

const Guid ICalc::kIid = Guid::FromString("{11111111-2222-3333-4444-555555555555}");
const Guid kCalcClsid = Guid::FromString("{11111111-2222-3333-4444-555555555556}");

namespace {

// The void* is the object the dispatcher passes in; the cast takes it as already pointing at the
// ICalc part.
ICalc* Self(void* p) { return static_cast<ICalc*>(p); }

// The fourth field matches how many entries of the argument vector its lambda reads: Add and Swap
// read two, the put of Name and Same read one, the rest none.
const DispMember kMembers[] = {
    {1, "Add", DISPATCH_METHOD, 2,
     [](void* s, std::vector<Variant>& a, Variant* r) {
         int32_t v = 0;
         // ToI4 converts each argument first, so text that is no number throws ComError before Add
         // runs.
         HRESULT hr = Self(s)->Add(a[0].ToI4(), a[1].ToI4(), &v);
         *r = Variant::I4(v);
         // The HRESULT of Add is passed through unchanged, after *r got the value Add wrote.
         return hr;
     }},
    {2, "Name", DISPATCH_PROPERTYGET, 0,
     [](void* s, std::vector<Variant>&, Variant* r) { return Self(s)->get_Name(r); }},
    {2, "Name", DISPATCH_PROPERTYPUT, 1,
     [](void* s, std::vector<Variant>& a, Variant*) { return Self(s)->put_Name(a[0]); }},
    {3, "Fail", DISPATCH_METHOD, 0,
     [](void* s, std::vector<Variant>&, Variant* r) {
         int32_t v = 0;
         // Fail throws instead of returning, so the assignment below is not reached and the
         // exception leaves through this lambda.
         HRESULT hr = Self(s)->Fail(&v);
         *r = Variant::I4(v);
         return hr;
     }},
    {4, "Child", DISPATCH_METHOD, 0,
     [](void* s, std::vector<Variant>&, Variant* r) {
         Ptr<IDispatch> v;
         // Child makes a new object on each call, and it becomes the result as a dispatch variant.
         HRESULT hr = Self(s)->Child(&v);
         *r = Variant::Dispatch(v);
         return hr;
     }},
    {5, "Swap", DISPATCH_METHOD, 2,
     [](void* s, std::vector<Variant>& a, Variant*) { return Self(s)->Swap(&a[0], &a[1]); }},
    {6, "Same", DISPATCH_METHOD, 1,
     [](void* s, std::vector<Variant>& a, Variant* r) {
         int16_t v = 0;
         // Same answers -1 for true; any nonzero value becomes Variant::Bool(true).
         HRESULT hr = Self(s)->Same(a[0], &v);
         *r = Variant::Bool(v != 0);
         return hr;
     }},
};

}  // namespace

const DispatchTable& ICalc::DispatchMembers() {
    // A function-local static is initialised once, on the first call, even when threads reach it
    // together.
    static const DispatchTable table(kMembers, "comtest.Calc");
    return table;
}

}  // namespace comtest
