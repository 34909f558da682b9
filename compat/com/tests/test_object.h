/*
 * Declares ICalc, a hand-written interface over IDispatch with a static kIid and a static member
 * table, and Calc, its implementation on DispatchObject<ICalc>. Calc's methods do the work that
 * the table's lambdas forward to: arithmetic, a stored name, a thrown exception, a fresh child
 * object, an in-place swap and an identity test. The destroyed counter counts Calc destructor runs
 * across the whole process.
 */
#pragma once
// A small dual interface written by hand for the tests of the object layer.
#include "compat/com/dispatch_object.h"

namespace comtest {

// Every method returns an HRESULT and passes its result through an out pointer, the shape the
// dispatch table's lambdas call.
class ICalc : public com::IDispatch {
public:
    static const com::Guid kIid;
    static const com::DispatchTable& DispatchMembers();
    virtual com::HRESULT Add(int32_t a, int32_t b, int32_t* value) = 0;
    virtual com::HRESULT get_Name(com::Variant* value) = 0;
    virtual com::HRESULT put_Name(const com::Variant& value) = 0;
    virtual com::HRESULT Fail(int32_t* value) = 0;
    virtual com::HRESULT Child(com::Ptr<com::IDispatch>* value) = 0;
    virtual com::HRESULT Swap(com::Variant* a, com::Variant* b) = 0;
    virtual com::HRESULT Same(const com::Variant& other, int16_t* value) = 0;
};

class Calc : public com::DispatchObject<ICalc> {
public:
    // The counter is static, so it counts the destructions of all Calc objects of the process
    // together.
    ~Calc() override { ++destroyed; }
    com::HRESULT Add(int32_t a, int32_t b, int32_t* value) override {
        *value = a + b;
        return com::S_OK;
    }
    com::HRESULT get_Name(com::Variant* value) override {
        *value = com::Variant::Text(name_);
        return com::S_OK;
    }
    com::HRESULT put_Name(const com::Variant& value) override {
        name_ = value.ToText();
        return com::S_OK;
    }
    com::HRESULT Fail(int32_t* value) override {
        *value = 241;
        // Writes 241 to *value first, then throws; the transport tests expect this message back
        // through the proxy with E_UNEXPECTED.
        throw std::runtime_error("Soubor nelze otevřít");
    }
    com::HRESULT Child(com::Ptr<com::IDispatch>* value) override {
        *value = com::MakeObject<Calc>();
        return com::S_OK;
    }
    com::HRESULT Swap(com::Variant* a, com::Variant* b) override {
        // Swaps through the pointers, so through the dispatch table the caller's argument vector
        // itself is changed.
        std::swap(*a, *b);
        return com::S_OK;
    }
    com::HRESULT Same(const com::Variant& other, int16_t* value) override {
        *value = other.ToDispatch().get() == static_cast<com::IDispatch*>(this) ? -1 : 0;
        return com::S_OK;
    }
    static inline std::atomic<int> destroyed{0};

private:
    // Starts empty; put_Name stores the text form of whatever variant it is given.
    std::string name_;
};

extern const com::Guid kCalcClsid;

}  // namespace comtest
