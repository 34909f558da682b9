#pragma once
// The engine's road from the program's start to its end: EngineInit reads the switches, finds the post
// office and the configuration, reads the configuration files and starts every internet service, the
// web-administration callback and the gateway; EngineDone stops them in order and closes the log.
// Both run in the main (window) thread; between them the host hands the libraries' notifications to
// EngineProcessMessage (engine_messages.h) and calls the tick once a second.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "compat/win/types.h"
#include "engine/proxy_libs.h"

namespace engine {

inline constexpr char kProductTitle[] = "MailVyx MESSAGING SERVER";
inline constexpr char kProductVersion[] = "v. 4.0";

// Start result (kStartOk, kStartOfficeCancelled, kStartSocketsFailed, kStartGateConfigUnreadable,
// kStartNoSuchConfig of run_state.h); RunState().EndProgram tells the host to close without asking.
int EngineInit(win::HWND window, std::uintptr_t instance, int argc, const char* const* argv);
int EngineInit(win::HWND window, std::uintptr_t instance, const std::vector<std::string>& args);

// Stops the engine; meant to run once, also after a failed start (a second call does nothing).
void EngineDone();

// The proxy services' INI file of the configuration ("circuitgw.ini", "circuitgw.i02" ...), handed to
// the libraries that read it.
void SetProxyIniFile();

// The web administration's callback, registered with the web server at start.
void SetAdministrationCallback(AdminCallback callback);
// Replaces the writer of the statistics block at the stop (none: the statistics go to the log).
void SetStatisticsWriter(std::function<void()> writer);
// Sets the main window's and the application's title (the console sets it; without one the window's
// text is set).
void SetTitleSetter(std::function<void(const std::string&)> setter);

}  // namespace engine
