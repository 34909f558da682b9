/*
 * Runs the web gateway's HTTP server and keeps its state in one process-wide Web record.
 * StartWebSoft reads settings from the INI file and binds the listener again when needed. Each
 * accepted connection goes to OnClient, which starts a detached worker running Serve: read,
 * Handle, log, reply. Handle sends /admin paths through the IP filter and an optional Digest
 * login, then to a static file or the administration callback; other paths go to files under
 * SendDir. ResetLibrary stops the listener and waits for workers before clearing state.
 */
#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <sstream>

#include "compat/win/ini.h"
#include "compat/win/paths.h"
#include "outside/mailxfer/office.h"
#include "outside/webgate/digest.h"
#include "outside/webgate/http.h"
#include "outside/webgate/listener.h"
#include "outside/webgate/webgate.h"

namespace webgate {
namespace fs = std::filesystem;
namespace {

// One access/filter entry is 46 bytes: the deny word at offset 0, the address at 20 and the mask
// at 24, each read little-endian by Get32.
constexpr std::size_t kAccessEntrySize = 46;
// The connection that would exceed this many concurrent requests gets an immediate 503.
constexpr int kMaxWorkers = 16;
constexpr std::size_t kDenyOffset = 0;
constexpr std::size_t kAddressOffset = 20;
constexpr std::size_t kMaskOffset = 24;

// INI values read by StartWebSoft. Handle copies them under mu, so a reconfiguration does not
// change what a request already running sees.
struct Settings {
    bool www = false;
    int remoteControl = 1;
    int useIpFilterRmc = 1;
    bool useIpFilter = false;
    std::string sendDir, indexFile;
};

struct Web {
    // Guards every field of Web except listener, which only startMu guards.
    std::mutex mu;
    std::mutex startMu;
    std::mutex callbackMu;  // the administration callback is entered by one request at a time
    TcpListener listener;
    AdminCallback callback;
    WindowHandle window = 0;
    std::uint32_t message = kDefaultMessage;
    std::uint32_t flags = 0;
    std::string iniOverride;
    Settings settings;
    std::string access, blackList, mapping, filter;
    std::int32_t filterCount = 0;
    int wwwUsers = 0;
    int httpUsers = 0, ftpUsers = 0, mapUsers = 0;
    int proxyActivity = 0;
    std::uint64_t proxyReceived = 0, proxySent = 0, wwwSent = 0;
    std::uint32_t pagesSent = 0;
    control::Dhcp dhcp;
    // Live Serve threads; workersDone wakes ResetLibrary when the count reaches 0.
    int workers = 0;
    std::condition_variable workersDone;
    fs::path adminDir;
};

Web& W() {
    static Web w;
    return w;
}

std::uint32_t Get32(const std::string& b, std::size_t o) {
    auto u = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(b[o + i])); };
    // Bytes 01 02 00 00 at offset o give 0x0201.
    return u(0) | (u(1) << 8) | (u(2) << 16) | (u(3) << 24);
}

// First matching entry decides; an empty filter lets everybody in, a filter nobody matches keeps out.
bool FilterAllows(std::uint32_t address) {
    std::lock_guard lock(W().mu);
    const std::string& f = W().filter;
    // A negative count is taken as 0, and the count is capped at the whole entries in the buffer:
    // count 5 with 100 bytes gives 2.
    auto count = static_cast<std::size_t>(std::max(0, W().filterCount));
    count = std::min(count, f.size() / kAccessEntrySize);
    if (count == 0) return true;
    for (std::size_t i = 0; i < count; ++i) {
        std::size_t e = i * kAccessEntrySize;
        std::uint32_t a = Get32(f, e + kAddressOffset), m = Get32(f, e + kMaskOffset);
        if ((address & m) == (a & m)) return Get32(f, e + kDenyOffset) == 0;
    }
    return false;
}

std::string IniFile() {
    std::string ini;
    {
        std::lock_guard lock(W().mu);
        ini = W().iniOverride;
    }
    // An override from control::SetIniFile wins. An empty name leaves every setting at its
    // default, because IniInt and IniText then skip the file.
    if (ini.empty()) ini = mailxfer::GetININame();
    return ini;
}

int IniInt(const std::string& ini, std::string_view section, std::string_view key, int def) {
    if (ini.empty()) return def;
    return win::GetPrivateProfileInt(section, key, def, ini);
}

std::string IniText(const std::string& ini, std::string_view section, std::string_view key) {
    if (ini.empty()) return {};
    return win::GetPrivateProfileString(section, key, "", ini);
}

void Log(std::uintptr_t kind, std::string text) {
    WindowHandle window;
    std::uint32_t message;
    {
        std::lock_guard lock(W().mu);
        window = W().window;
        message = W().message;
    }
    // Posted as a kept text: wParam carries the kind and lParam a NUL-terminated address.
    PostText(window, message, kind, std::move(text));
}

std::string W3CLine(const std::string& peer, const HttpRequest& r, int status, std::size_t bytes) {
    std::time_t now = std::time(nullptr);
    // gmtime_r is used because Serve runs on many threads at once.
    std::tm tm{};
    ::gmtime_r(&now, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
    return std::string(stamp) + " " + peer + " " + r.method + " " + r.path + " " + std::to_string(status) + " " +
           std::to_string(bytes);
}

// Refuses backslashes, embedded NULs, and ".." segments written plainly or as "%2e%2e" / "%2E%2E".
// The <= bound also visits the segment after a trailing slash.
bool SafePath(std::string_view path) {
    if (path.find('\\') != std::string_view::npos || path.find('\0') != std::string_view::npos) return false;
    std::size_t pos = 0;
    while (pos <= path.size()) {
        std::size_t end = path.find('/', pos);
        std::string_view seg = path.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        if (seg == ".." || seg == "%2e%2e" || seg == "%2E%2E") return false;
        if (end == std::string_view::npos) break;
        pos = end + 1;
    }
    return true;
}

std::string ContentType(const fs::path& p) {
    // The extension is compared in lower case. Anything unknown is sent as
    // application/octet-stream.
    std::string ext = p.extension().string();
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == ".htm" || ext == ".html") return "text/html";
    if (ext == ".gif") return "image/gif";
    if (ext == ".jpg" || ext == ".jpeg") return "image/jpeg";
    if (ext == ".png") return "image/png";
    if (ext == ".css") return "text/css";
    if (ext == ".js") return "application/javascript";
    if (ext == ".txt") return "text/plain";
    return "application/octet-stream";
}

// Pictures, style sheets and scripts of the administration pages are files beside the page templates:
// the callback answers with text pages only.
bool IsStaticFile(std::string_view path) {
    static constexpr std::string_view kExtensions[] = {".gif", ".jpg", ".jpeg", ".png", ".ico", ".css", ".js"};
    std::string lower(path);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Suffix match on the lowercased path: /admin/Logo.PNG counts as static.
    for (auto ext : kExtensions)
        if (lower.size() > ext.size() && lower.compare(lower.size() - ext.size(), ext.size(), ext) == 0) return true;
    return false;
}

// The templates lie in the folder "admin" beside the program.
fs::path AdminDirectory() {
    {
        std::lock_guard lock(W().mu);
        // A directory set through control::SetAdminDirectory wins. Otherwise the directory is
        // found from /proc/self/exe on each call, and an unreadable link gives an empty path.
        if (!W().adminDir.empty()) return W().adminDir;
    }
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : exe.parent_path() / "admin";
}

template <class Refuse>
std::string ServeFile(const fs::path& file, const HttpRequest& r, int& status, Refuse&& refuse) {
    std::error_code ec;
    fs::path found = win::ResolveCase(file);
    std::ifstream in(found, std::ios::binary);
    // An empty path, a file that cannot be opened, or a non-regular one such as a directory gives
    // 404 through the caller's refuse, which also logs it.
    if (file.empty() || !in || !fs::is_regular_file(found, ec)) return refuse(404, "soubor nenalezen.", {});
    std::ostringstream body;
    body << in.rdbuf();
    status = 200;
    // HEAD gets the same headers with an empty body, so Content-Length is 0.
    return Response(200, ContentType(found), r.method == "HEAD" ? std::string() : body.str());
}

bool IsAdminPath(std::string_view path) { return path == "/admin" || path.rfind("/admin/", 0) == 0; }

// What to send for one request; `status` is kept for the access log.
std::string Handle(const HttpRequest& r, const std::string& peer, std::uint32_t peerAddress, int& status) {
    Settings s;
    std::uint32_t flags;
    AdminCallback callback;
    {
        std::lock_guard lock(W().mu);
        s = W().settings;
        flags = W().flags;
        callback = W().callback;
    }
    // Sets status for the access log, posts the reason to the window, and answers with a short
    // plain-text body. extra carries additional headers such as the Digest challenge.
    auto refuse = [&](int code, std::string why, std::string_view extra = {}) -> std::string {
        status = code;
        Log(kKindWWW, "Požadavek " + r.method + " " + r.path + " od " + peer + " odmítnut: " + why);
        return Response(code, "text/plain; charset=utf-8", StatusText(code) + "\r\n", extra);
    };
    if (r.method != "GET" && r.method != "POST" && r.method != "HEAD") return refuse(405, "nepodporovaná metoda.");
    if (!SafePath(r.path)) return refuse(400, "neplatná cesta.");

    if (IsAdminPath(r.path)) {
        // Remote control at 0 or below closes every /admin path. The IP filter applies only when
        // useipfilterrmc is positive.
        if (s.remoteControl <= 0) return refuse(403, "vzdálená správa není povolena.");
        if (s.useIpFilterRmc > 0 && !FilterAllows(peerAddress)) return refuse(403, "adresa není povolena.");
        // Bits 12–13 of flags, minus one. Flags 0x2000 give 1, so a Digest login is required; 0 or
        // 0x1000 give -1 or 0 and ask for no login.
        int loginMode = static_cast<int>((flags >> 12) & 3) - 1;
        std::string user;
        if (loginMode >= 1) {
            auto who = CheckDigest(r.Header("authorization"), r.method, r.target);
            if (!who) return refuse(401, "vyžadováno přihlášení.", DigestChallenge());
            user = *who;
        }
        // substr(7) drops "/admin/", so /admin/img/a.gif is read as img/a.gif under the admin
        // directory.
        if (IsStaticFile(r.path)) return ServeFile(AdminDirectory() / fs::path(r.path.substr(7)), r, status, refuse);
        if (!callback) return refuse(503, "správa není k dispozici.");
        // The path, then NUL-ended "NAME=value" items, with an extra NUL closing the block.
        // REMOTE_USER is empty when no login was asked.
        std::string env = r.path + '\0';
        env += "HTTP_USER_AGENT=" + r.Header("user-agent") + '\0';
        env += "REMOTE_USER=" + user + '\0';
        env += "REMOTE_ADDR=" + peer + '\0';
        env += "REQUEST_METHOD=" + r.method + '\0';
        env += "QUERY_STRING=" + r.query + '\0';
        env += "HTTP_HOST=" + r.Header("host") + '\0';
        env += '\0';
        // The spare NUL lets the callback read the form as a C string; the length passed leaves it
        // out.
        std::string form = r.body;  // a copy with one spare NUL after it
        form.push_back('\0');
        std::optional<std::vector<std::uint8_t>> block;
        {
            // The callback was copied earlier, so mu stays free while it runs. A callback that
            // throws is answered with 500.
            std::lock_guard lock(W().callbackMu);
            try {
                block = callback(env, r.method == "POST" ? form.c_str() : nullptr,
                                 r.method == "POST" ? static_cast<std::uint32_t>(r.body.size()) : 0);
            } catch (...) {
                block.reset();
            }
        }
        if (!block || block->size() < 4) return refuse(500, "správa nevrátila stránku.");
        // The block starts with a little-endian length, and the page is that many bytes after it,
        // capped at what the block holds. A length of 500 in a 104-byte block gives a 100-byte
        // page.
        std::uint32_t n = (*block)[0] | ((*block)[1] << 8) | ((*block)[2] << 16) |
                          (static_cast<std::uint32_t>((*block)[3]) << 24);
        std::size_t len = std::min<std::size_t>(n, block->size() - 4);
        std::string page(reinterpret_cast<const char*>(block->data() + 4), len);
        status = 200;
        return Response(200, "text/html; charset=windows-1250", r.method == "HEAD" ? std::string() : page,
                        "Cache-Control: no-cache\r\nPragma: no-cache\r\n");
    }

    if (!s.www) return refuse(503, "WWW server není zapojen.");
    if (s.useIpFilter && !FilterAllows(peerAddress)) return refuse(403, "adresa není povolena.");
    if (s.sendDir.empty()) return refuse(404, "soubor nenalezen.");
    fs::path root = win::NativePath(s.sendDir);
    if (root.empty()) return refuse(404, "soubor nenalezen.");
    // substr(1) drops the leading slash, so the path joins under root instead of replacing it.
    fs::path file = root / fs::path(r.path.substr(1));
    std::error_code ec;
    // A directory is served through its index file, index.html when IndexFile is unset.
    if (fs::is_directory(file, ec)) file /= s.indexFile.empty() ? "index.html" : s.indexFile;
    return ServeFile(file, r, status, refuse);
}

void Serve(int fd, const std::string& peer) {
    // A client that stays silent for 5 seconds ends ReadRequest with a failed read.
    timeval tv{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    // The in_addr bytes are copied as they lie, first octet in the low byte, which matches the
    // filter entries as Get32 reads them.
    in_addr a{};
    ::inet_pton(AF_INET, peer.c_str(), &a);
    std::uint32_t peerAddress;
    std::memcpy(&peerAddress, &a, 4);
    {
        std::lock_guard lock(W().mu);
        // wwwUsers counts connections being served; UsersWebSoft reports it.
        ++W().wwwUsers;
    }
    ReadResult read = ReadRequest(fd);
    std::string reply;
    int status = read.refuse;
    if (read.request) {
        reply = Handle(*read.request, peer, peerAddress, status);
        Log(kKindW3CAccess, W3CLine(peer, *read.request, status, reply.size()));
    } else if (read.refuse) {
        reply = Response(read.refuse, "text/plain; charset=utf-8", StatusText(read.refuse) + "\r\n");
    }
    {
        // Counted before the answer leaves, so a client that has its answer sees it counted.
        std::lock_guard lock(W().mu);
        W().wwwSent += reply.size();
        if (status == 200) ++W().pagesSent;
    }
    SendAll(fd, reply);
    ::shutdown(fd, SHUT_WR);
    ::close(fd);
    std::lock_guard lock(W().mu);
    --W().wwwUsers;
}

// Each request is served on a thread of its own: the administration callback may reconfigure and
// restart this very server, which stops the accept loop and so must never run on it.
void OnClient(int fd, const std::string& peer) {
    {
        std::lock_guard lock(W().mu);
        // The check and the increment happen under one lock, so concurrent accepts cannot pass
        // kMaxWorkers.
        if (W().workers >= kMaxWorkers) {
            SendAll(fd, Response(503, "text/plain; charset=utf-8", "Service Unavailable\r\n"));
            ::close(fd);
            return;
        }
        ++W().workers;
    }
    try {
        // peer is captured by value because the thread outlives this call. The thread is detached,
        // and ResetLibrary waits on workersDone instead of joining it.
        std::thread([fd, peer] {
            Serve(fd, peer);
            std::lock_guard lock(W().mu);
            --W().workers;
            W().workersDone.notify_all();
        }).detach();
    } catch (...) {
        ::close(fd);
        // A thread that could not be started closes the socket and takes back its worker count.
        std::lock_guard lock(W().mu);
        --W().workers;
    }
}

void Put32(std::span<std::uint8_t, kZizOzizSize> r, std::size_t o, std::uint32_t v) {
    // Little-endian: byte o gets the low 8 bits of v.
    for (int i = 0; i < 4; ++i) r[o + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::string Bytes(std::span<const std::uint8_t> b) { return std::string(b.begin(), b.end()); }

// One NUL-ended run of items (up to and including the empty item that ends it).
std::string NulRun(std::span<const std::uint8_t> b) {
    std::string out;
    for (std::size_t i = 0; i < b.size(); ++i) {
        out.push_back(static_cast<char>(b[i]));
        // Copies through the first NUL that starts the span or follows another NUL, that NUL
        // included. For example "a\0b\0\0x" gives "a\0b\0\0". A span with no such NUL is copied
        // whole.
        if (b[i] == 0 && (i == 0 || b[i - 1] == 0)) break;
    }
    return out;
}

}  // namespace

void SetAdminCallBack(AdminCallback callback) {
    Record("SetAdminCallBack", callback ? 1 : 0);
    std::lock_guard lock(W().mu);
    W().callback = std::move(callback);
}

bool ConfigWebSoft(std::span<const std::uint8_t> accessList, std::int32_t count, std::uint32_t message,
                   std::uint32_t flags) {
    Record("ConfigWebSoft", count, message, flags);
    // A result queued through SetNextResult takes the place of the real work: nonzero gives true,
    // and nothing is stored.
    if (auto forced = TakeResult("ConfigWebSoft")) return *forced != 0;
    std::lock_guard lock(W().mu);
    W().access = Bytes(accessList);
    W().message = message;
    W().flags = flags;
    return true;
}

int StartWebSoft(WindowHandle window, std::string_view text) {
    Record("StartWebSoft", window, text);
    if (auto forced = TakeResult("StartWebSoft")) return static_cast<int>(*forced);
    std::string ini = IniFile();
    Settings s;
    // remotecontrol and useipfilterrmc default to 1, so administration stays on, behind the
    // filter, unless the INI turns it off.
    s.www = IniInt(ini, "wwwserver0", "www", 0) != 0;
    s.remoteControl = IniInt(ini, "main", "remotecontrol", 1);
    s.useIpFilterRmc = IniInt(ini, "main", "useipfilterrmc", 1);
    s.useIpFilter = IniInt(ini, "wwwserver0", "UseIPFilter", 0) != 0;
    s.sendDir = IniText(ini, "wwwserver0", "SendDir");
    s.indexFile = IniText(ini, "wwwserver0", "IndexFile");
    int port = IniInt(ini, "wwwserver0", "Port", 80);
    std::uint32_t address = 0;
    // An empty value, "*" or an address that does not parse all leave 0, which binds all
    // interfaces.
    if (std::string ip = IniText(ini, "wwwserver0", "ip"); !ip.empty() && ip != "*") {
        in_addr a{};
        if (::inet_pton(AF_INET, ip.c_str(), &a) == 1) std::memcpy(&address, &a, 4);
    }
    {
        std::lock_guard lock(W().mu);
        W().window = window;
        W().settings = s;
    }
    // Settings are published before startMu is taken, so requests already see the new values while
    // the listener changes.
    std::lock_guard startLock(W().startMu);
    bool wanted = s.www || s.remoteControl > 0;
    // When neither WWW nor remote control is wanted, or the port is out of range, the listener
    // stops and the call reports success.
    if (!wanted || port < 0 || port > 65535) {
        W().listener.Stop();
        return 0;
    }
    // The same address keeps its socket: a reconfiguration only changes what the requests see.
    if (W().listener.Running() && W().listener.Address() == address && port != 0 && W().listener.Port() == port)
        return 0;
    // Requested port 0 always rebinds, since the check above requires port != 0.
    W().listener.Stop();
    int err = W().listener.Start(address, static_cast<std::uint16_t>(port), OnClient);
    if (err != 0) {
        Log(kKindWWW, "Chyba při startu WWW serveru na portu " + std::to_string(port) + " - port je již obsazen?");
        // EADDRINUSE gives 10048, EACCES gives 10013, and any other errno gives 10000 plus its
        // value.
        return err == EADDRINUSE ? 10048 : err == EACCES ? 10013 : 10000 + err;
    }
    Log(kKindWWW, "WWW server zapojen na portu " + std::to_string(W().listener.Port()) + ".");
    return 0;
}

void StopWebSoft() {
    Record("StopWebSoft");
    std::lock_guard startLock(W().startMu);
    W().listener.Stop();
}

int CheckWebSoft(std::uint32_t flags) {
    Record("CheckWebSoft", flags);
    std::lock_guard lock(W().mu);
    W().flags = flags;
    // Also stores the flags that Handle reads for the login mode. proxyActivity is read and
    // cleared, so each call reports only the activity since the previous call.
    int activity = W().proxyActivity + W().httpUsers + W().ftpUsers + W().mapUsers;
    W().proxyActivity = 0;
    return activity;
}

void ConfigWebRight(std::span<const std::uint8_t> entries, std::int32_t count) {
    Record("ConfigWebRight", count);
    std::lock_guard lock(W().mu);
    W().filter = Bytes(entries);
    W().filterCount = count;
}

void SetBlackList(std::span<const std::uint8_t> list) {
    Record("SetBlackList", list.size());
    std::lock_guard lock(W().mu);
    W().blackList = Bytes(list);
}

void SetMappingList(std::span<const std::uint8_t> list) {
    Record("SetMappingList", list.size());
    std::lock_guard lock(W().mu);
    W().mapping = Bytes(list);
}

int UsersWebSoft() {
    std::lock_guard lock(W().mu);
    // Packed as wwwUsers × 1000 + httpUsers: 2 web users and 3 proxy users give 2003.
    return W().wwwUsers * 1000 + W().httpUsers;
}

int MapUsers() {
    std::lock_guard lock(W().mu);
    return W().mapUsers;
}

int FtpUsers() {
    std::lock_guard lock(W().mu);
    return W().ftpUsers;
}

int GetZizOzizInfo(std::span<std::uint8_t, kZizOzizSize> record) {
    // The caller marks the record with its own size in the first four bytes, little-endian. Any
    // other value gives 0 and leaves the record untouched.
    if ((record[0] | (record[1] << 8) | (record[2] << 16) | (record[3] << 24)) != static_cast<int>(kZizOzizSize))
        return 0;
    std::lock_guard lock(W().mu);
    // Each 64-bit counter is split into a low word (offsets 4, 8, 16) and a high word (24, 28,
    // 32). pagesSent, 32 bits, goes at 20.
    Put32(record, 4, static_cast<std::uint32_t>(W().proxyReceived));
    Put32(record, 24, static_cast<std::uint32_t>(W().proxyReceived >> 32));
    Put32(record, 8, static_cast<std::uint32_t>(W().proxySent));
    Put32(record, 28, static_cast<std::uint32_t>(W().proxySent >> 32));
    Put32(record, 16, static_cast<std::uint32_t>(W().wwwSent));
    Put32(record, 32, static_cast<std::uint32_t>(W().wwwSent >> 32));
    Put32(record, 20, W().pagesSent);
    return 1;
}

int StartDHCP(std::string_view address, std::span<const std::uint8_t> options, std::span<const std::uint8_t> block,
              std::int32_t reserved) {
    // The address is taken up to its first NUL.
    std::string a(address.substr(0, address.find('\0')));
    Record("StartDHCP", a, reserved);
    if (auto forced = TakeResult("StartDHCP")) return static_cast<int>(*forced);
    std::lock_guard lock(W().mu);
    W().dhcp.address = a;
    W().dhcp.ranges = NulRun(block);
    W().dhcp.options = NulRun(options);
    ++W().dhcp.starts;
    return 0;
}

void ResetLibrary() {
    {
        std::lock_guard startLock(W().startMu);
        // The listener stops first, so no new workers can start. The wait below then covers only
        // those already running, which use W() and may call the callback.
        W().listener.Stop();
    }
    {
        std::unique_lock lock(W().mu);
        // The wait releases mu, so workers can take it to decrement the count.
        W().workersDone.wait(lock, [] { return W().workers == 0; });
        W().callback = nullptr;
        W().window = 0;
        W().message = kDefaultMessage;
        W().flags = 0;
        W().iniOverride.clear();
        W().settings = {};
        W().access.clear();
        W().blackList.clear();
        W().mapping.clear();
        W().filter.clear();
        W().filterCount = 0;
        W().wwwUsers = 0;
        W().httpUsers = W().ftpUsers = W().mapUsers = 0;
        W().proxyActivity = 0;
        W().proxyReceived = W().proxySent = W().wwwSent = 0;
        W().pagesSent = 0;
        W().dhcp = {};
        W().adminDir.clear();
    }
    ForgetNonces();
    ResetStandIn();
}

namespace control {

bool Running() {
    std::lock_guard lock(W().startMu);
    // Taken under startMu because only that mutex guards the listener.
    return W().listener.Running();
}

std::uint16_t BoundPort() {
    std::lock_guard lock(W().startMu);
    return W().listener.Port();
}

std::uint32_t Flags() {
    std::lock_guard lock(W().mu);
    return W().flags;
}

void SetAdminDirectory(std::filesystem::path dir) {
    std::lock_guard lock(W().mu);
    W().adminDir = std::move(dir);
}

void SetIniFile(std::string path) {
    std::lock_guard lock(W().mu);
    W().iniOverride = std::move(path);
}

void SetProxyUsers(int http, int ftp, int mapped) {
    std::lock_guard lock(W().mu);
    W().httpUsers = http;
    W().ftpUsers = ftp;
    W().mapUsers = mapped;
}

void AddProxyActivity(int requests) {
    std::lock_guard lock(W().mu);
    W().proxyActivity += requests;
}

void AddProxyBytes(std::uint64_t received, std::uint64_t sent) {
    std::lock_guard lock(W().mu);
    W().proxyReceived += received;
    W().proxySent += sent;
}

std::string BlackList() {
    std::lock_guard lock(W().mu);
    return W().blackList;
}

std::string MappingList() {
    std::lock_guard lock(W().mu);
    return W().mapping;
}

std::string AccessList() {
    std::lock_guard lock(W().mu);
    return W().access;
}

Dhcp DhcpState() {
    std::lock_guard lock(W().mu);
    return W().dhcp;
}

}  // namespace control
}  // namespace webgate
