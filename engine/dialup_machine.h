#pragma once
// The dial-up state machine's 5-second step: it watches a dialing attempt and an established line,
// keeps the manual time limit, collects the reasons to be online (permanent, periodic, on demand,
// waiting mail, due POP3 collections, client programs, the user) and dials or hangs up accordingly.
// Runs in the main thread from the tick.
namespace engine {

// Reasons to be online, as a bit set.
inline constexpr int fdDialTrvale = 1;      // permanent
inline constexpr int fdDialSPeriodou = 2;   // periodic
inline constexpr int fdDialOnDemand = 4;    // a proxy client asked
inline constexpr int fdDialMail = 8;        // waiting mail
inline constexpr int fdMMFKlientDial = 16;  // a client program asked
inline constexpr int fdManualDial = 32;     // the user
inline constexpr int fdDialMailPOP3 = 64;   // due POP3 collections

// Ticks per step, and the steps a dial may take before it is given up.
inline constexpr int kTicksPerStep = 5;
inline constexpr int kMaxDialWaitSteps = 60;
// Steps between the keep-alive lines while open connections hold the line.
inline constexpr int kKeepAliveLogSteps = 60;

// The reasons at the tick time; also sets NoDialOnDemand.
int GetDialReasons();
void DialUpStep();
// Wakes the gateway when it shares the dial-up modem, so it can use the line that became free.
void SpeedUpGate();
// Reads the client programs' slots of the shared memory; logs their messages and notes their requests.
void PollClientPrograms(bool offlineRequestLine);

}  // namespace engine
