#pragma once
// What the server does when it is asked to end while clients still hold its objects: it asks the
// administration console on this computer (its main window, caption "MailVyx Administrátor") to
// close, and when there is none or it does not close, it asks the user.
#include <functional>
#include <string>

namespace admserver {

inline constexpr char kConsoleCaption[] = "MailVyx Administrátor";
inline constexpr char kWarningCaption[] = "Varování";
inline constexpr char kConsoleDidNotClose[] =
    "Program MailVyx Administrátor nemůže být korektně ukončen.  Má se přesto DCOM server admserver.EXE "
    "ukončit ?";
inline constexpr char kRemoteAdministration[] =
    "Pomocí tohoto počítače někdo provádí vzdálenou administraci MailVyx poštovního úřadu. Má se přesto DCOM "
    "server admserver.EXE ukončit ?";

// The outside world of the check: the console window and the user.
struct TerminationHooks {
    // Whether a top-level window with this caption exists.
    std::function<bool(const std::string& caption)> windowExists;
    // Sends it WM_CLOSE and waits; true when it answered 0 (it closed).
    std::function<bool(const std::string& caption)> closeWindow;
    // A task-modal Yes/No question (warning icon, "No" the default); true for "Yes".
    std::function<bool(const std::string& caption, const std::string& text)> askYesNo;
};

// True when the server may end. No server object, no live object or a server that is not
// interactive end at once.
bool AutomationTerminateProc(bool haveServer, long liveObjects, bool interactive, const TerminationHooks& hooks);

// Hooks for a program without windows: no console window is found here, and the question goes to
// the terminal (answered "Yes" when there is none to ask, so that a stop request is obeyed).
TerminationHooks HeadlessTerminationHooks();

}  // namespace admserver
