/*
 * Binds the engine's proxy library interface to the outside libraries. A host can also install its
 * own implementation. Proxies() returns the host's implementation when one is set, and otherwise
 * one shared instance over the libraries.
 */
#include "engine/proxy_libs.h"

#include "outside/circuitgw/socks.h"
#include "outside/dirsrv/dirsrv.h"
#include "outside/dnslookup/dnslookup.h"
#include "outside/rtstream/rtstream.h"
#include "outside/webgate/webgate.h"
#include "outside/webinicfg/webinicfg.h"

namespace engine {

namespace {

// A view of the text's bytes without a copy, valid only while the text's storage lives.
std::span<const std::uint8_t> Bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Each override passes its arguments unchanged to the library function of the same name and
// returns its result.
class OutsideLibraries final : public ProxyLibraries {
public:
    void SetSocksPort(std::uint16_t port, std::int32_t reserved) override { circuitgw::SetSocksPort(port, reserved); }
    int StartSocksServer(std::span<const std::uint8_t> accessList, std::int32_t count, win::HWND window,
                         std::uint32_t message, std::uint32_t flags) override {
        return circuitgw::StartSocksServer(accessList, count, window, message, flags);
    }
    void SocksBlackList(std::span<const std::uint8_t> list) override { circuitgw::SocksBlackList(list); }
    int SetSocksFlags(std::uint32_t flags) override { return circuitgw::SetSocksFlags(flags); }
    void StopSocksServer() override { circuitgw::StopSocksServer(); }

    int StartNameServer(win::HWND window, std::uint32_t message, std::uint32_t flags) override {
        return dnslookup::StartNameServer(window, message, flags);
    }
    void SetNameServerBlackList(std::span<const std::uint8_t> list) override {
        dnslookup::SetNameServerBlackList(list);
    }
    int SetNameServerFlags(std::uint32_t flags) override { return dnslookup::SetNameServerFlags(flags); }
    void SetNet2PhoneHosts(std::optional<std::string_view> list) override {
        // No list is passed as an empty span.
        dnslookup::SetNet2PhoneHosts(list ? Bytes(*list) : std::span<const std::uint8_t>());
    }

    void ConfigWebRight(std::span<const std::uint8_t> entries, std::int32_t count) override {
        webgate::ConfigWebRight(entries, count);
    }
    bool ConfigWebSoft(std::span<const std::uint8_t> accessList, std::int32_t count, std::uint32_t message,
                       std::uint32_t flags) override {
        return webgate::ConfigWebSoft(accessList, count, message, flags);
    }
    void SetBlackList(std::span<const std::uint8_t> list) override { webgate::SetBlackList(list); }
    void SetMappingList(std::span<const std::uint8_t> list) override { webgate::SetMappingList(list); }
    int StartWebSoft(win::HWND window, std::string_view text) override { return webgate::StartWebSoft(window, text); }
    int CheckWebSoft(std::uint32_t flags) override { return webgate::CheckWebSoft(flags); }
    void StopWebSoft() override { webgate::StopWebSoft(); }
    int StartDHCP(std::string_view serverAddress, std::span<const std::uint8_t> options,
                  std::span<const std::uint8_t> ranges, std::int32_t reserved) override {
        return webgate::StartDHCP(serverAddress, options, ranges, reserved);
    }
    // The callback is moved into the web library's call.
    void SetAdminCallBack(AdminCallback callback) override { webgate::SetAdminCallBack(std::move(callback)); }

    int RAProxyStart(std::int32_t address, std::uint16_t port, std::int32_t reserved, std::uint32_t flags,
                     win::HWND window, std::uint32_t message) override {
        return rtstream::RAProxyStart(address, port, reserved, flags, window, message);
    }
    int RAProxyParams(std::int32_t reserved, std::uint32_t flags) override {
        return rtstream::RAProxyParams(reserved, flags);
    }

    int SetLDAP(win::HWND window, std::string_view credentials) override {
        return dirsrv::SetLDAP(window, credentials);
    }
    int UpLDAP(win::HWND window, std::string_view credentials) override { return dirsrv::UpLDAP(window, credentials); }

    void NastavIni(std::int32_t value) override { webinicfg::NastavIni(value); }
};

// Empty until a host calls SetProxyLibraries; holds the host's implementation.
std::shared_ptr<ProxyLibraries>& Current() {
    static std::shared_ptr<ProxyLibraries> current;
    return current;
}

}  // namespace

std::shared_ptr<ProxyLibraries> OutsideProxyLibraries() {
    // Created on the first call; every call returns the same instance.
    static std::shared_ptr<ProxyLibraries> outside = std::make_shared<OutsideLibraries>();
    return outside;
}

ProxyLibraries& Proxies() {
    auto& current = Current();
    // The returned reference belongs to the object the pointer holds, so a later SetProxyLibraries
    // can release it; keep references only as long as the implementation stays set.
    return current ? *current : *OutsideProxyLibraries();
}

// Passing nullptr empties the slot, so Proxies() falls back to the outside libraries.
void SetProxyLibraries(std::shared_ptr<ProxyLibraries> libraries) { Current() = std::move(libraries); }

}  // namespace engine
