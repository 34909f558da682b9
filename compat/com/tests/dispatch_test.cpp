/*
 * Tests comtest::Calc's dispatch table through IDispatch, and the class registry's object
 * counting. Calls go through CallByName and CallById, or straight to Invoke where the failing
 * result and ExcepInfo are checked.
 */
#include <gtest/gtest.h>

#include "compat/com/class_factory.h"
#include "compat/com/tests/test_object.h"

using namespace com;
using comtest::Calc;

// Names match regardless of case. One unknown name makes the whole call DISP_E_UNKNOWNNAME, yet
// the known names still get their ids and the unknown one gets DISPID_UNKNOWN.
TEST(Dispatch, NamesAreFoundWithoutRegardToCase) {
    Ptr<IDispatch> d = MakeObject<Calc>();
    std::vector<std::string> names = {"add", "NAME", "Nothing"};
    std::vector<DispId> ids;
    EXPECT_EQ(d->GetIDsOfNames(names, &ids), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(ids, (std::vector<DispId>{1, 2, DISPID_UNKNOWN}));
}

TEST(Dispatch, InvokeByNameAndById) {
    Ptr<IDispatch> d = MakeObject<Calc>();
    // Arguments are converted to the member's types, so 2 and the text "40" add to 42.
    std::vector<Variant> args = {Variant::I4(2), Variant::Text("40")};
    EXPECT_EQ(CallByName(d.get(), "aDD", DISPATCH_METHOD, args), Variant::I4(42));
    // Bool(true) converts to -1, so 1 plus true gives 0.
    args = {Variant::I2(1), Variant::Bool(true)};
    EXPECT_EQ(CallById(d.get(), 1, DISPATCH_METHOD, args), Variant::I4(0));

    // Putting I4(5) on the Name property is read back as the text "5".
    std::vector<Variant> put = {Variant::I4(5)};
    CallById(d.get(), 2, DISPATCH_PROPERTYPUT, put);
    std::vector<Variant> none;
    EXPECT_EQ(CallByName(d.get(), "Name", DISPATCH_PROPERTYGET, none), Variant::Text("5"));
    // A method call may read a property.
    EXPECT_EQ(CallById(d.get(), 2, DISPATCH_METHOD, none), Variant::Text("5"));

    Variant result;
    ExcepInfo excep;
    // An unknown id gives DISP_E_MEMBERNOTFOUND, and too few arguments give DISP_E_BADPARAMCOUNT.
    // A failed conversion returns DISP_E_EXCEPTION, with the conversion's own result in
    // excep.code.
    EXPECT_EQ(d->Invoke(99, DISPATCH_METHOD, none, &result, &excep), DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(d->Invoke(1, DISPATCH_METHOD, none, &result, &excep), DISP_E_BADPARAMCOUNT);
    std::vector<Variant> bad = {Variant::Text("x"), Variant::I4(1)};
    EXPECT_EQ(d->Invoke(1, DISPATCH_METHOD, bad, &result, &excep), DISP_E_EXCEPTION);
    EXPECT_EQ(excep.code, DISP_E_TYPEMISMATCH);
}

TEST(Dispatch, ExceptionInsideAMemberComesBackAsErrorWithDescription) {
    Ptr<IDispatch> d = MakeObject<Calc>();
    std::vector<Variant> none;
    Variant result;
    ExcepInfo excep;
    // Member 3 throws internally. Invoke turns that into DISP_E_EXCEPTION, with the code, the
    // non-ASCII description unchanged, and the class's ProgID as source.
    EXPECT_EQ(d->Invoke(3, DISPATCH_METHOD, none, &result, &excep), DISP_E_EXCEPTION);
    EXPECT_EQ(excep.code, E_UNEXPECTED);
    EXPECT_EQ(excep.description, "Soubor nelze otevřít");
    EXPECT_EQ(excep.source, "comtest.Calc");
}

TEST(Dispatch, InOutParametersAreWrittenBack) {
    Ptr<IDispatch> d = MakeObject<Calc>();
    // The argument vector is written back after the call, so by-reference arguments come back
    // swapped, their types included.
    std::vector<Variant> args = {Variant::Text("a"), Variant::I4(1)};
    CallByName(d.get(), "Swap", DISPATCH_METHOD, args);
    EXPECT_EQ(args[0], Variant::I4(1));
    EXPECT_EQ(args[1], Variant::Text("a"));
}

TEST(ClassFactory, ObjectsAreCountedAndTheLastReleaseIsSignalled) {
    int signalled = 0;
    lifetime::SetLastReleaseHook([&] { ++signalled; });
    // Registering with true leaves the class suspended: CreateLocal refuses it with
    // REGDB_E_CLASSNOTREG until ResumeAll.
    uint32_t cookie = classes::Register(comtest::kCalcClsid,
                                        MakeObject<FunctionFactory>(comtest::kCalcClsid,
                                                                    [] { return Ptr<IDispatch>(MakeObject<Calc>()); }),
                                        true);
    Ptr<IDispatch> obj;
    EXPECT_EQ(classes::CreateLocal(comtest::kCalcClsid, &obj), REGDB_E_CLASSNOTREG);  // suspended
    classes::ResumeAll();
    ASSERT_EQ(classes::CreateLocal(comtest::kCalcClsid, &obj), S_OK);
    // The count is checked relative to base because other objects may be alive in the process.
    int64_t base = lifetime::ObjectCount();
    EXPECT_GE(base, 1);
    {
        std::vector<Variant> none;
        // The child counts one more while child is in scope and is released when the block ends.
        Variant child = CallByName(obj.get(), "Child", DISPATCH_METHOD, none);
        EXPECT_EQ(lifetime::ObjectCount(), base + 1);
    }
    EXPECT_EQ(lifetime::ObjectCount(), base);
    // Dropping the last object is expected to take the count to zero and run the hook exactly
    // once.
    obj.reset();
    EXPECT_EQ(signalled, 1);
    classes::Revoke(cookie);
    // The hook captures signalled by reference, so it is cleared before the test returns.
    lifetime::SetLastReleaseHook(nullptr);
}
