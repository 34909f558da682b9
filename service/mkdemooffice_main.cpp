// mkdemooffice: makes a small post office to try the messaging server on, through the system's own
// writers: the store's configuration save for MVYX.EMI, the engine's settings writer for the
// configuration block file, and the proxies' INI file. The services are put on ports that need no
// privileges, and the proxies that would need one (DNS, LDAP) are left off.
//
//   mkdemooffice <office directory> [--smtp PORT] [--pop3 PORT] [--www PORT]
//
// The directory may be given as the server sees it ("C:\MAILVYX\DEMO", a folder of the data root).
// An office that already has its configuration is left as it is. Prints where the office is and the
// ports its configuration gives the SMTP and POP3 servers and the web administration.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "compat/win/ini.h"
#include "compat/win/paths.h"
#include "engine/blockfile.h"
#include "engine/engine_log.h"
#include "engine/engine_state.h"
#include "engine/proxy_ini.h"
#include "engine/server_settings.h"
#include "engine/settings_blocks.h"
#include "store/testsupport/office_fixture.h"

namespace {

namespace fs = std::filesystem;

struct DemoPorts {
    int smtp = 2525;
    int pop3 = 1110;
    int www = 8080;
};

bool ParsePort(const char* text, int& port) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (!end || *end != '\0' || value < 1 || value > 65535) return false;
    port = static_cast<int>(value);
    return true;
}

int Usage() {
    std::fputs("usage: mkdemooffice <office directory> [--smtp PORT] [--pop3 PORT] [--www PORT]\n", stderr);
    return 2;
}

bool WriteIni(const std::string& file, const char* section, const char* key, const std::string& value) {
    return win::WritePrivateProfileString(section, key, value, file);
}

int WriteServerConfiguration(const fs::path& office, const DemoPorts& ports) {
    engine::SetConfigFileName(office, 1);
    engine::TServerSettings s = engine::DefaultSettings(1);
    s.SMTPPort = ports.smtp;
    s.POP3Port = ports.pop3;
    // The DNS proxy would take port 53 and the streaming proxy a fixed one: the demo needs neither.
    s.NSOn = 0;
    s.RealAudioProxyOn = 0;
    s.LayoutConverted = engine::kOn;
    if (engine::WriteMainSettings(s) != 0) return 1;
    const std::string ini = engine::ProxyIniFileName(office, office, 1).string();
    // The web server carries the remote administration; LDAP (389) stays off.
    if (!WriteIni(ini, "wwwserver0", "Port", std::to_string(ports.www)) || !WriteIni(ini, "ldap", "port", "0"))
        return 1;
    return 0;
}

// The ports as the server will read them from the office's configuration.
DemoPorts ConfiguredPorts(const fs::path& office) {
    engine::ResetEngineState(1);
    engine::SetConfigFileName(office, 1);
    engine::ReadMainSettings();
    DemoPorts ports;
    ports.smtp = engine::Engine().Settings.SMTPPort;
    ports.pop3 = engine::Engine().Settings.POP3Port;
    ports.www = win::GetPrivateProfileInt("wwwserver0", "Port", 80, engine::ProxyIniFileName(office, office, 1).string());
    return ports;
}

int Report(const fs::path& office, bool made) {
    const DemoPorts ports = ConfiguredPorts(office);
    std::printf("Post office: %s (%s)\n", office.c_str(), made ? "made now" : "already there, left as it is");
    std::printf("SMTP server: port %d\nPOP3 server: port %d\nWeb administration: http://localhost:%d/admin\n",
                ports.smtp, ports.pop3, ports.www);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    // The engine's writers would log their failures beside this tool; it reports them itself.
    engine::CloseLog();
    const fs::path native = win::NativePath(argv[1]);
    if (native.empty()) return Usage();
    const fs::path office = fs::absolute(native);
    DemoPorts ports;
    for (int i = 2; i < argc; i += 2) {
        const std::string_view name = argv[i];
        if (i + 1 >= argc) return Usage();
        int* target = name == "--smtp" ? &ports.smtp : name == "--pop3" ? &ports.pop3 : name == "--www" ? &ports.www : nullptr;
        if (!target || !ParsePort(argv[i + 1], *target)) return Usage();
    }
    std::error_code ec;
    fs::create_directories(office, ec);
    if (win::FileExists((office / "mvyx.emi").string())) return Report(office, false);
    storetest::OfficeOptions options;
    options.name = "DEMO";
    options.fullName = "Ukázková pošta";
    if (int rc = storetest::OfficeFixture::Create(office, options); rc != 0) {
        std::fprintf(stderr, "mkdemooffice: the office configuration could not be saved (%d)\n", rc);
        return 1;
    }
    if (WriteServerConfiguration(office, ports) != 0) {
        std::fprintf(stderr, "mkdemooffice: the server configuration could not be written\n");
        return 1;
    }
    return Report(office, true);
}
