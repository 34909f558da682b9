#pragma once
// The gateway core's run: gvyxmain runs the gateway on the calling thread until ExitGate() asks it to
// end, and makes its text outputs and questions through the registered callbacks, always on that
// thread. The transports (fax, voice, SMS, modem mail, ZModem, scripts) are not here: the run reads its
// configuration, announces itself, wakes up every activation interval or when a command arrives, asks
// the dial-up question while internet faxes wait, and answers the commands. Tests drive it through the
// control surface (texts to emit, questions to ask, a core that ignores ExitGate).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "outside/gwcore/stand_in.h"

namespace gwcore {

using TextFunction = std::function<void(const char* text)>;
using QueryFunction = std::function<bool()>;

// Arguments: program path, "/emi:<office directory>", optionally "/cg:<number>", further switches.
// Returns 0 after ExitGate; 2 when the office or its configuration cannot be read; 3 on an internal failure.
int gvyxmain(int argc, const char* const* argv);
void ExitGate();

void SetZobrazFunction(TextFunction fn);
void SetZapisFunction(TextFunction fn);
void SetErrorFunction(TextFunction fn);
void SetDialUpQuery(QueryFunction fn);    // empty = none
void SetTAPIBusyQuery(QueryFunction fn);  // empty = none
void SetMainHwnd(WindowHandle window);

void ForceReread();
void SpeedUp(std::int32_t what);
void BreakAction();
void ReceiveNow();
void ShowActiveQueueStatus();

inline constexpr int kExitBadArguments = 2;
inline constexpr int kExitFailure = 3;

namespace control {
bool Running();
// Runs `fn` on the gateway thread at its next wake-up (false when no run is active).
bool RunOnGateThread(std::function<void()> fn);
enum class Output { kShow, kWrite, kError };
bool Emit(Output output, std::string text);
// Asks the dial-up or TAPI-busy question on the gateway thread; the answer (none when no query is
// registered or no run is active) once it was asked.
std::optional<bool> AskDialUpQuery();
std::optional<bool> AskTAPIBusyQuery();
// While set, ExitGate is ignored (a hung core); ReleaseHungCore ends such a run.
void IgnoreExitGate(bool ignore);
void ReleaseHungCore();
// The arguments of the last run.
std::vector<std::string> LastArguments();
WindowHandle MainHwnd();
int Wakeups();
}  // namespace control

// Ends a run that is still active and forgets the callbacks (test fixtures).
void ResetCore();

}  // namespace gwcore
