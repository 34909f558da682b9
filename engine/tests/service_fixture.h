/*
 * Prepares tests of the engine's service settings. ServiceTest gives each test a clean engine and,
 * once SetUp has run, puts a RecordingProxies in front of the outside libraries, so the engine's
 * proxy-library calls pass through it. RecordingProxies forwards most calls to the wrapped
 * libraries and records the web library's calls, plus the DHCP and LDAP ones, in calls as text.
 * The web server's start and stop and both LDAP calls are only recorded. Helpers point the engine
 * at the test's office and program folders and read and write the proxy INI file in its code page.
 */
#pragma once
// A configuration for the settings store: office and program folders, the engine's configuration
// variables pointing at them, the proxy services' INI file, and a recorder of the web library's calls in
// front of the outside libraries' stand-ins.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/codepage.h"
#include "engine/engine_state.h"
#include "engine/proxy_ini.h"
#include "engine/proxy_libs.h"
#include "engine/service_ini.h"
#include "engine/service_settings.h"
#include "engine/service_settings_save.h"
#include "engine/web_sessions.h"
#include "outside/webgate/webgate.h"
#include "start_fixture.h"

namespace enginetest {

// The web library's calls as "Name(args)", passed on to the outside libraries like every other call,
// except the web server's own start (it would take the configured port, which parallel tests share).
class RecordingProxies final : public engine::ProxyLibraries {
  public:
    // Shares ownership of the wrapped libraries; every forwarded call goes to next_.
    explicit RecordingProxies(std::shared_ptr<engine::ProxyLibraries> next) : next_(std::move(next)) {}
    // Entries are appended in call order and the class never clears them. SOCKS, name-server and
    // streaming-proxy calls are forwarded without being recorded here.
    std::vector<std::string> calls;

    void SetSocksPort(std::uint16_t port, std::int32_t r) override { next_->SetSocksPort(port, r); }
    int StartSocksServer(std::span<const std::uint8_t> a, std::int32_t c, win::HWND w, std::uint32_t m,
                         std::uint32_t f) override {
        return next_->StartSocksServer(a, c, w, m, f);
    }
    void SocksBlackList(std::span<const std::uint8_t> l) override { next_->SocksBlackList(l); }
    int SetSocksFlags(std::uint32_t f) override { return next_->SetSocksFlags(f); }
    void StopSocksServer() override { next_->StopSocksServer(); }
    int StartNameServer(win::HWND w, std::uint32_t m, std::uint32_t f) override {
        return next_->StartNameServer(w, m, f);
    }
    void SetNameServerBlackList(std::span<const std::uint8_t> l) override {
        next_->SetNameServerBlackList(l);
    }
    int SetNameServerFlags(std::uint32_t f) override { return next_->SetNameServerFlags(f); }
    void SetNet2PhoneHosts(std::optional<std::string_view> l) override { next_->SetNet2PhoneHosts(l); }
    void ConfigWebRight(std::span<const std::uint8_t> e, std::int32_t c) override {
        // Only the count c is recorded, not the bytes of e.
        calls.push_back("ConfigWebRight(" + std::to_string(c) + ")");
        next_->ConfigWebRight(e, c);
    }
    bool ConfigWebSoft(std::span<const std::uint8_t> a, std::int32_t c, std::uint32_t m,
                       std::uint32_t f) override {
        calls.push_back("ConfigWebSoft(" + std::to_string(c) + ")");
        return next_->ConfigWebSoft(a, c, m, f);
    }
    void SetBlackList(std::span<const std::uint8_t> l) override {
        // Example: the bytes "a\0b\0" give "SetBlackList(a|b|)".
        calls.push_back("SetBlackList(" + Text(l) + ")");
        next_->SetBlackList(l);
    }
    void SetMappingList(std::span<const std::uint8_t> l) override {
        calls.push_back("SetMappingList(" + Text(l) + ")");
        next_->SetMappingList(l);
    }
    // Recorded and answered with 0 without reaching next_, so the engine treats the web server as
    // started.
    int StartWebSoft(win::HWND, std::string_view) override {
        calls.push_back("StartWebSoft");
        return 0;
    }
    int CheckWebSoft(std::uint32_t f) override {
        calls.push_back("CheckWebSoft");
        return next_->CheckWebSoft(f);
    }
    // Not forwarded either, matching StartWebSoft above.
    void StopWebSoft() override { calls.push_back("StopWebSoft"); }
    int StartDHCP(std::string_view address, std::span<const std::uint8_t> options,
                  std::span<const std::uint8_t> ranges, std::int32_t r) override {
        calls.push_back("StartDHCP(" + std::string(address) + "|" + Text(options) + "|" + Text(ranges) + ")");
        return next_->StartDHCP(address, options, ranges, r);
    }
    // The callback is dropped and never passed on.
    void SetAdminCallBack(engine::AdminCallback) override {}
    int RAProxyStart(std::int32_t a, std::uint16_t p, std::int32_t r, std::uint32_t f, win::HWND w,
                     std::uint32_t m) override {
        return next_->RAProxyStart(a, p, r, f, w, m);
    }
    int RAProxyParams(std::int32_t r, std::uint32_t f) override { return next_->RAProxyParams(r, f); }
    // The credentials go through Text, so their NULs show as "|". Neither LDAP call reaches next_,
    // and both report 0.
    int SetLDAP(win::HWND, std::string_view credentials) override {
        calls.push_back("SetLDAP(" + Text(credentials) + ")");
        return 0;
    }
    int UpLDAP(win::HWND, std::string_view) override {
        calls.push_back("UpLDAP");
        return 0;
    }
    void NastavIni(std::int32_t v) override { next_->NastavIni(v); }

    // NUL bytes shown as "|".
    static std::string Text(std::span<const std::uint8_t> bytes) {
        std::string out;
        // A literal '|' in the input looks the same as a NUL in the result.
        for (auto b : bytes) out += b == 0 ? '|' : static_cast<char>(b);
        return out;
    }
    static std::string Text(std::string_view text) {
        // Views the characters as bytes, so both overloads produce the same format.
        return Text(
            std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    }

  private:
    std::shared_ptr<engine::ProxyLibraries> next_;
};

// A TCP port nobody listens on at the moment.
inline std::uint16_t FreePort() {
    // Binding to port 0 on loopback lets the system choose a port. getsockname reads it back, and
    // the socket is closed before the port is returned in host byte order.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

class ServiceTest : public EngineTest {
  protected:
    // The base setup runs first. The save hook is cleared so a hook left by another test cannot
    // fail this test's writes. The recorder starts with an empty call list.
    void SetUp() override {
        EngineTest::SetUp();
        webgate::ResetLibrary();
        engine::ResetAdminSessions();
        engine::SetSaveWriteHook(nullptr);
        proxies_ = std::make_shared<RecordingProxies>(engine::OutsideProxyLibraries());
        engine::SetProxyLibraries(proxies_);
    }
    // The hook and sessions are cleared before the base teardown; the web library is reset after
    // it.
    void TearDown() override {
        engine::SetSaveWriteHook(nullptr);
        engine::ResetAdminSessions();
        EngineTest::TearDown();
        webgate::ResetLibrary();
    }

    // The engine's configuration variables for the office (without starting any service).
    void UseOffice(int group = 1) {
        // Resets the state for the group before the folders are set, so the reset cannot undo
        // them. The config file name is taken from the office folder set here.
        engine::ResetEngineState(group);
        engine::Engine().OfficeDir = officeDir_;
        engine::Engine().ProgramDir = programDir_;
        engine::SetConfigFileName(officeDir_, group);
    }

    // The path depends on both folders and on the group.
    fs::path IniFile(int group = 1) const { return engine::ProxyIniFileName(officeDir_, programDir_, group); }
    void WriteIni(const std::string& text, int group = 1) {
        // Tests write UTF-8 text, while the file holds Windows-1250 bytes; ReadIni converts back
        // to UTF-8.
        testsupport::WriteFile(IniFile(group), common::Utf8ToCp1250(text));
    }
    std::string ReadIni(int group = 1) const {
        return common::Cp1250ToUtf8(testsupport::ReadFile(IniFile(group)));
    }

    // Replaced in every SetUp; tests inspect proxies_->calls.
    std::shared_ptr<RecordingProxies> proxies_;
};

}  // namespace enginetest
