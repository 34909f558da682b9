/*
 * C exports that free the chains the library hands out, plus one that appends to an address chain.
 * Each runs its body inside Guarded, so an exception ends the call quietly. ListExportProc maps
 * the exports' ordinals to their addresses.
 */
#include "store/storeapi/list_exports.h"

#include <array>

#include "store/debug_log.h"

#define MVYX_LIST_EXPORT __attribute__((visibility("default")))

namespace {

// AddAddressToAddressList starts from this code, so a nil list pointer or an exception answers 5.
// Only AddAddressToList's own result replaces it.
constexpr std::int32_t kErrNoMemory = 5;

// Swallows every exception of body, so a failing export returns without writing its end trace.
template <typename Body>
void Guarded(Body&& body) noexcept {
    try {
        body();
    } catch (...) {
    }
}

}  // namespace

extern "C" {

MVYX_LIST_EXPORT std::int32_t AddAddressToAddressList(const store::TMailVyxAddress* record,
                                                      store::TMailVyxAddress** list) noexcept {
    std::int32_t result = kErrNoMemory;
    Guarded([&] {
        store::WriteDebugLog("*AddAddressToAddressList start");
        if (list != nullptr) result = store::AddAddressToList(record, *list);
    });
    return result;
}

MVYX_LIST_EXPORT void DisposeAddressList(store::TMailVyxAddress** list) noexcept {
    Guarded([&] {
        store::WriteDebugLog("*DisposeAddressList start");
        if (list != nullptr) store::DisposeAddressListDeep(*list);
        store::WriteDebugLog("*DisposeAddressList end");
    });
}

MVYX_LIST_EXPORT void DisposeBulletinBoardThemeList(store::TBBThemeNode** list) noexcept {
    Guarded([&] {
        store::WriteDebugLog("*DisposeBulletinBoardThemeList start");
        if (list != nullptr) store::DisposeBBThemeList(*list);
    });
}

MVYX_LIST_EXPORT void DisposeBBMessageList(store::TBBMessageNode** list) noexcept {
    Guarded([&] {
        store::WriteDebugLog("*DisposeBBMessageList start");
        if (list != nullptr) store::DisposeBBMessageList(*list);
    });
}

MVYX_LIST_EXPORT void DisposeOznaceniList(store::TOznaceniNode** list) noexcept {
    Guarded([&] {
        store::WriteDebugLog("*DisposeOznaceniList start");
        if (list != nullptr) store::DoDisposeOznaceniList(*list);
        store::WriteDebugLog("*DisposeOznaceniList end");
    });
}

MVYX_LIST_EXPORT void DisposeM3List(store::TM3EntryNode** list) noexcept {
    Guarded([&] {
        store::WriteDebugLog("*DisposeM3List start");
        if (list != nullptr) store::DoDisposeM3List(*list);
        store::WriteDebugLog("*DisposeM3List end");
    });
}

}  // extern "C"

namespace store {

void* ListExportProc(std::uint32_t ordinal) noexcept {
    struct Entry {
        std::uint32_t ordinal;
        void* proc;
    };
    // Built on first use and searched linearly; any ordinal not listed, such as 1002, answers nil.
    static const std::array kEntries = {
        Entry{6, reinterpret_cast<void*>(&DisposeAddressList)},
        Entry{801, reinterpret_cast<void*>(&DisposeBulletinBoardThemeList)},
        Entry{802, reinterpret_cast<void*>(&DisposeBBMessageList)},
        Entry{1001, reinterpret_cast<void*>(&AddAddressToAddressList)},
        Entry{4102, reinterpret_cast<void*>(&DisposeOznaceniList)},
        Entry{4104, reinterpret_cast<void*>(&DisposeM3List)},
    };
    for (const auto& e : kEntries)
        if (e.ordinal == ordinal) return e.proc;
    return nullptr;
}

}  // namespace store
