#pragma once
// The messaging-server engine as the service library runs it: the four entry points performed on the
// engine, and the engine routines that the service build carries in a form of its own (the gateway
// start with its text callbacks, the log writer, the error report). There is no main window, log view
// or dialog here: the host's hidden window receives the outside libraries' notifications, every text
// goes to the engine log, and a question gets the answer that lets the start go on unattended.
#include <cstdint>
#include <string_view>

#include "service/entry_points.h"

namespace service {

inline constexpr char kServiceMark[] = "NT Service";
inline constexpr win::UINT kTrayCallbackMessage = 0;
inline constexpr std::uint32_t kTrayIconId = 1;

// The engine's entry points (what the library's exports forward to).
EntryPoints ServiceEngineEntries();

std::int32_t EngineServiceInit(win::HWND window, HINSTANCE instance, std::int32_t argc, char** argv);
std::int32_t EngineServiceOnTimer();
win::BOOL EngineServiceMessages(win::UINT message, win::WPARAM wParam, win::LPARAM lParam);
void EngineServiceDone();

// Routes the engine's replaceable routines, questions, statistics and gateway lines to the forms below.
// EngineServiceInit does it first; tests may call it alone.
void InstallServiceBuild();

int StartGateSvc();
void WriteLogSvc(const char* text, bool toFile, bool toView);
void ShowErrorSvc(std::string_view text);

// The tray flags of the service build: wanted once the first add at start succeeded, never cleared;
// present while the shell holds the icon (the engine's own flag).
bool TrayIconWanted();
bool TrayIconPresent();

// Forgets the service build's own state (test fixtures; the engine is reset by its own resets).
void ResetServiceBuild();

}  // namespace service
