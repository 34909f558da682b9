/*
 * Runs an LDAP endpoint that refuses every client: OnClient waits briefly for a request, sends the
 * notice of disconnection, closes and logs the refusal. SetLDAP and UpLDAP split the NUL-separated
 * credentials and store them. UpLDAP then reads the port and address from the INI file and
 * restarts the listener. mu guards the settings and startMu the listener, and UpLDAP releases mu
 * before taking startMu.
 */
#include "outside/dirsrv/dirsrv.h"

#include <arpa/inet.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "compat/win/ini.h"
#include "outside/dirsrv/listener.h"
#include "outside/mailxfer/office.h"

namespace dirsrv {
namespace {

// LDAPMessage { messageID 0, ExtendedResponse { unavailable (52), "", "",
// responseName 1.3.6.1.4.1.1466.20036 } }: the server's notice that it ends the session.
const std::string kNoticeOfDisconnection =
    std::string("\x30\x24\x02\x01\x00\x78\x1f\x0a\x01\x34\x04\x00\x04\x00\x8a\x16", 16) + "1.3.6.1.4.1.1466.20036";

struct Ldap {
    std::mutex mu;
    std::mutex startMu;
    TcpListener listener;
    WindowHandle window = 0;
    std::string dn, password;
    // portOverride and iniFile, set only through control, replace the INI port and the
    // mail-transfer library's INI name.
    std::optional<std::uint16_t> portOverride;
    std::string iniFile;
};

Ldap& L() {
    static Ldap l;
    return l;
}

// The DN runs to the first NUL and the password to the next: "cn=x\0pw\0\0" gives "cn=x" and "pw".
// Text without a NUL is all DN, with an empty password.
void SplitCredentials(std::string_view text, std::string& dn, std::string& password) {
    auto nul = text.find('\0');
    dn = std::string(text.substr(0, nul));
    password.clear();
    if (nul == std::string_view::npos) return;
    std::string_view rest = text.substr(nul + 1);
    password = std::string(rest.substr(0, rest.find('\0')));
}

void Log(WindowHandle window, std::string text) { PostText(window, kLogMessage, kLogKind, std::move(text)); }

void OnClient(int fd, const std::string& peer) {
    char request[1024];
    pollfd p{fd, POLLIN, 0};
    // A request that arrives within one second is read and discarded.
    if (::poll(&p, 1, 1000) > 0) [[maybe_unused]] auto n = ::read(fd, request, sizeof request);
    SendAll(fd, kNoticeOfDisconnection);
    ::close(fd);
    WindowHandle window;
    {
        std::lock_guard lock(L().mu);
        window = L().window;
    }
    Log(window, " Požadavek od " + peer + " odmítnut - adresářová služba není k dispozici.");
}

}  // namespace

int SetLDAP(WindowHandle window, std::string_view credentials) {
    std::string dn, password;
    SplitCredentials(credentials, dn, password);
    // Only the DN is recorded, which keeps the password out of the call list.
    Record("SetLDAP", window, dn);
    if (auto forced = TakeResult("SetLDAP")) return static_cast<int>(*forced);
    std::lock_guard lock(L().mu);
    L().window = window;
    L().dn = dn;
    L().password = password;
    return 0;
}

int UpLDAP(WindowHandle window, std::string_view credentials) {
    std::string dn, password;
    SplitCredentials(credentials, dn, password);
    Record("UpLDAP", window, dn);
    if (auto forced = TakeResult("UpLDAP")) return static_cast<int>(*forced);
    std::uint16_t port = kDefaultPort;
    std::uint32_t address = 0;
    {
        std::lock_guard lock(L().mu);
        L().window = window;
        L().dn = dn;
        L().password = password;
        // With no INI name, port 389 and address 0 (all interfaces) are used.
        std::string ini = L().iniFile.empty() ? mailxfer::GetININame() : L().iniFile;
        if (!ini.empty()) {
            int p = win::GetPrivateProfileInt("ldap", "port", kDefaultPort, ini);
            // A value outside 0 to 65535 falls back to 389; an ip of "*", or one inet_pton
            // rejects, leaves address 0.
            port = p >= 0 && p <= 65535 ? static_cast<std::uint16_t>(p) : kDefaultPort;
            std::string ip = win::GetPrivateProfileString("ldap", "ip", "*", ini);
            in_addr a{};
            if (ip != "*" && ::inet_pton(AF_INET, ip.c_str(), &a) == 1) std::memcpy(&address, &a, 4);
        }
        if (L().portOverride) port = *L().portOverride;
    }
    std::lock_guard startLock(L().startMu);
    // Any running listener is stopped first, so each call restarts it and a failed start leaves
    // none running.
    L().listener.Stop();
    // Port 0 from the INI means off; an override of 0 still starts the listener.
    if (port == 0 && !L().portOverride) {
        Log(window, " LDAP server vypnut.");
        return 0;
    }
    int err = L().listener.Start(address, port, OnClient);
    if (err != 0) {
        Log(window, " Chyba při startu LDAP serveru na portu " + std::to_string(port) + " - port je již obsazen?");
        // EADDRINUSE maps to 10048, EACCES to 10013, and any other errno e to 10000 + e.
        return err == EADDRINUSE ? 10048 : err == EACCES ? 10013 : 10000 + err;
    }
    // The port is read from the listener, which matters when an override of 0 is used.
    Log(window, " LDAP server zapojen na portu " + std::to_string(L().listener.Port()) + ".");
    return 0;
}

void DownLDAP() {
    Record("DownLDAP");
    std::lock_guard startLock(L().startMu);
    L().listener.Stop();
}

void ResetLibrary() {
    {
        std::lock_guard startLock(L().startMu);
        L().listener.Stop();
    }
    std::lock_guard lock(L().mu);
    L().window = 0;
    L().dn.clear();
    L().password.clear();
    L().portOverride.reset();
    L().iniFile.clear();
    ResetStandIn();
}

namespace control {

bool Running() {
    std::lock_guard lock(L().startMu);
    return L().listener.Running();
}

std::uint16_t BoundPort() {
    std::lock_guard lock(L().startMu);
    return L().listener.Port();
}

std::string AdminDN() {
    std::lock_guard lock(L().mu);
    return L().dn;
}

std::string AdminPassword() {
    std::lock_guard lock(L().mu);
    return L().password;
}

void SetPortOverride(std::optional<std::uint16_t> port) {
    std::lock_guard lock(L().mu);
    L().portOverride = port;
}

void SetIniFile(std::string path) {
    std::lock_guard lock(L().mu);
    L().iniFile = std::move(path);
}

}  // namespace control
}  // namespace dirsrv
