/*
 * Keeps a file-based table of services in the data directory's "services" folder: one
 * "<name>.service" file of key=value lines per service and a "<name>.pid" file while it runs.
 * Create and Query write and read the config, the running service itself writes and removes the
 * pid file through SetRunning and ClearRunning, and Stop signals the pid that RunningPid finds
 * alive.
 */
#include "adminserver/service_table.h"

#include <fcntl.h>
#include <cerrno>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "common/atomic_file.h"
#include "common/data_root.h"

namespace admserver {
namespace fs = std::filesystem;
namespace {

fs::path ConfigPath(const std::string& name) { return common::DataDir("services") / (name + ".service"); }
fs::path PidPath(const std::string& name) { return common::DataDir("services") / (name + ".pid"); }

std::map<std::string, std::string> ReadPairs(const fs::path& p) {
    std::map<std::string, std::string> out;
    std::ifstream in(p);
    for (std::string line; std::getline(in, line);) {
        size_t eq = line.find('=');
        // Split at the first "=", so a value may itself contain "="; a repeated key keeps its last
        // value.
        if (eq != std::string::npos) out[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return out;
}

// Values are single lines: line breaks in them are dropped.
std::string OneLine(std::string s) {
    // Without this, a value with a line break would start a line that ReadPairs reads as another
    // key.
    std::erase(s, '\n');
    std::erase(s, '\r');
    return s;
}

}  // namespace

int ServiceTable::Create(const ServiceConfig& c) {
    // An existing config file gives kServiceExists and is not overwritten.
    if (fs::exists(ConfigPath(c.name))) return kServiceExists;
    std::ostringstream out;
    out << "Name=" << OneLine(c.name) << "\nDisplayName=" << OneLine(c.displayName)
        << "\nBinaryPath=" << OneLine(c.binaryPath) << "\nAccount=" << OneLine(c.account)
        << "\nPassword=" << OneLine(c.password) << "\nServiceType=" << c.serviceType
        << "\nStartType=" << c.startType << "\nErrorControl=" << c.errorControl
        << "\nInteractive=" << (c.interactive ? 1 : 0) << "\n";
    // After this write the file, which holds the password, gets mode 0600: readable and writable
    // by its owner only.
    if (common::WriteFileAtomic(ConfigPath(c.name), out.str())) return kServiceWriteError;
    ::chmod(ConfigPath(c.name).c_str(), 0600);
    return 0;
}

int ServiceTable::Delete(const std::string& name) {
    std::error_code ec;
    // A missing config file gives kServiceDoesNotExist; the pid file is removed along with it.
    if (!fs::remove(ConfigPath(name), ec)) return kServiceDoesNotExist;
    fs::remove(PidPath(name), ec);
    return 0;
}

std::optional<ServiceConfig> ServiceTable::Query(const std::string& name) const {
    if (!fs::exists(ConfigPath(name))) return std::nullopt;
    auto v = ReadPairs(ConfigPath(name));
    ServiceConfig c;
    // Keys absent from the file read as empty text, and absent numbers as 0 through atoi.
    c.name = v["Name"];
    c.displayName = v["DisplayName"];
    c.binaryPath = v["BinaryPath"];
    c.account = v["Account"];
    c.password = v["Password"];
    c.serviceType = std::atoi(v["ServiceType"].c_str());
    c.startType = std::atoi(v["StartType"].c_str());
    c.errorControl = std::atoi(v["ErrorControl"].c_str());
    c.interactive = v["Interactive"] == "1";
    return c;
}

void ServiceTable::SetRunning(const std::string& name, pid_t pid) {
    common::WriteFileAtomic(PidPath(name), std::to_string(pid) + "\n");
}

void ServiceTable::ClearRunning(const std::string& name) {
    std::error_code ec;
    fs::remove(PidPath(name), ec);
}

std::optional<pid_t> ServiceTable::RunningPid(const std::string& name) const {
    std::ifstream in(PidPath(name));
    long pid = 0;
    // A missing file, non-numeric text, zero or a negative number all mean not running.
    if (!(in >> pid) || pid <= 0) return std::nullopt;
    // A process that is gone no longer serves.
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return std::nullopt;
    // kill fails with EPERM for a live process this one may not signal, and that still counts as
    // running.
    return static_cast<pid_t>(pid);
}

int ServiceTable::Stop(const std::string& name) {
    if (!fs::exists(ConfigPath(name))) return kServiceDoesNotExist;
    auto pid = RunningPid(name);
    // With no live pid the result is kServiceNotActive; otherwise SIGTERM is sent without waiting,
    // and the pid file stays until the service clears it.
    if (!pid) return kServiceNotActive;
    ::kill(*pid, SIGTERM);
    return 0;
}

}  // namespace admserver
