#pragma once
// The engine's one-second tick: it takes the tick time once, writes the day-change block, sends the
// periodic ETRN request, drives the dial-up state machine, runs the mail queues and the POP3
// collections on their intervals, hands the dial-up state to the proxies and client programs and
// refreshes the tray icon. The host calls it once a second from the main thread (not in configuration-
// only mode); a call that arrives while one is running (a nested message loop) returns at once.
#include <cstddef>
#include <string>

namespace engine {

inline constexpr int kPOP3CheckSeconds = 30;
inline constexpr std::size_t kTrayTipMax = 63;
inline constexpr std::size_t kTrayTipCut = 60;

void EngineOnTimer();

// The tray tip: the short status text, cut to 60 characters and "..." when longer than 63.
std::string TrayTipText();

}  // namespace engine
