#pragma once
// The engine is built into two hosts: the window program and the service library, which has no main
// window, no log view and no dialogs. The service library replaces a few engine routines with forms of
// its own; it installs them here once, before the engine starts, and every engine routine that would
// call the window program's form calls the installed one instead. Dialogs and message boxes are
// replaced through EngineUi (engine_ui.h).
#include <cstdint>
#include <string>

namespace engine {

struct BuildVariant {
    // Put between the version and START/STOP in the start and stop separators ("NT Service").
    std::string serverLineMark;
    // The callback message of the tray icon (the window program's 1130).
    std::uint32_t trayMessage = 1130;
    // Called by the tick's tray step while the icon is missing; true when it put the icon back.
    bool (*reAddTrayIcon)() = nullptr;
    // The gateway start; also taken by the gateway restart and when a gateway list is saved.
    int (*startGate)() = nullptr;
    // Where the gateway stop's and restart's "INTR: " lines go (the display callback).
    void (*gateShowText)(const char* text) = nullptr;
    // The log writer under every log-line writer of the engine.
    void (*writeLog)(const char* text, bool toFile, bool toView) = nullptr;
};

// Installs the variant (an empty one returns to the window program's routines). Not thread-safe: set
// it before the engine starts.
void SetBuildVariant(BuildVariant variant);
const BuildVariant& Variant();

}  // namespace engine
