#pragma once
// The outside libraries of the proxy services as the engine calls them: the SOCKS server (circuitgw),
// the DNS proxy (dnslookup), the web server with proxy, port mapping and DHCP (webgate), the streaming
// proxy (rtstream), the LDAP server (dirsrv) and the web-configuration library (webinicfg). The engine
// reaches them only through this interface; the program binds the libraries themselves
// (BindOutsideLibraries), and hosts that run without some of them can bind their own implementation.
//
// Blocks are the bytes of the configuration block file's lists; texts are UTF-8 here.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "compat/win/types.h"

namespace engine {

// The web administration's entry point that the web server calls: the request's environment block (the
// URL path, then NAME=value texts, each NUL-ended, then an empty text), the submitted form (nullptr when
// none) and its length. The answer is a 32-bit little-endian length followed by the page, or nothing.
using AdminCallback = std::function<std::optional<std::vector<std::uint8_t>>(
    std::string_view environment, const char* form, std::uint32_t formLength)>;

class ProxyLibraries {
public:
    virtual ~ProxyLibraries() = default;

    // SOCKS server. StartSocksServer: non-zero when it runs.
    virtual void SetSocksPort(std::uint16_t port, std::int32_t reserved) = 0;
    virtual int StartSocksServer(std::span<const std::uint8_t> accessList, std::int32_t count, win::HWND window,
                                 std::uint32_t message, std::uint32_t flags) = 0;
    virtual void SocksBlackList(std::span<const std::uint8_t> list) = 0;
    // The number of requests since the last call (proxy activity).
    virtual int SetSocksFlags(std::uint32_t flags) = 0;
    virtual void StopSocksServer() = 0;

    // DNS proxy. StartNameServer: 0 when it runs.
    virtual int StartNameServer(win::HWND window, std::uint32_t message, std::uint32_t flags) = 0;
    virtual void SetNameServerBlackList(std::span<const std::uint8_t> list) = 0;
    virtual int SetNameServerFlags(std::uint32_t flags) = 0;
    // A NUL-separated host list ended by an extra NUL; nullopt for none.
    virtual void SetNet2PhoneHosts(std::optional<std::string_view> list) = 0;

    // Web server, proxy, port mapping, DHCP.
    virtual void ConfigWebRight(std::span<const std::uint8_t> entries, std::int32_t count) = 0;
    // False when the access data could not be taken.
    virtual bool ConfigWebSoft(std::span<const std::uint8_t> accessList, std::int32_t count, std::uint32_t message,
                               std::uint32_t flags) = 0;
    virtual void SetBlackList(std::span<const std::uint8_t> list) = 0;
    virtual void SetMappingList(std::span<const std::uint8_t> list) = 0;
    // 0 when started as configured.
    virtual int StartWebSoft(win::HWND window, std::string_view text) = 0;
    virtual int CheckWebSoft(std::uint32_t flags) = 0;
    virtual void StopWebSoft() = 0;
    virtual int StartDHCP(std::string_view serverAddress, std::span<const std::uint8_t> options,
                           std::span<const std::uint8_t> ranges, std::int32_t reserved) = 0;
    virtual void SetAdminCallBack(AdminCallback callback) = 0;

    // Streaming proxy. RAProxyStart: 0 when it runs.
    virtual int RAProxyStart(std::int32_t address, std::uint16_t port, std::int32_t reserved, std::uint32_t flags,
                             win::HWND window, std::uint32_t message) = 0;
    virtual int RAProxyParams(std::int32_t reserved, std::uint32_t flags) = 0;

    // LDAP server: 0 ok.
    virtual int SetLDAP(win::HWND window, std::string_view credentials) = 0;
    virtual int UpLDAP(win::HWND window, std::string_view credentials) = 0;

    // Web-configuration library.
    virtual void NastavIni(std::int32_t value) = 0;
};

// The libraries the engine calls; the outside libraries themselves unless a host set others.
ProxyLibraries& Proxies();
// Sets the implementation (nullptr returns to the outside libraries).
void SetProxyLibraries(std::shared_ptr<ProxyLibraries> libraries);
// The implementation over the outside libraries.
std::shared_ptr<ProxyLibraries> OutsideProxyLibraries();

}  // namespace engine
