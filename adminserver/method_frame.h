#pragma once
// The frame every method of the administration server follows: one call into the administration
// library at a time (a process-wide lock taken by every dispatched call), the store guard, argument
// texts as the store receives them, CError results, the shapes of lists, and exceptions turned
// into a failed result with their description instead of leaving the call.
#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "adminserver/typelib/admserver_types.h"
#include "compat/com/variant.h"

namespace admserver::frame {

// --- calls ---------------------------------------------------------------------------------------

// Held for the whole of a dispatched call (recursive: a method may call another object).
std::unique_lock<std::recursive_mutex> EnterCall();

// Runs a method body under the call lock; an exception becomes E_UNEXPECTED (or the failure code a
// ComError carries) and its message is kept as the call's error information.
com::HRESULT Run(const std::function<void()>& body);
// The error information of this thread's last failed Run, taken (cleared) by the reading.
std::optional<com::ExcepInfo> TakeErrorInfo();
// For the dispatch tables: a failed result becomes an exception with the error information, which
// the table turns into DISP_E_EXCEPTION for the caller.
void RaiseIfFailed(com::HRESULT hr);

// --- the guard -------------------------------------------------------------------------------------

// "A store session is open in this process and its configuration record is there." The store
// library installs its own test; until then the state set here answers.
struct GuardHooks {
    std::function<bool()> sessionOpen;
    std::function<bool()> recordPresent;
};
void SetGuardHooks(GuardHooks hooks);
void SetGuardState(bool sessionOpen, bool recordPresent);
bool GuardPasses();

// Runs a guarded action: 241 (errMailIsNotInitialized) when the guard fails, else the action's code.
CError Guarded(const std::function<CError()>& action);

// --- arguments -------------------------------------------------------------------------------------

constexpr size_t kShortStringMax = 255;
// A text argument as the store receives it: the text in Windows-1250 (characters it cannot hold
// become "?"), cut to 255 characters; returned as UTF-8. A variant that is no text converts to its
// text form; one that cannot be converted throws (a failed call).
std::string ArgText(const com::Variant& v);
// The same text as Windows-1250 bytes.
std::string ArgBytes(const com::Variant& v);
// Cuts a text to the width of a record field, without a message.
std::string CutField(const std::string& text, size_t width);
// BOOL in: any non-zero value is true.
inline bool ArgBool(const com::Variant& v) { return v.ToBool(); }
// I4 stored into a 16-bit field keeps the low 16 bits.
inline uint16_t Low16(int32_t v) { return static_cast<uint16_t>(v & 0xFFFF); }

// --- lists -----------------------------------------------------------------------------------------

constexpr int32_t kRootLower = 1;   // lists of the root object run 1..n
constexpr int32_t kOtherLower = 0;  // every other list runs 0..n-1
com::Variant TextList(const std::vector<std::string>& items, int32_t lower = kOtherLower);
com::Variant IntList(const std::vector<int32_t>& items, int32_t lower = kOtherLower);
com::Variant BoolList(const std::vector<bool>& items, int32_t lower = kOtherLower);
// Multi-column list as one two-dimensional array [column, row], rows from `lower`.
com::Variant TextTable(const std::vector<std::vector<std::string>>& rows, size_t columns,
                       int32_t lower = kOtherLower);
// The texts of a one-dimensional array from its lower to its upper bound; none when the variant is
// not a one-dimensional array.
std::optional<std::vector<std::string>> ListTexts(const com::Variant& v);

// Week grid of time restrictions: 7 days from Monday x 48 half hours, byte day*48+slot, 1 = allowed.
constexpr int kDays = 7;
constexpr int kSlots = 48;
using WeekGrid = std::array<uint8_t, kDays * kSlots>;
// A VT_BOOL array [0..6, 0..47], first filled with true and then from the grid (any non-zero byte
// is true).
com::Variant GridToVariant(const WeekGrid& grid);
// None (errInvalidParams for the caller) unless the variant is a two-dimensional array with exactly
// those bounds whose elements convert to booleans.
std::optional<WeekGrid> VariantToGrid(const com::Variant& v);

}  // namespace admserver::frame
