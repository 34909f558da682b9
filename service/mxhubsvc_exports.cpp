/*
 * Exports the engine's four C entry points and routes each of them through a replaceable table of
 * function pointers. The table starts as the service engine's entries. SetEngineEntries swaps it
 * under a lock, and each export takes a copy under the same lock before calling, so a swap is seen
 * by the next call. Every export catches all exceptions and turns them into a fixed result.
 * MxhubsvcEntryByOrdinal looks the exports up by number.
 */
#include <mutex>

#include "service/engine_entries.h"
#include "service/service_engine.h"

namespace service {
namespace {

std::mutex& EntriesLock() {
    static std::mutex mu;
    return mu;
}

// The library carries the engine; tests may put another in its place.
EntryPoints& Entries() {
    // A function-local static, filled on first use, so it is ready whichever export runs first.
    static EntryPoints entries = ServiceEngineEntries();
    return entries;
}

}  // namespace

void SetEngineEntries(const EntryPoints& entries) {
    std::lock_guard lock(EntriesLock());
    Entries() = entries;
}

EntryPoints GetEngineEntries() {
    std::lock_guard lock(EntriesLock());
    // A copy is returned so that the engine call runs without the lock; a swap during a running
    // call does not affect that call.
    return Entries();
}

// These are the exported wrappers, not the engine functions, so calls through them still go
// through the replaceable table.
EntryPoints LibraryEntryPoints() { return {&::ServiceInit, &::ServiceOnTimer, &::ProcessMessages, &::ServiceDone}; }

}  // namespace service

// Nothing may leave these functions as an exception: the host is a plain C caller.
extern "C" {

std::int32_t ServiceInit(win::HWND window, service::HINSTANCE instance, std::int32_t argc, char** argv) {
    try {
        auto e = service::GetEngineEntries();
        // A table without an init entry reports kStartNotInstalled, the same as a thrown
        // exception.
        if (!e.serviceInit) return service::kStartNotInstalled;
        return e.serviceInit(window, instance, argc, argv);
    } catch (...) {
        return service::kStartNotInstalled;
    }
}

std::int32_t ServiceOnTimer() {
    try {
        auto e = service::GetEngineEntries();
        if (e.serviceOnTimer) e.serviceOnTimer();
    } catch (...) {
    }
    // The result is 0 whether the entry ran, was missing or threw.
    return 0;
}

win::BOOL ProcessMessages(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
    try {
        auto e = service::GetEngineEntries();
        if (e.processMessages) return e.processMessages(message, wParam, lParam) ? win::TRUE : win::FALSE;
    } catch (...) {
    }
    return win::FALSE;
}

void ServiceDone() {
    try {
        auto e = service::GetEngineEntries();
        if (e.serviceDone) e.serviceDone();
    } catch (...) {
    }
}

void* MxhubsvcEntryByOrdinal(int ordinal) {
    switch (ordinal) {
        case service::kOrdinalServiceInit: return reinterpret_cast<void*>(&ServiceInit);
        case service::kOrdinalServiceOnTimer: return reinterpret_cast<void*>(&ServiceOnTimer);
        case service::kOrdinalProcessMessages: return reinterpret_cast<void*>(&ProcessMessages);
        case service::kOrdinalServiceDone: return reinterpret_cast<void*>(&ServiceDone);
        // An unknown ordinal gives a null pointer.
        default: return nullptr;
    }
}
}
