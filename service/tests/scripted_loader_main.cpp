// A loader program for tests: the loader library driving a scripted engine. The engine answers the
// start code given in SCRIPT_START_CODE and appends every call it receives to the file SCRIPT_RECORD
// ("init <arguments>", "tick", "msg <number>" for notifications, "done"), so a test can run the loader as a real process,
// signal it and read what the engine saw.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "service/loader.h"
#include "service/signal_watch.h"

namespace {

void Record(const std::string& line) {
    const char* path = std::getenv("SCRIPT_RECORD");
    if (!path) return;
    if (std::FILE* f = std::fopen(path, "a")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}

std::int32_t Init(win::HWND, service::HINSTANCE, std::int32_t argc, char** argv) {
    std::string line = "init";
    for (int i = 1; i < argc; ++i) line += std::string(" ") + argv[i];
    Record(line);
    const char* code = std::getenv("SCRIPT_START_CODE");
    return code ? std::atoi(code) : 0;
}

std::int32_t OnTimer() {
    Record("tick");
    return 0;
}

win::BOOL Process(win::UINT message, win::WPARAM, win::LPARAM) {
    // The window's own creation and destruction messages reach the engine too; only its
    // notifications are of interest here.
    if (message < 0x400) return win::FALSE;
    Record("msg " + std::to_string(message));
    return win::FALSE;
}

void Done() { Record("done"); }

}  // namespace

int main(int argc, char** argv) {
    service::BlockStopSignals();
    std::vector<std::string> args(argv, argv + argc);
    std::error_code ec;
    auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) args[0] = self.string();
    std::vector<char*> argvCopy;
    for (auto& a : args) argvCopy.push_back(a.data());
    argvCopy.push_back(nullptr);

    service::ServiceControlManager scm(service::ServiceControlManager::FromEnvironment("mxhubldr"));
    service::LoaderOptions options;
    options.entries = {&Init, &OnTimer, &Process, &Done};
    options.scm = &scm;
    options.watchSignals = true;
    service::Loader loader(std::move(options));
    return loader.WinMain(static_cast<int>(args.size()), argvCopy.data());
}
