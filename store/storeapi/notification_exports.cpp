// The receipt exports of the store API: who of a delivery receipt's addressees has confirmed it, and
// giving that list back. The list lives in the core's heap; only the core frees it.
#include <cstdint>

#include "outside/wmcore/receipts.h"
#include "store/debug_log.h"
#include "store/storeapi/export_guard.h"

using store::Guarded;
using store::WriteDebugLog;

namespace {
constexpr std::int32_t kErrNoMemory = 5;
}

extern "C" {

MVYX_EXPORT std::int32_t GetNotificationInfo(wmcore::TAddresseeNode** list, const std::uint8_t* envelope) noexcept {
    std::int32_t r = kErrNoMemory;
    Guarded([&] {
        WriteDebugLog("*GetNotificationInfo start");
        r = wmcore::wmGetNotificationInfo(list, envelope);
        WriteDebugLog("*GetNotificationInfo end " + std::to_string(r));
    });
    return r;
}

MVYX_EXPORT void FreeAddresseeList1(wmcore::TAddresseeNode* list) noexcept {
    Guarded([&] {
        WriteDebugLog("*FreeAddresseeList1 in");
        wmcore::wmFreeAddresseeList(list);
        WriteDebugLog("*FreeAddresseeList1 out");
    });
}

}  // extern "C"
