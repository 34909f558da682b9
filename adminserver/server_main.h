#pragma once
// The start of the administration server: the decision between service mode and local server, the
// registration runs, the service installation, and serving the classes until the process ends
// (in automation mode when the last object is released; otherwise on a stop request that the
// termination check allows).
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "adminserver/classes_root.h"
#include "adminserver/service_table.h"
#include "adminserver/termination.h"

namespace admserver {

enum class MessageKind { kInformation, kError };

inline constexpr char kRegistrationErrorCaption[] = "Chyba při registraci admserver.EXE";
inline constexpr char kRegistrationErrorText[] =
    "Došlo k chybě při registraci serveru admserver.EXE. Pravděpodobně nemáte oprávnění k zápisu do "
    "registrační databáze. Odstraňte příčinu a proveďte registraci znovu.";
inline constexpr char kInstallFailed[] = "Zhavarovala instalace služby \"%s\" s chybou: \"%s\"";
inline constexpr char kUninstallFailed[] = "Zhavarovalo odinstalování služby \"%s\" s chybou: \"%s\"";
inline constexpr char kInstalled[] = "Služba byla korektně nainstalována.";
inline constexpr char kUninstalled[] = "Služba byla korektně odinstalována.";
// The socket of the local server: DataRoot()/run/com/admserver.sock.
inline constexpr char kLocalServerName[] = "admserver";

struct ServerEnvironment {
    ClassesRoot* registry = nullptr;
    ServiceTable* services = nullptr;
    std::filesystem::path program;  // the server's own file
    TerminationHooks termination;
    std::function<void(MessageKind, const std::string& caption, const std::string& text)> message;
};

// Runs the server with its arguments (without the program name); returns the exit code.
int RunServer(const std::vector<std::string>& args, ServerEnvironment& env);

// For a program's main: stop requests (SIGTERM, SIGINT) are taken by a thread of their own; call
// before any other thread starts.
void InstallStopSignals();

// The optional TCP address of the server: line "listen = host:port" of DataRoot()/com/admserver.conf.
// The port the server bound is written to DataRoot()/run/com/admserver.port.
std::filesystem::path TcpConfigPath();
std::filesystem::path TcpPortPath();

// Lets this process activate the server's classes as a local server: the program is the class's
// registered LocalServer32.
void UseRegisteredLocalServers(std::shared_ptr<ClassesRoot> registry);

}  // namespace admserver
