#pragma once
// Libraries that the store loads by their Windows file name at the moment it needs them (the NDS
// library for NDS passwords, NETAPI32 for Windows NT passwords) and unloads right after. A library
// of the system that lives in this process, or a stand-in that a test installs, is registered here
// under its file name with its exports; any other name is looked for as a shared object
// ("NDSAPI.DLL" as libndsapi.so) on the loader's search path. A name found nowhere is absent.
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace store {

class LoadedLibrary {
public:
    virtual ~LoadedLibrary() = default;
    // The export's address, or nil when the library has no such export.
    virtual void* Symbol(std::string_view name) const = 0;
};

// nullptr when the library cannot be loaded. Dropping the result unloads it.
std::unique_ptr<LoadedLibrary> LoadLibraryByName(std::string_view fileName);

// Names compare without regard to case; registering a name again replaces its exports.
void RegisterInProcessLibrary(std::string_view fileName, std::map<std::string, void*> exports);
void UnregisterInProcessLibrary(std::string_view fileName);

}  // namespace store
