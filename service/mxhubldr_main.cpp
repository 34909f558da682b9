// mxhubldr: runs the messaging-server engine of mxhubsvc as a service, or in the foreground with -W9X.
#include <dlfcn.h>

#include <filesystem>
#include <string>
#include <vector>

#include "service/engine_entries.h"
#include "service/loader.h"
#include "service/signal_watch.h"

int main(int argc, char** argv) {
    // Before any thread exists, so that only the watcher ever sees a stop signal.
    service::BlockStopSignals();

    std::vector<std::string> args(argv, argv + argc);
    std::error_code ec;
    auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        if (args.empty()) args.emplace_back();
        args[0] = self.string();
    }
    std::vector<char*> argvCopy;
    for (auto& a : args) argvCopy.push_back(a.data());
    argvCopy.push_back(nullptr);

    service::ServiceControlManager scm(
        service::ServiceControlManager::FromEnvironment(ec ? std::string("mxhubldr") : self.stem().string()));
    service::LoaderOptions options;
    options.entries = service::LibraryEntryPoints();
    options.scm = &scm;
    options.instance = dlopen(nullptr, RTLD_LAZY);
    options.watchSignals = true;
    options.useSyslog = true;
    service::Loader loader(std::move(options));
    return loader.WinMain(static_cast<int>(args.size()), argvCopy.data());
}
