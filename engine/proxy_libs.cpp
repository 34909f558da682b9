#include "engine/proxy_libs.h"

#include "outside/circuitgw/socks.h"
#include "outside/dnslookup/dnslookup.h"
#include "outside/rtstream/rtstream.h"

namespace engine {

namespace {

std::span<const std::uint8_t> Bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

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
        dnslookup::SetNet2PhoneHosts(list ? Bytes(*list) : std::span<const std::uint8_t>());
    }

    void ConfigWebRight(std::span<const std::uint8_t>, std::int32_t) override {}
    bool ConfigWebSoft(std::span<const std::uint8_t>, std::int32_t, std::uint32_t, std::uint32_t) override {
        return false;
    }
    void SetBlackList(std::span<const std::uint8_t>) override {}
    void SetMappingList(std::span<const std::uint8_t>) override {}
    int StartWebSoft(win::HWND, std::string_view) override { return -1; }
    int CheckWebSoft(std::uint32_t) override { return 0; }
    void StopWebSoft() override {}
    void StartDHCP(std::string_view, std::span<const std::uint8_t>, std::span<const std::uint8_t>,
                   std::int32_t) override {}
    void SetAdminCallBack(AdminCallback) override {}

    int RAProxyStart(std::int32_t address, std::uint16_t port, std::int32_t reserved, std::uint32_t flags,
                     win::HWND window, std::uint32_t message) override {
        return rtstream::RAProxyStart(address, port, reserved, flags, window, message);
    }
    int RAProxyParams(std::int32_t reserved, std::uint32_t flags) override {
        return rtstream::RAProxyParams(reserved, flags);
    }

    int SetLDAP(win::HWND, std::string_view) override { return -1; }
    int UpLDAP(win::HWND, std::string_view) override { return -1; }

    void NastavIni(std::int32_t) override {}
};

std::shared_ptr<ProxyLibraries>& Current() {
    static std::shared_ptr<ProxyLibraries> current;
    return current;
}

}  // namespace

std::shared_ptr<ProxyLibraries> OutsideProxyLibraries() {
    static std::shared_ptr<ProxyLibraries> outside = std::make_shared<OutsideLibraries>();
    return outside;
}

ProxyLibraries& Proxies() {
    auto& current = Current();
    return current ? *current : *OutsideProxyLibraries();
}

void SetProxyLibraries(std::shared_ptr<ProxyLibraries> libraries) { Current() = std::move(libraries); }

}  // namespace engine
