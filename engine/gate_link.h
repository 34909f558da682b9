#pragma once
// The engine's link to the gateway core: the main gateway configuration record read at start, the few
// values of it the engine uses (service flags, queue reading interval, configuration name), and the
// gateway thread that runs the core's main routine with its texts reaching the log through the main
// window. Editing gateway configurations and the gateway's devices are built on top of this.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// Reads the main gateway record of OfficeDir and ConfigGroup afresh: 1 on success (also when
// "msvyx.ini" is missing), otherwise the core's read result.
int RefreshGateConfig();
void UpdateActiveGateServices();
std::uint32_t GateServiceFlags();
// Minutes, at least 1.
int GateQueueIntervalMinutes();
void SetGateConfigName(std::string_view name);
std::string GateConfigName();

// The gateway thread. StartGate returns the thread state right after the start (0 when it ran already).
int StartGate();
void StopGate();
bool RestartGate();
bool IsGateStarted();
// -2 no thread, -1 running, else the thread's exit code.
int GetGateThreadState();
// The arguments the last StartGate handed to the core.
std::vector<std::string> GateArguments();
// The command line the gateway's arguments are built from (the program's own arguments).
void SetGateCommandLine(std::vector<std::string> args);

// The pieces of the gateway start, for a host that starts the gateway in a form of its own: the core's
// main routine on a new thread with `args` (kept for GateArguments), giving GetGateThreadState(); the
// text callbacks with the engine's dial-up and modem queries; and the started flag.
using GateTextFunction = std::function<void(const char* text)>;
int StartGateThread(std::vector<std::string> args);
void RegisterGateCallbacks(GateTextFunction show, GateTextFunction write, GateTextFunction error);
void SetGateStarted();

// The text callbacks: to the main window as 0x1402 / 0x1410 / 0x1406, or straight to the log without one.
void GateShowText(const char* text);
void GateWriteText(const char* text);
void GateErrorText(const char* text);

// Forgets the thread state (test fixtures; the thread must have ended).
void ResetGateLink();

}  // namespace engine
