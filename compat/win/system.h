#pragma once
// Small pieces of the Win32 system API: the thread's last error, the tick counter and sleeping (through
// the injectable clock of common/clock.h), and the names of the computer and the user.
#include <cstdint>
#include <string>

#include "compat/win/types.h"

namespace win {

DWORD GetLastError();
void SetLastError(DWORD err);

// Milliseconds of the monotonic counter, cut to 32 bits as the original wraps every 49.7 days.
DWORD GetTickCount();
std::uint64_t GetTickCount64();
void Sleep(DWORD ms);

// The host name up to its first dot, in capitals (NetBIOS style); $MAILVYX_COMPUTERNAME overrides it
// so that tests can pretend to be another machine.
std::string GetComputerName();
// The login name of the process's user; $MAILVYX_USERNAME overrides it.
std::string GetUserName();

// The process id and the kernel thread id of the caller.
DWORD GetCurrentProcessId();
DWORD GetCurrentThreadId();

}  // namespace win
