/*
 * Implements the automation value type and its multi-dimensional array. A Variant keeps one field
 * per kind of value, and type_ says which one is live. The To...() conversions read that field
 * directly, or go through ToInteger, ParseNumber and RoundBankers to widen, parse or round it, and
 * throw type-mismatch or overflow errors when they cannot. ChangeType builds a new Variant from
 * one of those conversions, and SafeArray::Put passes every stored value through ChangeType so an
 * array's elements keep its element type. MakeList, MakeTextList and MakeTable build one- and
 * two-dimensional arrays from plain vectors.
 */
#include "compat/com/variant.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "common/datetime.h"
#include "compat/com/dispatch.h"

namespace com {
namespace {

// Both helpers throw and never return, so a switch default that calls them needs no return
// statement after it.
[[noreturn]] void Mismatch() { throw ComError(DISP_E_TYPEMISMATCH, "Type mismatch"); }
[[noreturn]] void Overflow() { throw ComError(DISP_E_OVERFLOW, "Overflow"); }

// Strips only spaces and tabs from both ends; an all-blank string gives an empty result.
std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

// Text to number as the automation conversion reads it: optional blanks, sign, digits, an optional
// fraction with "." or ",". Anything else is a mismatch.
double ParseNumber(const std::string& text) {
    std::string t = Trim(text);
    // Commas become points before strtod, so "1,5" parses as 1.5.
    for (char& c : t)
        if (c == ',') c = '.';
    if (t.empty()) Mismatch();
    char* end = nullptr;
    // errno is cleared so that an ERANGE left over from an earlier call cannot be taken for this
    // one's.
    errno = 0;
    double v = std::strtod(t.c_str(), &end);
    // strtod must consume the whole trimmed text, and a result that is out of range or not finite
    // is a mismatch as well.
    if (end != t.c_str() + t.size() || errno == ERANGE || !std::isfinite(v)) Mismatch();
    return v;
}

// Rounds half to even, as the automation conversion of a fraction to an integer does.
int64_t RoundBankers(double v) {
    double r = std::nearbyint(v);
    // nearbyint alone follows the current rounding mode, so exact halves are rounded explicitly:
    // 2.5 gives 2*nearbyint(1.25) = 2 and 3.5 gives 2*nearbyint(1.75) = 4.
    if (std::fabs(v - std::trunc(v)) == 0.5) r = 2.0 * std::nearbyint(v / 2.0);
    // The limits sit just inside the int64_t range, so the cast below cannot overflow.
    if (r < -9.2e18 || r > 9.2e18) Overflow();
    return static_cast<int64_t>(r);
}

// Returns the integer value of any scalar the conversions accept, widened to 64 bits so that
// callers check their own range. Integer kinds go through ToI4, which reads them directly without
// coming back here. Dates and numeric text are rounded half to even, EMPTY is 0, and every other
// type mismatches.
int64_t ToInteger(const Variant& v) {
    switch (v.type()) {
        case VT_EMPTY:
            return 0;
        case VT_I2:
        case VT_I4:
        case VT_UI1:
        case VT_BOOL:
            return v.ToI4();
        case VT_DATE:
            return RoundBankers(v.ToDate());
        case VT_BSTR: {
            const std::string& s = v.text();
            // Only these exact spellings count as booleans, and True maps to -1, the stored true
            // value; any other text must parse as a number.
            if (s == "True" || s == "true" || s == "TRUE") return -1;
            if (s == "False" || s == "false" || s == "FALSE") return 0;
            return RoundBankers(ParseNumber(s));
        }
        default:
            Mismatch();
    }
}

std::string DateText(double d) {
    // Whole days print as a date, a day fraction alone as a time, both together as both.
    double whole = std::trunc(d);
    // For example, 2.0 prints as a date only, 0.25 as a time only, and 1.5 as a date, a blank and
    // a time.
    if (d == whole) return common::FormatDate(d);
    if (whole == 0) return common::FormatTime(d);
    return common::FormatDate(d) + " " + common::FormatTime(d);
}

}  // namespace

// Copies deep: the array is duplicated, so the copy can be changed without touching the source.
Variant::Variant(const Variant& o)
    : type_(o.type_), int_(o.int_), date_(o.date_), text_(o.text_), dispatch_(o.dispatch_) {
    if (o.array_) array_ = std::make_unique<SafeArray>(*o.array_);
}

Variant& Variant::operator=(const Variant& o) {
    if (this != &o) {
        // Copying into a temporary first means that a copy which throws leaves this object
        // unchanged.
        Variant copy(o);
        *this = std::move(copy);
    }
    return *this;
}

Variant::Variant(Variant&& o) noexcept = default;
Variant& Variant::operator=(Variant&& o) noexcept = default;
Variant::~Variant() = default;

Variant Variant::Null() {
    Variant v;
    v.type_ = VT_NULL;
    return v;
}
// Shared by the integer factories; int_ holds every integer kind, UI1 and BOOL included.
Variant Variant::OfInt(VarType type, int64_t x) {
    Variant v;
    v.type_ = type;
    v.int_ = x;
    return v;
}
Variant Variant::I2(int16_t x) { return OfInt(VT_I2, x); }
Variant Variant::I4(int32_t x) { return OfInt(VT_I4, x); }
Variant Variant::UI1(uint8_t x) { return OfInt(VT_UI1, x); }
// Booleans are stored as -1 or 0, so ToI4 of a true value gives -1.
Variant Variant::Bool(bool x) { return OfInt(VT_BOOL, x ? VARIANT_TRUE : VARIANT_FALSE); }
Variant Variant::Date(double x) {
    Variant v;
    v.type_ = VT_DATE;
    v.date_ = x;
    return v;
}
Variant Variant::Text(std::string utf8) {
    Variant v;
    v.type_ = VT_BSTR;
    v.text_ = std::move(utf8);
    return v;
}
Variant Variant::Dispatch(Ptr<IDispatch> p) {
    Variant v;
    v.type_ = VT_DISPATCH;
    v.dispatch_ = std::move(p);
    return v;
}
Variant Variant::Array(SafeArray array) {
    Variant v;
    // The type is the array flag joined with the element type, so an I4 array reports VT_ARRAY |
    // VT_I4.
    v.type_ = static_cast<VarType>(VT_ARRAY | array.elementType());
    v.array_ = std::make_unique<SafeArray>(std::move(array));
    return v;
}

// text() and dispatch() check type_, while array() checks that an array is held.
const std::string& Variant::text() const {
    if (type_ != VT_BSTR) Mismatch();
    return text_;
}
const SafeArray& Variant::array() const {
    if (!array_) Mismatch();
    return *array_;
}
SafeArray& Variant::array() {
    if (!array_) Mismatch();
    return *array_;
}
const Ptr<IDispatch>& Variant::dispatch() const {
    if (type_ != VT_DISPATCH) Mismatch();
    return dispatch_;
}

// NULL, dispatch and array values have no text form and mismatch.
std::string Variant::ToText() const {
    switch (type_) {
        case VT_EMPTY:
            return {};
        case VT_I2:
        case VT_I4:
        case VT_UI1:
            return std::to_string(int_);
        case VT_BOOL:
            return int_ ? "True" : "False";
        case VT_DATE:
            return DateText(date_);
        case VT_BSTR:
            return text_;
        default:
            Mismatch();
    }
}

// Integer kinds return the stored value unconverted; every other type goes through ToInteger and
// must then fit in 32 bits.
int32_t Variant::ToI4() const {
    switch (type_) {
        case VT_I2:
        case VT_I4:
        case VT_UI1:
        case VT_BOOL:
            return static_cast<int32_t>(int_);
        default: {
            int64_t v = ToInteger(*this);
            if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) Overflow();
            return static_cast<int32_t>(v);
        }
    }
}

int16_t Variant::ToI2() const {
    // A VT_I4 value is read directly; every other type comes through ToInteger.
    int64_t v = type_ == VT_I4 ? int_ : ToInteger(*this);
    if (v < -32768 || v > 32767) Overflow();
    return static_cast<int16_t>(v);
}

uint8_t Variant::ToUI1() const {
    // A true boolean is -1, so Bool(true).ToUI1() overflows, while ToI2() of the same value gives
    // -1.
    int64_t v = type_ == VT_I4 ? int_ : ToInteger(*this);
    if (v < 0 || v > 255) Overflow();
    return static_cast<uint8_t>(v);
}

// Text is trimmed before the boolean words are compared, so " true " is true; any other text must
// be a non-zero number. Dates are true when non-zero. The remaining types go through ToInteger, so
// NULL and dispatch values mismatch.
bool Variant::ToBool() const {
    switch (type_) {
        case VT_DATE:
            return date_ != 0;
        case VT_BSTR: {
            const std::string t = Trim(text_);
            if (t == "True" || t == "true" || t == "TRUE") return true;
            if (t == "False" || t == "false" || t == "FALSE") return false;
            return ParseNumber(t) != 0;
        }
        default:
            return ToInteger(*this) != 0;
    }
}

// Text is read as a plain number of days, not as a date string; integers and booleans become day
// counts.
double Variant::ToDate() const {
    switch (type_) {
        case VT_DATE:
            return date_;
        case VT_EMPTY:
            return 0;
        case VT_I2:
        case VT_I4:
        case VT_UI1:
        case VT_BOOL:
            return static_cast<double>(int_);
        case VT_BSTR:
            return ParseNumber(text_);
        default:
            Mismatch();
    }
}

// EMPTY converts to a null pointer; any other type that is not a dispatch mismatches.
Ptr<IDispatch> Variant::ToDispatch() const {
    if (type_ == VT_DISPATCH) return dispatch_;
    if (type_ == VT_EMPTY) return nullptr;
    Mismatch();
}

Variant Variant::ChangeType(VarType t) const {
    // A value already of the target type, or a VT_VARIANT target, comes back as a copy. NULL and
    // array targets reach the default and mismatch.
    if (t == type_ || t == VT_VARIANT) return *this;
    switch (t) {
        case VT_EMPTY:
            return Variant();
        case VT_I2:
            return I2(ToI2());
        case VT_I4:
            return I4(ToI4());
        case VT_UI1:
            return UI1(ToUI1());
        case VT_BOOL:
            return Bool(ToBool());
        case VT_DATE:
            return Date(ToDate());
        case VT_BSTR:
            return Text(ToText());
        case VT_DISPATCH:
            return Dispatch(ToDispatch());
        default:
            Mismatch();
    }
}

bool operator==(const Variant& a, const Variant& b) {
    // Values of different types never compare equal, and arrays compare by contents. For scalars
    // every field is compared, which works because the fields a type does not use stay at their
    // defaults.
    if (a.type_ != b.type_) return false;
    if (a.array_ || b.array_) return a.array_ && b.array_ && *a.array_ == *b.array_;
    return a.int_ == b.int_ && a.date_ == b.date_ && a.text_ == b.text_ && a.dispatch_ == b.dispatch_;
}

SafeArray::SafeArray(VarType elementType, std::vector<ArrayBound> bounds)
    : elementType_(elementType), bounds_(std::move(bounds)) {
    // Before each multiply total is at most 2^26 and a count is below 2^32, so the 64-bit product
    // cannot wrap before it is checked. Each dimension's upper bound must also fit in int32_t. For
    // example, bounds {1,3},{0,2} give 6 elements.
    uint64_t total = 1;
    for (const ArrayBound& b : bounds_) {
        total *= b.count;
        if (total > (1u << 26)) throw ComError(E_OUTOFMEMORY, "Array too large");
        if (int64_t{b.lower} + b.count - 1 > std::numeric_limits<int32_t>::max())
            throw ComError(DISP_E_OVERFLOW, "Array bound too large");
    }
    // With no dimensions the array holds no elements; a zero count in any dimension also makes
    // total 0.
    if (bounds_.empty()) total = 0;
    Variant zero;
    // VT_VARIANT elements start empty; element types not listed here are refused.
    switch (elementType_) {
        case VT_I2: zero = Variant::I2(0); break;
        case VT_I4: zero = Variant::I4(0); break;
        case VT_UI1: zero = Variant::UI1(0); break;
        case VT_BOOL: zero = Variant::Bool(false); break;
        case VT_DATE: zero = Variant::Date(0); break;
        case VT_BSTR: zero = Variant::Text({}); break;
        case VT_DISPATCH: zero = Variant::Dispatch(nullptr); break;
        case VT_VARIANT: break;
        default: throw ComError(DISP_E_TYPEMISMATCH, "Unsupported array element type");
    }
    elements_.assign(total, zero);
}

// Offsets are column-major: the first index has stride 1, and each later stride is the product of
// the earlier counts. With bounds {1,3},{0,2}, the index {3,1} gives (3-1)*1 + (1-0)*3 = 5.
size_t SafeArray::Offset(std::span<const int32_t> index) const {
    if (index.size() != bounds_.size()) throw ComError(DISP_E_BADINDEX, "Wrong number of array indexes");
    size_t offset = 0;
    size_t stride = 1;
    for (size_t d = 0; d < bounds_.size(); ++d) {
        // Computed in 64 bits so that subtracting a negative lower bound cannot overflow.
        int64_t i = int64_t{index[d]} - bounds_[d].lower;
        if (i < 0 || i >= bounds_[d].count) throw ComError(DISP_E_BADINDEX, "Array index out of bounds");
        offset += static_cast<size_t>(i) * stride;
        stride *= bounds_[d].count;
    }
    return offset;
}

const Variant& SafeArray::At(std::span<const int32_t> index) const { return elements_[Offset(index)]; }

void SafeArray::Put(std::span<const int32_t> index, const Variant& v) {
    // ChangeType runs before the store, so a failed conversion throws and leaves the element as it
    // was.
    elements_[Offset(index)] = v.ChangeType(elementType_);
}

Variant MakeList(VarType elementType, int32_t lower, const std::vector<Variant>& items) {
    // Items are placed from index lower upward, each converted to the element type; an empty
    // vector gives an array with zero elements.
    SafeArray a(elementType, {{lower, static_cast<uint32_t>(items.size())}});
    for (size_t i = 0; i < items.size(); ++i) a.Put({static_cast<int32_t>(lower + i)}, items[i]);
    return Variant::Array(std::move(a));
}

Variant MakeTextList(int32_t lower, const std::vector<std::string>& items) {
    std::vector<Variant> v;
    v.reserve(items.size());
    for (const std::string& s : items) v.push_back(Variant::Text(s));
    return MakeList(VT_BSTR, lower, v);
}

Variant MakeTable(VarType elementType, int32_t lower, const std::vector<std::vector<Variant>>& rows,
                  uint32_t columns) {
    // The first dimension is the column and the second the row, so cell (c, r) sits at index
    // {lower+c, lower+r}. Rows shorter than columns leave their remaining cells at the zero value,
    // and cells beyond columns are dropped.
    SafeArray a(elementType, {{lower, columns}, {lower, static_cast<uint32_t>(rows.size())}});
    for (size_t r = 0; r < rows.size(); ++r)
        for (uint32_t c = 0; c < columns && c < rows[r].size(); ++c)
            a.Put({static_cast<int32_t>(lower + c), static_cast<int32_t>(lower + r)}, rows[r][c]);
    return Variant::Array(std::move(a));
}

}  // namespace com
