#pragma once
// Automation values. A Variant is one of empty, null, 16/32-bit integer, byte, boolean (stored as
// -1 or 0), date (days since 30.12.1899 as a double), text (UTF-8 inside; the code page is chosen at
// the edges), a dispatch interface, or an array (SafeArray) of one element type with any number of
// dimensions, each with its own lower bound.
//
// The To...() conversions follow the automation rules the clients rely on: numbers widen, texts
// parse, booleans are non-zero; what cannot be converted throws ComError(DISP_E_TYPEMISMATCH) and
// values out of range throw ComError(DISP_E_OVERFLOW).
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "compat/com/idispatch.h"

namespace com {

class SafeArray;

enum VarType : uint16_t {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UI1 = 17,
    VT_ARRAY = 0x2000,
};

constexpr int16_t VARIANT_TRUE = -1;
constexpr int16_t VARIANT_FALSE = 0;

class Variant {
public:
    Variant() = default;
    Variant(const Variant& o);
    Variant(Variant&& o) noexcept;
    Variant& operator=(const Variant& o);
    Variant& operator=(Variant&& o) noexcept;
    ~Variant();

    static Variant Null();
    static Variant I2(int16_t v);
    static Variant I4(int32_t v);
    static Variant UI1(uint8_t v);
    static Variant Bool(bool v);
    static Variant Date(double v);
    static Variant Text(std::string utf8);
    static Variant Dispatch(Ptr<IDispatch> p);
    static Variant Array(SafeArray array);

    VarType type() const { return type_; }
    bool IsEmpty() const { return type_ == VT_EMPTY; }
    bool IsNull() const { return type_ == VT_NULL; }
    bool IsArray() const { return (type_ & VT_ARRAY) != 0; }

    // The value as held; the caller checks type() first (wrong type throws DISP_E_TYPEMISMATCH).
    const std::string& text() const;
    const SafeArray& array() const;
    SafeArray& array();
    const Ptr<IDispatch>& dispatch() const;

    std::string ToText() const;
    int32_t ToI4() const;
    int16_t ToI2() const;
    uint8_t ToUI1() const;
    bool ToBool() const;
    double ToDate() const;
    Ptr<IDispatch> ToDispatch() const;
    // The value converted to type t (a scalar type or VT_VARIANT for "as it is").
    Variant ChangeType(VarType t) const;

    friend bool operator==(const Variant& a, const Variant& b);

private:
    VarType type_ = VT_EMPTY;
    static Variant OfInt(VarType type, int64_t x);
    int64_t int_ = 0;  // I2, I4, UI1, BOOL
    double date_ = 0;
    std::string text_;
    Ptr<IDispatch> dispatch_;
    std::unique_ptr<SafeArray> array_;
};

struct ArrayBound {
    int32_t lower = 0;
    uint32_t count = 0;
    int32_t upper() const { return static_cast<int32_t>(int64_t{lower} + count - 1); }
    friend bool operator==(const ArrayBound&, const ArrayBound&) = default;
};

// Elements are kept in column-major order: the first index runs fastest, as in automation arrays.
class SafeArray {
public:
    // elementType is a scalar type or VT_VARIANT. Every element starts as the type's zero value.
    SafeArray(VarType elementType, std::vector<ArrayBound> bounds);

    VarType elementType() const { return elementType_; }
    size_t dims() const { return bounds_.size(); }
    const std::vector<ArrayBound>& bounds() const { return bounds_; }
    int32_t LowerBound(size_t dim) const { return bounds_.at(dim).lower; }
    int32_t UpperBound(size_t dim) const { return bounds_.at(dim).upper(); }
    size_t size() const { return elements_.size(); }

    // Index out of bounds or wrong number of indexes throws ComError(DISP_E_BADINDEX).
    const Variant& At(std::span<const int32_t> index) const;
    const Variant& At(std::initializer_list<int32_t> index) const {
        return At(std::span<const int32_t>(index.begin(), index.size()));
    }
    // Stores the value converted to the element type.
    void Put(std::span<const int32_t> index, const Variant& v);
    void Put(std::initializer_list<int32_t> index, const Variant& v) {
        Put(std::span<const int32_t>(index.begin(), index.size()), v);
    }
    const std::vector<Variant>& elements() const { return elements_; }

    friend bool operator==(const SafeArray&, const SafeArray&) = default;

private:
    size_t Offset(std::span<const int32_t> index) const;

    VarType elementType_;
    std::vector<ArrayBound> bounds_;
    std::vector<Variant> elements_;
};

// Lists as the administration objects hand them out: a one-dimensional array with its lower bound
// (an empty list is an array with no elements, never an empty variant), and a table indexed
// [column, row].
Variant MakeList(VarType elementType, int32_t lower, const std::vector<Variant>& items);
Variant MakeTextList(int32_t lower, const std::vector<std::string>& items);
Variant MakeTable(VarType elementType, int32_t lower, const std::vector<std::vector<Variant>>& rows,
                  uint32_t columns);

}  // namespace com
