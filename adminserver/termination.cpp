/*
 * Decides whether the server may end while objects are still live: it first tries to close the
 * console window, then falls back to a Yes/No question. The headless hooks send that question to
 * the terminal.
 */
#include "adminserver/termination.h"

#include <unistd.h>

#include <iostream>

namespace admserver {

bool AutomationTerminateProc(bool haveServer, long liveObjects, bool interactive, const TerminationHooks& hooks) {
    if (!haveServer || liveObjects <= 0 || !interactive) return true;
    bool consoleThere = hooks.windowExists && hooks.windowExists(kConsoleCaption);
    // Without a closeWindow hook, the console counts as not closed and the user is asked.
    if (consoleThere && hooks.closeWindow && hooks.closeWindow(kConsoleCaption)) return true;
    if (!hooks.askYesNo) return false;
    return hooks.askYesNo(kWarningCaption, consoleThere ? kConsoleDidNotClose : kRemoteAdministration);
}

TerminationHooks HeadlessTerminationHooks() {
    TerminationHooks h;
    h.windowExists = [](const std::string&) { return false; };
    h.closeWindow = [](const std::string&) { return false; };
    h.askYesNo = [](const std::string& caption, const std::string& text) {
        std::cerr << caption << ": " << text << std::endl;
        if (!::isatty(STDIN_FILENO)) return true;
        std::cerr << "[a/N] " << std::flush;
        std::string answer;
        std::getline(std::cin, answer);
        // Only an answer starting with a, A, y or Y means Yes; an empty line means No.
        return !answer.empty() && (answer[0] == 'a' || answer[0] == 'A' || answer[0] == 'y' || answer[0] == 'Y');
    };
    return h;
}

}  // namespace admserver
