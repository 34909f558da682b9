#pragma once
// The engine's window-message protocol: the notifications of the outside libraries (1124 to 1129, 1131,
// 1133, 2024) and the tray icon (1130) handled in the main thread, and the engine's own posted log lines.
//
// Ownership: a message posted with wParam 777 carries in lParam a heap copy of a text that
// PostLogMessage made; the handler logs it and frees it. Every other text belongs to its sender and is
// only read while the handler runs. Texts are NUL-terminated UTF-8.
#include <cstdint>
#include <string_view>

#include "compat/win/types.h"

namespace engine {

inline constexpr std::uintptr_t kEngineTextKind = 777;

// True ("handled") for 1124 to 1129, 1131, 1133 and 2024; false for the tray message and all others.
bool EngineProcessMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam);

// Posts `message` with kind 777 and a heap copy of `text` to the main window. Without a main window, or
// when the post fails, the copy is freed at once and the line is logged directly.
void PostLogMessage(std::uint32_t message, std::string_view text);
// Heap copies posted and not yet freed (for checks that nothing leaks or is freed twice).
int PostedTextsAlive();

// Brings the window back from the tray.
void ShowMainWindow();
// The tray icon's pop-up menu (right button on the icon).
void ShowTrayMenu();

// The gateway's texts (0x1402, 0x1406, 0x1410), which the console hands on line by line.
void LogGateText(std::uint32_t message, std::string_view text);

}  // namespace engine
