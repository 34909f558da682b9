#pragma once
// "/EXIT": a second start of the program asks the running server to end. The running server's main
// window is found by its class and title; since windows are not visible across processes here, the
// window that wants to be found listens on a run-time socket under the data root named after its class
// and title, and a request on it reaches the window as the message 1132 (wParam 0, lParam 0).
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "compat/win/types.h"

namespace engine {

inline constexpr std::string_view kMainWindowClass = "TForm1";
inline constexpr std::string_view kMainWindowTitle = "MailVyx Messaging Server";
inline constexpr std::string_view kLegacyWindowTitle = "VyxPro Messaging Server";

// DataRoot()/run/<class>-<title>.sock (a short hashed name when the path would not fit a socket address).
std::filesystem::path ExitSocketPath(std::string_view windowClass, std::string_view title);

// Makes `window` findable by class and title: while the object lives, a request on the socket posts
// 1132 to the window. Start fails when another running program already listens under that name.
class ExitListener {
public:
    ExitListener();
    ~ExitListener();
    ExitListener(const ExitListener&) = delete;
    ExitListener& operator=(const ExitListener&) = delete;

    bool Start(win::HWND window, std::string_view windowClass = kMainWindowClass,
               std::string_view title = kMainWindowTitle);
    void Stop();
    bool Running() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// What the main window logs when the request arrives, before it closes without asking.
inline constexpr std::string_view kExitRequestedLine = "Požadováno ukončení programu.";
void LogExitRequested();

// Looks for a window of the class with the title and sends it the request; true when one answered.
bool SendExitRequestTo(std::string_view windowClass, std::string_view title);
// The main window under its title, else under the previous product's title.
bool SendExitRequest();

// The program entry's first step: when an argument is "/EXIT" (any letter case, only with the slash),
// asks the running server to end and returns the exit code 0; nullopt when the program is to start.
std::optional<int> HandleExitSwitch(const std::vector<std::string>& args);

}  // namespace engine
