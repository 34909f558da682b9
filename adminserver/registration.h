#pragma once
// The registry entries of the server: its classes (CLSID keys, ProgIDs), the type library and its
// interfaces, and the AppID that every class shares, with the helpers the start decision needs.
#include <filesystem>
#include <string>

#include "adminserver/classes_root.h"

namespace admserver {

inline constexpr char kDefaultAppId[] = "{01234D42-7BEE-11D3-9B07-00A024385030}";  // CLSID of NTUsers
inline constexpr char kAppIdDescription[] = "MailVyx Administrator DCOM server";
inline constexpr char kAppIdLookupKey[] = "AppID\\admserver.EXE";
inline constexpr char kServiceName[] = "admserverS";
inline constexpr char kServiceDisplayName[] = "MailVyx Administrator DCOM server";
inline constexpr char kProxyStubDual[] = "{00020424-0000-0000-C000-000000000046}";
inline constexpr char kProxyStubDispatch[] = "{00020420-0000-0000-C000-000000000046}";

// The AppID: value "AppID" of "AppID\admserver.EXE", else the default.
std::string GetServerAppID(ClassesRoot& reg);
// The AppID key exists and has a value "LocalService".
bool IsRegisteredAsService(ClassesRoot& reg);
// Removes "AppID\admserver.EXE" and "AppID\{default}".
void DeleteAppIDKeys(ClassesRoot& reg);
// When both AppID keys exist, removes "AppID\admserver.EXE".
void CleanAppIDKeys(ClassesRoot& reg);

// Registers the type library from the program file (help directory: its folder) and every class
// with LocalServer32 = program, AppID, ProgID "admserver.<class>", Version "4.0" and TypeLib.
// False when a write failed (the registration error).
bool RegisterServer(ClassesRoot& reg, const std::filesystem::path& program);
// Removes what RegisterServer wrote, key by key.
void UnregisterServer(ClassesRoot& reg);

// After the service is installed: the AppID runs as the local service, with the service's name.
bool RegisterLocalService(ClassesRoot& reg);
// After the service is removed: the "LocalService" values go.
void UnregisterLocalService(ClassesRoot& reg);

// The program a class's local server runs (LocalServer32 of the class), if registered.
std::optional<std::filesystem::path> RegisteredServerProgram(ClassesRoot& reg, const std::string& clsid);

}  // namespace admserver
