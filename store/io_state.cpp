/*
 * Holds the pending result and the default open mode in process-wide atomics. The last error goes
 * to the Windows layer's own value. ResetIOState puts all three back to their start values.
 */
#include "store/io_state.h"

#include <atomic>

#include "compat/win/system.h"

namespace store {
namespace {

std::atomic<int> gPending{0};
// 2 is read-and-write access with no sharing bits set.
std::atomic<std::uint8_t> gOpenMode{2};

}  // namespace

int PendingIOResult() { return gPending.load(); }
void SetPendingIOResult(int value) { gPending.store(value); }
// exchange reads and clears in one step, so a result stored in between is never lost.
int TakeIOResult() { return gPending.exchange(0); }

int LastError() { return static_cast<int>(win::GetLastError()); }
void SetLastError(int code) { win::SetLastError(static_cast<win::DWORD>(code)); }

std::uint8_t DefaultOpenMode() { return gOpenMode.load(); }
void SetDefaultOpenMode(std::uint8_t mode) { gOpenMode.store(mode); }

void ResetIOState() {
    gPending.store(0);
    gOpenMode.store(2);
    win::SetLastError(0);
}

}  // namespace store
