#pragma once
// The runtime state that file operations of the store share: the pending I/O result (0 success,
// else a Windows error number or -1), the calling thread's last Windows error, and the default open
// mode of record-file opens. The pending result is process-wide and unprotected, as callers test and
// clear it right after each operation.
#include <cstdint>

namespace store {

int PendingIOResult();
void SetPendingIOResult(int value);
// Answers the pending result and clears it.
int TakeIOResult();

int LastError();
void SetLastError(int code);

// Low four bits: access (0 read, 1 write, 2 read and write); bits 4-6: sharing (0x10 exclusive,
// 0x20 deny write, 0x30 deny read, 0x40 deny none).
inline constexpr std::uint8_t kOpenReadShareAll = 64;
inline constexpr std::uint8_t kOpenReadWriteShareAll = 66;
inline constexpr std::uint8_t kOpenReadWriteExclusive = 0x12;
std::uint8_t DefaultOpenMode();
void SetDefaultOpenMode(std::uint8_t mode);

void ResetIOState();

}  // namespace store
