#pragma once
// The engine routines that the service build carries in a form of its own, because it has no main
// window, no log view and no dialogs: the gateway's text callbacks write their lines straight to the
// log on the gateway's thread, the gateway is started with an argument list built from the process's
// own switches, and a configuration named on the command line is looked up without offering to create
// it.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace service {

inline constexpr int kConfigNotFound = -2;
inline constexpr std::size_t kMaxGateArgs = 32;

// Trims the name (the caller's variable gets the trimmed name) and looks for the [gvyxpc<N>] section of
// msvyx.ini in the office directory whose KonfigName equals it, case and all. Returns N (1 when the
// section name carries no number from 1 to 999), or -2 when no section carries the name. Never creates
// a section.
int FindConfigByNameSvc(std::string& name, std::string_view officeDir);

// Splits a zero-terminated gateway text into lines in place: a line ends at CR, LF, or CR LF / LF CR;
// each line end becomes a string end; a line end at the very end starts no further line; an empty text
// is one empty line. Returns the start of each line.
std::vector<const char*> SplitGateLines(char* text);

// The gateway's argument list: the program path, "/emi:" + office directory, "/cg:" + group when the
// group is not 1, then every switch of the process's command line except the slash forms of the group,
// name and office switches; at most 32 entries.
std::vector<std::string> BuildGateArgs(std::string_view programPath, std::string_view officeDir, int group,
                                       const std::vector<std::string>& processArgs);

// Where the gateway's lines go: the engine's event line writer (time stamp, log file) and its
// file-only writer. Filled by the engine's service build; until then the lines are dropped.
struct GateLogWriters {
    void (*logEvent)(const char* text) = nullptr;
    void (*logToFileOnly)(const char* text) = nullptr;
};
void SetGateLogWriters(const GateLogWriters& writers);

// The callbacks registered with the gateway core; each runs on the gateway's thread and modifies the
// given text in place.
void GateShowTextSvc(char* text);
void GateWriteTextSvc(char* text);
void GateErrorTextSvc(char* text);

}  // namespace service
