/*
 * Runs up to four TCP listeners, one per Server kind, and keeps the settings the engine passes for
 * them. Each accepted connection is parked in its slot's waiting list under a 16-bit value and
 * announced to the office window with kind 1. When the engine answers that value through
 * AcceptSMTPConnection or POP3AcceptConnection, the connection gets a protocol refusal, is closed
 * and is logged. startMu orders listener start and stop, mu guards the waiting lists and settings,
 * and Stop takes startMu before mu. The setting calls only store their input for the control
 * getters to read.
 */
#include "outside/mailxfer/servers.h"

#include <unistd.h>

#include <array>
#include <deque>
#include <memory>
#include <mutex>

#include "outside/mailxfer/listener.h"
#include "outside/mailxfer/office.h"
#include "outside/mailxfer/stand_in.h"
#include "outside/mailxfer/state.h"

namespace mailxfer {
namespace {

constexpr std::size_t kMaxWaiting = 64;  // unanswered connections kept per server; older ones are closed

// Describes one accepted connection awaiting the engine's answer: its announced value, the open
// socket the list owns and closes, and the peer text.
struct Waiting {
    std::uint16_t value;
    int fd;
    std::string peer;
};

struct ServerSlot {
    TcpListener listener;
    std::deque<Waiting> waiting;
};

struct Servers {
    std::mutex mu;       // guards everything below but the listeners' own start and stop
    std::mutex startMu;  // serialises start and stop of the listeners
    // Indexed by static_cast<int>(Server), so the four kinds must map to 0..3.
    std::array<ServerSlot, 4> slots;
    // Holds the last value handed out. It is shared by all four kinds, so one value is never given
    // to two connections until it wraps.
    std::uint16_t nextValue = 0;
    SendingParams params;
    std::uint32_t smtpFlags = 0;
    // Name=value items parsed by SMTPSetParams2.
    std::map<std::string, std::string> extra;
    std::int32_t maxOut = 0;
    std::string routes, antiSpam, relayFilter;
    std::int32_t relayCount = 0;
};

Servers& S() {
    static Servers s;
    return s;
}

bool IsSMTP(Server server) { return server == Server::kSMTP || server == Server::kSSLSMTP; }

const char* Name(Server server) {
    switch (server) {
        case Server::kSMTP: return "SMTP";
        case Server::kSSLSMTP: return "SSL SMTP";
        case Server::kPOP3: return "POP3";
        case Server::kSSLPOP3: return "SSL POP3";
    }
    return "";
}

std::uint32_t MessageOf(Server server) {
    // POP3 kinds use kPOP3Message; SMTP kinds use the office's message, or kSMTPMessage when that
    // is 0.
    if (!IsSMTP(server)) return kPOP3Message;
    std::uint32_t m = OfficeMessage();
    return m ? m : kSMTPMessage;
}

void CloseWaiting(std::deque<Waiting>& waiting) {
    for (auto& w : waiting) ::close(w.fd);
    waiting.clear();
}

void OnAccept(Server server, int fd, const std::string& peer) {
    std::uint16_t value;
    {
        std::lock_guard lock(S().mu);
        auto& waiting = S().slots[static_cast<int>(server)].waiting;
        // At kMaxWaiting, the oldest unanswered connection is closed without a reply to make room.
        if (waiting.size() >= kMaxWaiting) {
            ::close(waiting.front().fd);
            waiting.pop_front();
        }
        // Values run 1..65535 and then wrap back to 1; 0 is never handed out.
        if (++S().nextValue == 0) S().nextValue = 1;
        value = S().nextValue;
        waiting.push_back({value, fd, peer});
    }
    // Posted after mu is released; the engine answers with the value carried in lParam.
    Post(OfficeWindow(), MessageOf(server), 1, value);
}

int Start(Server server, std::string_view address) {
    std::uint32_t addr = 0;
    std::uint16_t port = 0;
    // Address text that can't be parsed is reported as kServerPortInUse, the only failure code
    // Start returns.
    if (!ParseAddressText(address, addr, port)) return kServerPortInUse;
    std::lock_guard startLock(S().startMu);
    ServerSlot& slot = S().slots[static_cast<int>(server)];
    // A running server asked for the same address keeps its socket: only the parameters change.
    if (slot.listener.Running() && slot.listener.Address() == addr && port != 0 &&
        slot.listener.Port() == port)
        return kServerOk;
    // A requested port of 0 never matches the running one, so such a request always restarts the
    // listener.
    slot.listener.Stop();
    // The callback captures only the server kind; OnAccept looks the slot up again under mu.
    int err = slot.listener.Start(addr, port, [server](int fd, const std::string& peer) { OnAccept(server, fd, peer); });
    return err == 0 ? kServerOk : kServerPortInUse;
}

void Stop(Server server) {
    std::lock_guard startLock(S().startMu);
    ServerSlot& slot = S().slots[static_cast<int>(server)];
    slot.listener.Stop();
    std::lock_guard lock(S().mu);
    // The connections still waiting are closed without any reply.
    CloseWaiting(slot.waiting);
}

void Answer(bool smtp, std::uint16_t value) {
    Waiting found{0, -1, {}};
    Server server = Server::kSMTP;
    {
        std::lock_guard lock(S().mu);
        // Only kinds matching smtp are searched, plain before SSL; the first entry with the value
        // is taken out of its list.
        for (Server s : {Server::kSMTP, Server::kSSLSMTP, Server::kPOP3, Server::kSSLPOP3}) {
            if (IsSMTP(s) != smtp) continue;
            auto& waiting = S().slots[static_cast<int>(s)].waiting;
            for (auto it = waiting.begin(); it != waiting.end(); ++it) {
                if (it->value == value) {
                    found = *it;
                    server = s;
                    waiting.erase(it);
                    break;
                }
            }
            if (found.fd >= 0) break;
        }
    }
    // An unknown or already closed value is ignored, and nothing is logged.
    if (found.fd < 0) return;
    std::string host = HostName();
    // SMTP connections get a 421 reply and POP3 connections an -ERR line, each naming this host.
    if (smtp)
        SendAll(found.fd, "421 " + host + " Service not available, closing transmission channel\r\n");
    else
        SendAll(found.fd, "-ERR " + host + " service not available\r\n");
    ::close(found.fd);
    PostText(OfficeWindow(), MessageOf(server), 0,
             std::string(Name(server)) + " spojení od " + found.peer + " odmítnuto - služba není k dispozici.");
}

// Copies the raw bytes into a string, zero bytes included.
std::string Bytes(std::span<const std::uint8_t> b) { return std::string(b.begin(), b.end()); }

}  // namespace

void SMTPSendingParams(const SendingParams& params) {
    Record("SMTPSendingParams", params.UseSmartHost, params.SmartHost, params.SendDirect, params.DNSServer1,
           params.DNSServer2, params.SendingInterval, params.MaxTryingInterval);
    std::lock_guard lock(S().mu);
    S().params = params;
}

int StartSMTPServer(const SendingParams& params, std::string_view address, std::int32_t flag) {
    // The NUL-trimmed copy is only recorded; Start receives the address unchanged.
    std::string a(address.substr(0, address.find('\0')));
    Record("StartSMTPServer", a, flag);
    if (auto forced = TakeResult("StartSMTPServer")) return static_cast<int>(*forced);
    // A forced result or a missing domain returns before the parameters are stored, so the
    // previous parameters stay in place.
    if (OfficeDomain().empty()) return kServerNoDomain;
    {
        std::lock_guard lock(S().mu);
        S().params = params;
    }
    return Start(Server::kSMTP, address);
}

void StopSMTPServer() {
    Record("StopSMTPServer");
    Stop(Server::kSMTP);
}

int SSLSMTPStart(const SendingParams& params, std::string_view address, std::int32_t flag) {
    std::string a(address.substr(0, address.find('\0')));
    Record("SSLSMTPStart", a, flag);
    if (auto forced = TakeResult("SSLSMTPStart")) return static_cast<int>(*forced);
    if (OfficeDomain().empty()) return kServerNoDomain;
    {
        std::lock_guard lock(S().mu);
        S().params = params;
    }
    return Start(Server::kSSLSMTP, address);
}

void SSLSMTPStop() {
    Record("SSLSMTPStop");
    Stop(Server::kSSLSMTP);
}

int POP3Start(std::string_view address) {
    Record("POP3Start", address.substr(0, address.find('\0')));
    if (auto forced = TakeResult("POP3Start")) return static_cast<int>(*forced);
    return Start(Server::kPOP3, address);
}

void POP3Stop() {
    Record("POP3Stop");
    Stop(Server::kPOP3);
}

int SSLPOP3Start(std::string_view address) {
    Record("SSLPOP3Start", address.substr(0, address.find('\0')));
    if (auto forced = TakeResult("SSLPOP3Start")) return static_cast<int>(*forced);
    return Start(Server::kSSLPOP3, address);
}

void SSLPOP3Stop() {
    Record("SSLPOP3Stop");
    Stop(Server::kSSLPOP3);
}

void AcceptSMTPConnection(std::uint16_t value) {
    Record("AcceptSMTPConnection", value);
    Answer(true, value);
}

void POP3AcceptConnection(std::uint16_t value) {
    Record("POP3AcceptConnection", value);
    Answer(false, value);
}

void SetRelayIPFilter(std::span<const std::uint8_t> entries, std::int32_t count) {
    Record("SetRelayIPFilter", count);
    std::lock_guard lock(S().mu);
    // count is stored as given; it is not checked against the size of entries.
    S().relayFilter = Bytes(entries);
    S().relayCount = count;
}

void SMTPSetParams(std::span<const std::uint8_t> routes, std::int32_t maxOutConnections) {
    Record("SMTPSetParams", routes.size(), maxOutConnections);
    std::lock_guard lock(S().mu);
    S().routes = Bytes(routes);
    S().maxOut = maxOutConnections;
}

void SMTPSetParams2(std::uint32_t flags, std::string_view list) {
    Record("SMTPSetParams2", flags);
    std::map<std::string, std::string> items;
    std::size_t pos = 0;
    // list holds NUL-separated name=value items and ends at an empty item or at its end; e.g.
    // "a=1\0b=2\0\0" gives a=1 and b=2.
    while (pos < list.size()) {
        std::size_t end = list.find('\0', pos);
        if (end == std::string_view::npos) end = list.size();
        std::string_view item = list.substr(pos, end - pos);
        if (item.empty()) break;
        auto eq = item.find('=');
        // Splits at the first '=', so "a=b=c" maps a to "b=c"; items without '=' are skipped, and
        // a repeated name keeps its last value.
        if (eq != std::string_view::npos) items[std::string(item.substr(0, eq))] = std::string(item.substr(eq + 1));
        pos = end + 1;
    }
    std::lock_guard lock(S().mu);
    S().smtpFlags = flags;
    // The previous items are replaced as a whole, not merged.
    S().extra = std::move(items);
}

void SMTPSetAntiSpamList(std::span<const std::uint8_t> list) {
    Record("SMTPSetAntiSpamList", list.size());
    std::lock_guard lock(S().mu);
    S().antiSpam = Bytes(list);
}

void StopAllServers() {
    for (Server s : {Server::kSMTP, Server::kSSLSMTP, Server::kPOP3, Server::kSSLPOP3}) Stop(s);
}

void ResetServers() {
    // Listeners stop before the settings are cleared; resetting nextValue makes values start at 1
    // again.
    StopAllServers();
    std::lock_guard lock(S().mu);
    S().nextValue = 0;
    S().params = {};
    S().smtpFlags = 0;
    S().extra.clear();
    S().maxOut = 0;
    S().routes.clear();
    S().antiSpam.clear();
    S().relayFilter.clear();
    S().relayCount = 0;
}

namespace control {

bool Running(Server server) {
    // Listener state is read under startMu, the lock that orders its start and stop.
    std::lock_guard lock(S().startMu);
    return S().slots[static_cast<int>(server)].listener.Running();
}

std::uint16_t BoundPort(Server server) {
    std::lock_guard lock(S().startMu);
    return S().slots[static_cast<int>(server)].listener.Port();
}

std::size_t WaitingConnections(Server server) {
    std::lock_guard lock(S().mu);
    return S().slots[static_cast<int>(server)].waiting.size();
}

SendingParams LastSendingParams() {
    std::lock_guard lock(S().mu);
    return S().params;
}

std::uint32_t SMTPFlags() {
    std::lock_guard lock(S().mu);
    return S().smtpFlags;
}

std::map<std::string, std::string> SMTPExtraParams() {
    std::lock_guard lock(S().mu);
    return S().extra;
}

std::int32_t MaxOutConnections() {
    std::lock_guard lock(S().mu);
    return S().maxOut;
}

std::string Routes() {
    std::lock_guard lock(S().mu);
    return S().routes;
}

std::string AntiSpamList() {
    std::lock_guard lock(S().mu);
    return S().antiSpam;
}

std::string RelayIPFilter() {
    std::lock_guard lock(S().mu);
    return S().relayFilter;
}

std::int32_t RelayIPFilterCount() {
    std::lock_guard lock(S().mu);
    return S().relayCount;
}

}  // namespace control
}  // namespace mailxfer
