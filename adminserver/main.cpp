// admserver: the administration automation server.
#include <unistd.h>

#include <climits>
#include <iostream>

#include "adminserver/server_main.h"

int main(int argc, char** argv) {
    admserver::InstallStopSignals();
    // The registry and the service table live in main's scope, so the raw pointers in env stay
    // valid through RunServer.
    auto registry = admserver::SystemClassesRoot();
    admserver::ServiceTable services;
    admserver::ServerEnvironment env;
    env.registry = registry.get();
    env.services = &services;
    char self[PATH_MAX] = {};
    // readlink does not end the text with a NUL, so only n bytes are used; on -1 or 0 the path
    // falls back to argv[0].
    ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    env.program = n > 0 ? std::filesystem::path(std::string(self, static_cast<size_t>(n))) : std::filesystem::path(argv[0]);
    env.termination = admserver::HeadlessTerminationHooks();
    // Without windows, the messages of the server go to its standard streams.
    env.message = [](admserver::MessageKind kind, const std::string& caption, const std::string& text) {
        (kind == admserver::MessageKind::kError ? std::cerr : std::cout) << caption << ": " << text << std::endl;
    };
    // The program's own name is left out of the arguments.
    return admserver::RunServer(std::vector<std::string>(argv + 1, argv + argc), env);
}
