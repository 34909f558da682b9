#pragma once
// The open connections as lines of Czech text: mail sessions, gateway connections and the proxies'
// user counts. Logged every day, while a dial-up line stays up only for open connections, and shown by
// the console and the web administration.
#include <string>
#include <vector>

namespace engine {

// oneLine: each connection on one line; otherwise its counts go on a second line of their own.
std::vector<std::string> ListConnections(bool oneLine);
// An empty line, "Navázaná spojení:", an empty line, then the two-line list, to file and view.
void LogConnections();

}  // namespace engine
