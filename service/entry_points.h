#pragma once
// The four entry points through which the service loader runs the messaging-server engine, as C
// functions exported by the service library (by name, and through an ordinal lookup 1 to 4), and as
// a table of function pointers that the loader is given. The message parameters are pointer-wide here:
// message 2024 and wParam 777 carry a text pointer in lParam.
#include <cstdint>

#include "compat/win/types.h"

namespace service {

using HINSTANCE = void*;  // the module handle of the host program

using ServiceInitFn = std::int32_t (*)(win::HWND window, HINSTANCE instance, std::int32_t argc, char** argv);
using ServiceOnTimerFn = std::int32_t (*)();
using ProcessMessagesFn = win::BOOL (*)(win::UINT message, win::WPARAM wParam, win::LPARAM lParam);
using ServiceDoneFn = void (*)();

struct EntryPoints {
    ServiceInitFn serviceInit = nullptr;
    ServiceOnTimerFn serviceOnTimer = nullptr;
    ProcessMessagesFn processMessages = nullptr;
    ServiceDoneFn serviceDone = nullptr;
};

inline constexpr int kOrdinalServiceInit = 1;
inline constexpr int kOrdinalServiceOnTimer = 2;
inline constexpr int kOrdinalProcessMessages = 3;
inline constexpr int kOrdinalServiceDone = 4;

// Start codes of ServiceInit.
inline constexpr std::int32_t kStartOk = 0;
inline constexpr std::int32_t kStartOfficeConfig = 1;
inline constexpr std::int32_t kStartWinsock = 2;
inline constexpr std::int32_t kStartNotInstalled = 3;
inline constexpr std::int32_t kStartGateConfig = 5;
inline constexpr std::int32_t kStartNoSuchConfig = 8;

}  // namespace service

extern "C" {
std::int32_t ServiceInit(win::HWND window, service::HINSTANCE instance, std::int32_t argc, char** argv);
std::int32_t ServiceOnTimer();
win::BOOL ProcessMessages(win::UINT message, win::WPARAM wParam, win::LPARAM lParam);
void ServiceDone();
// The export of the given ordinal (1 to 4), or null.
void* MxhubsvcEntryByOrdinal(int ordinal);
}
