/*
 * Gives the automation methods a shared frame. Every call body runs under one process-wide lock,
 * exceptions become HRESULTs, and the failure details are kept per thread until RaiseIfFailed or
 * TakeErrorInfo collects them. A guard lets actions run only while a session is open and a record
 * is present; stored flags say whether they are, and hooks can override them. The rest converts
 * between Variants and lists, tables and the week grid, with texts passed through code page 1250.
 */
#include "adminserver/method_frame.h"

#include "common/codepage.h"

namespace admserver::frame {
namespace {

std::recursive_mutex& CallMutex() {
    // Recursive, so a body that makes another call on the same thread does not deadlock itself.
    static std::recursive_mutex m;
    return m;
}

// Per thread, so one thread's failure never shows up in another thread's TakeErrorInfo.
thread_local std::optional<com::ExcepInfo> lastError;

std::mutex guardMutex;
GuardHooks guardHooks;
bool guardSession = false;
bool guardRecord = false;

}  // namespace

std::unique_lock<std::recursive_mutex> EnterCall() { return std::unique_lock(CallMutex()); }

com::HRESULT Run(const std::function<void()>& body) {
    auto call = EnterCall();
    com::ExcepInfo info;
    com::HRESULT hr = com::CatchAll(
        [&] {
            body();
            return com::S_OK;
        },
        &info, {});
    // Cleared on every call, so a successful call leaves nothing stale to take.
    lastError.reset();
    if (com::Failed(hr)) lastError = info;
    return hr;
}

std::optional<com::ExcepInfo> TakeErrorInfo() { return std::exchange(lastError, std::nullopt); }

void RaiseIfFailed(com::HRESULT hr) {
    if (com::Succeeded(hr)) return;
    auto info = TakeErrorInfo();
    // The stored description wins, and the standard text for hr is used only without one; taking
    // the details also clears them.
    throw com::ComError(hr, info && !info->description.empty() ? info->description : com::ResultText(hr));
}

void SetGuardHooks(GuardHooks hooks) {
    std::lock_guard lock(guardMutex);
    guardHooks = std::move(hooks);
}

void SetGuardState(bool sessionOpen, bool recordPresent) {
    std::lock_guard lock(guardMutex);
    guardSession = sessionOpen;
    guardRecord = recordPresent;
}

bool GuardPasses() {
    // State and hooks are copied under the lock and the hooks are called outside it, so a hook may
    // call SetGuardState without deadlocking on the non-recursive mutex.
    GuardHooks hooks;
    bool session, record;
    {
        std::lock_guard lock(guardMutex);
        hooks = guardHooks;
        session = guardSession;
        record = guardRecord;
    }
    // A hook replaces the stored flag, and the record is checked only once the session passes.
    if (hooks.sessionOpen) session = hooks.sessionOpen();
    if (!session) return false;
    if (hooks.recordPresent) record = hooks.recordPresent();
    return record;
}

CError Guarded(const std::function<CError()>& action) {
    if (!GuardPasses()) return CError::errMailIsNotInitialized;
    return action();
}

std::string ArgBytes(const com::Variant& v) {
    // Converting to code page 1250 before the cut means the cut counts single bytes and never
    // splits a character.
    std::string bytes = common::Utf8ToCp1250(v.ToText());
    if (bytes.size() > kShortStringMax) bytes.resize(kShortStringMax);
    return bytes;
}

// Round trip through ArgBytes, so the text is exactly what survives the conversion and the cut.
std::string ArgText(const com::Variant& v) { return common::Cp1250ToUtf8(ArgBytes(v)); }

std::string CutField(const std::string& text, size_t width) { return common::CutChars(text, width); }

com::Variant TextList(const std::vector<std::string>& items, int32_t lower) {
    return com::MakeTextList(lower, items);
}

com::Variant IntList(const std::vector<int32_t>& items, int32_t lower) {
    std::vector<com::Variant> v;
    v.reserve(items.size());
    for (int32_t i : items) v.push_back(com::Variant::I4(i));
    return com::MakeList(com::VT_I4, lower, v);
}

com::Variant BoolList(const std::vector<bool>& items, int32_t lower) {
    std::vector<com::Variant> v;
    v.reserve(items.size());
    for (bool b : items) v.push_back(com::Variant::Bool(b));
    return com::MakeList(com::VT_BOOL, lower, v);
}

com::Variant TextTable(const std::vector<std::vector<std::string>>& rows, size_t columns, int32_t lower) {
    std::vector<std::vector<com::Variant>> v;
    v.reserve(rows.size());
    for (const auto& row : rows) {
        std::vector<com::Variant> cells;
        for (const std::string& s : row) cells.push_back(com::Variant::Text(s));
        v.push_back(std::move(cells));
    }
    return com::MakeTable(com::VT_BSTR, lower, v, static_cast<uint32_t>(columns));
}

std::optional<std::vector<std::string>> ListTexts(const com::Variant& v) {
    // Only one-dimensional arrays are accepted; a scalar or a table gives nothing.
    if (!v.IsArray() || v.array().dims() != 1) return std::nullopt;
    std::vector<std::string> out;
    for (const com::Variant& e : v.array().elements()) out.push_back(e.ToText());
    return out;
}

com::Variant GridToVariant(const WeekGrid& grid) {
    com::SafeArray a(com::VT_BOOL, {{0, kDays}, {0, kSlots}});
    for (int d = 0; d < kDays; ++d)
        for (int s = 0; s < kSlots; ++s) a.Put({d, s}, com::Variant::Bool(true));
    // Row-major: day d, slot s is grid[d * kSlots + s].
    for (int d = 0; d < kDays; ++d)
        for (int s = 0; s < kSlots; ++s) a.Put({d, s}, com::Variant::Bool(grid[d * kSlots + s] != 0));
    return com::Variant::Array(std::move(a));
}

std::optional<WeekGrid> VariantToGrid(const com::Variant& v) {
    if (!v.IsArray()) return std::nullopt;
    const com::SafeArray& a = v.array();
    // The bounds must be exactly 0..kDays-1 by 0..kSlots-1; any other shape is refused rather than
    // adapted.
    if (a.dims() != 2 || a.LowerBound(0) != 0 || a.UpperBound(0) != kDays - 1 || a.LowerBound(1) != 0 ||
        a.UpperBound(1) != kSlots - 1)
        return std::nullopt;
    WeekGrid grid{};
    // An element that will not turn into a bool makes the whole grid invalid instead of leaving it
    // half-filled.
    try {
        for (int d = 0; d < kDays; ++d)
            for (int s = 0; s < kSlots; ++s) grid[d * kSlots + s] = a.At({d, s}).ToBool() ? 1 : 0;
    } catch (const com::ComError&) {
        return std::nullopt;
    }
    return grid;
}

}  // namespace admserver::frame
