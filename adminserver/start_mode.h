#pragma once
// The command line of the administration server: its start mode and the values of its switches.
// A switch counts behind "-" or "/", in any letter case, anywhere on the line.
#include <string>
#include <vector>

namespace admserver {

enum class StartMode { kStandalone, kAutomation, kRegister, kUnregister };

class CommandLine {
public:
    // args without the program name.
    explicit CommandLine(std::vector<std::string> args) : args_(std::move(args)) {}

    bool Has(const std::string& name) const;
    // AUTOMATION/EMBEDDING, REGSERVER, UNREGSERVER, INSTALL, UNINSTALL, in this order of precedence.
    StartMode Mode() const;
    // The value of "ACCOUNT" or "PASSWORD": the rest of the first argument whose characters 2 to
    // 1+length(name), upper-cased, equal the name, after one separator character; empty when none.
    std::string Value(const std::string& name) const;
    // The service account: a name without "\" gets ".\" in front (a local account).
    std::string ServiceAccount() const;

private:
    std::vector<std::string> args_;
};

}  // namespace admserver
