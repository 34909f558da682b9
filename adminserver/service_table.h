#pragma once
// The installed-services table of this machine, as far as the administration server needs it: one
// file per service under DataRoot()/services (mode 0600: it holds the account's password), with its
// configuration and, while it runs, the process that serves it. Stopping a running service sends
// that process SIGTERM, its stop request.
#include <sys/types.h>

#include <optional>
#include <string>

namespace admserver {

struct ServiceConfig {
    std::string name;
    std::string displayName;
    std::string binaryPath;
    std::string account;
    std::string password;
    int serviceType = 0x10;  // own process
    int startType = 3;       // demand start
    int errorControl = 1;    // normal
    bool interactive = false;
};

// Win32 codes of the service control manager.
inline constexpr int kServiceExists = 1073;
inline constexpr int kServiceDoesNotExist = 1060;
inline constexpr int kServiceNotActive = 1062;
inline constexpr int kServiceWriteError = 1117;

class ServiceTable {
public:
    // 0 or kServiceExists / kServiceWriteError.
    int Create(const ServiceConfig& config);
    // 0 or kServiceDoesNotExist.
    int Delete(const std::string& name);
    std::optional<ServiceConfig> Query(const std::string& name) const;
    // Sends the stop request to the running service: 0, kServiceDoesNotExist or kServiceNotActive.
    int Stop(const std::string& name);
    // The serving process records itself while it runs.
    void SetRunning(const std::string& name, pid_t pid);
    void ClearRunning(const std::string& name);
    std::optional<pid_t> RunningPid(const std::string& name) const;
};

}  // namespace admserver
