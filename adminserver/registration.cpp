/*
 * Writes and removes the server's registry entries through a ClassesRoot, each path built by the
 * small key helpers below. RegisterServer and UnregisterServer handle the type library, its
 * interfaces and the classes, each inside one ClassesRootUpdate. RegisterLocalService and
 * UnregisterLocalService add and drop the "LocalService" value on the AppID key. Every function
 * that needs the AppID resolves it through GetServerAppID, so the lookup key "AppID\admserver.EXE"
 * decides which AppID is used until CleanAppIDKeys or DeleteAppIDKeys removes it.
 */
#include "adminserver/registration.h"

#include <cstdio>

#include "adminserver/typelib/admserver_types.h"

namespace admserver {
namespace {

std::string ClassKey(const CoclassInfo& c) { return "CLSID\\" + c.clsid->ToString(); }
std::string ProgId(const CoclassInfo& c) { return std::string(kLibraryName) + "." + c.name; }
// Major and minor as decimals joined by a dot, so 4 and 0 give "4.0".
std::string Version() {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%d.%d", kLibraryMajor, kLibraryMinor);
    return buf;
}
std::string TypeLibKey() { return "TypeLib\\" + kLibid.ToString(); }
std::string TypeLibVersionKey() { return TypeLibKey() + "\\" + Version(); }
// The locale id in lower-case hex with no prefix or padding: 9 gives "9", 26 gives "1a".
std::string LcidKey() {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%x", kLibraryLcid);
    return buf;
}

}  // namespace

std::string GetServerAppID(ClassesRoot& reg) {
    auto v = reg.GetString(kAppIdLookupKey, "AppID");
    // A missing value and an empty one both fall back to the default AppID.
    if (!v || v->empty()) return kDefaultAppId;
    // The value is read through a 256-byte buffer.
    if (v->size() > 255) v->resize(255);
    return *v;
}

// Only the presence of the value is tested, not its content.
bool IsRegisteredAsService(ClassesRoot& reg) {
    return reg.ValueExists("AppID\\" + GetServerAppID(reg), "LocalService");
}

void DeleteAppIDKeys(ClassesRoot& reg) {
    reg.DeleteKey(kAppIdLookupKey);
    reg.DeleteKey(std::string("AppID\\") + kDefaultAppId);
}

// Removes the lookup key only when the default AppID key exists as well, after which
// GetServerAppID returns the default.
void CleanAppIDKeys(ClassesRoot& reg) {
    if (reg.KeyExists(std::string("AppID\\") + kDefaultAppId) && reg.KeyExists(kAppIdLookupKey))
        reg.DeleteKey(kAppIdLookupKey);
}

bool RegisterServer(ClassesRoot& reg, const std::filesystem::path& program) {
    // The update object lives for the whole function, so every write below falls within one update
    // of the registry.
    ClassesRootUpdate update(reg);
    bool ok = true;
    auto set = [&](const std::string& key, const std::string& name, const std::string& value) {
        // The write comes before the && so it still runs after an earlier failure; ok only records
        // that some write failed.
        ok = reg.SetString(key, name, value) && ok;
    };
    // The type library and the interfaces it describes.
    set(TypeLibVersionKey(), "", kLibraryHelp);
    set(TypeLibVersionKey() + "\\" + LcidKey() + "\\win32", "", program.string());
    set(TypeLibVersionKey() + "\\FLAGS", "", "0");
    set(TypeLibVersionKey() + "\\HELPDIR", "", program.parent_path().string());
    auto setInterface = [&](const std::string& iid, const std::string& name, const char* proxyStub) {
        std::string key = "Interface\\" + iid;
        set(key, "", name);
        set(key + "\\ProxyStubClsid", "", proxyStub);
        set(key + "\\ProxyStubClsid32", "", proxyStub);
        set(key + "\\TypeLib", "", kLibid.ToString());
        set(key + "\\TypeLib", "Version", Version());
    };
    // Interfaces from Interfaces() get the dual proxy/stub class; the two event interfaces below
    // get the dispatch one.
    for (const InterfaceInfo& i : Interfaces()) setInterface(i.iid->ToString(), i.name, kProxyStubDual);
    setInterface(kIidIMailVyxAdminEvents.ToString(), "IMailVyxAdminEvents", kProxyStubDispatch);
    setInterface(kIidIMailVyxEvents.ToString(), "IMailVyxEvents", kProxyStubDispatch);

    // Read once, so every class is written with the same AppID.
    const std::string appId = GetServerAppID(reg);
    for (const CoclassInfo& c : Coclasses()) {
        const std::string k = ClassKey(c);
        set(k, "", c.description);
        set(k + "\\LocalServer32", "", program.string());
        set(k, "AppID", appId);
        set(ProgId(c), "", c.description);
        set(ProgId(c) + "\\Clsid", "", c.clsid->ToString());
        set(k + "\\ProgID", "", ProgId(c));
        set(k + "\\Version", "", Version());
        set(k + "\\TypeLib", "", kLibid.ToString());
    }
    return ok;
}

void UnregisterServer(ClassesRoot& reg) {
    ClassesRootUpdate update(reg);
    reg.DeleteKey(TypeLibVersionKey());
    // The library's key goes when no other version is left under it.
    if (reg.KeyExists(TypeLibKey()) && !reg.HasSubKeys(TypeLibKey())) reg.DeleteKey(TypeLibKey());
    for (const InterfaceInfo& i : Interfaces()) reg.DeleteKey("Interface\\" + i.iid->ToString());
    reg.DeleteKey("Interface\\" + kIidIMailVyxAdminEvents.ToString());
    reg.DeleteKey("Interface\\" + kIidIMailVyxEvents.ToString());
    // Within each class the subkeys go before the class key itself; the AppID keys are left to the
    // caller.
    for (const CoclassInfo& c : Coclasses()) {
        const std::string k = ClassKey(c);
        reg.DeleteKey(k + "\\TypeLib");
        reg.DeleteKey(k + "\\Version");
        reg.DeleteKey(k + "\\ProgID");
        reg.DeleteKey(ProgId(c) + "\\Clsid");
        reg.DeleteKey(ProgId(c));
        reg.DeleteKey(k + "\\LocalServer32");
        reg.DeleteKey(k);
    }
}

bool RegisterLocalService(ClassesRoot& reg) {
    const std::string appId = GetServerAppID(reg);
    bool ok = reg.SetString("AppID\\" + appId, "LocalService", kServiceName);
    // Also gives the class whose CLSID equals the AppID an AppID value that names itself.
    ok = reg.SetString("CLSID\\" + appId, "AppID", appId) && ok;
    ok = reg.SetString("AppID\\" + appId, "", kServiceDisplayName) && ok;
    return ok;
}

void UnregisterLocalService(ClassesRoot& reg) {
    // Both the resolved AppID and the default lose the value, so none stays behind when the lookup
    // key pointed to another AppID.
    reg.DeleteValue("AppID\\" + GetServerAppID(reg), "LocalService");
    reg.DeleteValue(std::string("AppID\\") + kDefaultAppId, "LocalService");
}

std::optional<std::filesystem::path> RegisteredServerProgram(ClassesRoot& reg, const std::string& clsid) {
    auto v = reg.GetString("CLSID\\" + clsid + "\\LocalServer32", "");
    // A missing or empty LocalServer32 means no program.
    if (!v || v->empty()) return std::nullopt;
    return std::filesystem::path(*v);
}

}  // namespace admserver
