/*
 * Serves dispatch objects to clients over a Unix socket or over TLS-wrapped TCP. Each listener has
 * an accept thread running AcceptLoop, which passes accepted sockets to StartConnection. Each
 * connection then gets its own thread running Serve: it sets up the stream, runs the hello
 * exchange in Greet, and loops reading frames into Handle and writing back non-empty replies.
 * Objects sent to a client are numbered in that connection's ObjectTable, which keeps them alive
 * until the client releases the number or the connection ends. Impl::m guards the listener, thread
 * and connection lists, and Stop sets the stopping flag that the accept and serve loops poll.
 */
#include "compat/com/object_server.h"

#include <fcntl.h>
#include <netdb.h>
#include <sys/file.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <list>
#include <map>
#include <mutex>
#include <thread>

#include "compat/com/class_factory.h"
#include "compat/com/tls.h"
#include "compat/com/wire.h"

namespace com {
namespace fs = std::filesystem;
using wire::Msg;
using wire::ObjTag;

namespace {

// The objects one client holds: numbers handed out, each one reference of the server's.
class ObjectTable : public wire::ObjectMarshal {
public:
    // Every export takes a fresh number, even for an object already in the table. A client that
    // receives the same object twice therefore holds two numbers and must release both.
    void Export(const Ptr<IDispatch>& obj, ObjTag* tag, uint64_t* id) override {
        std::lock_guard lock(m_);
        *tag = ObjTag::kSenderObject;
        *id = next_++;
        objects_[*id] = obj;
    }
    // Only numbers this table handed out can come back as arguments. An object owned by the client
    // itself is refused, and an unknown or already released number becomes RPC_E_DISCONNECTED.
    Ptr<IDispatch> Import(ObjTag tag, uint64_t id) override {
        if (tag != ObjTag::kReceiverObject) throw ComError(DISP_E_TYPEMISMATCH, "Client objects cannot be passed");
        Ptr<IDispatch> p = Lookup(id);
        if (!p) throw ComError(RPC_E_DISCONNECTED, "Unknown object");
        return p;
    }
    Ptr<IDispatch> Lookup(uint64_t id) {
        std::lock_guard lock(m_);
        auto it = objects_.find(id);
        return it == objects_.end() ? nullptr : it->second;
    }
    void Release(uint64_t id) {
        Ptr<IDispatch> drop;  // released outside the lock: its destructor may call back
        std::lock_guard lock(m_);
        auto it = objects_.find(id);
        // Releasing a number not in the table, for instance one released twice, does nothing.
        if (it == objects_.end()) return;
        drop = std::move(it->second);
        objects_.erase(it);
    }
    // The map is swapped out under the lock, and its objects are released when drop leaves scope
    // after the lock is freed. Numbering continues from next_ afterwards.
    void Clear() {
        std::map<uint64_t, Ptr<IDispatch>> drop;
        {
            std::lock_guard lock(m_);
            drop.swap(objects_);
        }
    }

private:
    std::mutex m_;
    std::map<uint64_t, Ptr<IDispatch>> objects_;
    // Numbers start at 1 and are never reused within one connection.
    uint64_t next_ = 1;
};

// Seconds a TCP peer has to finish the TLS handshake and the hello before its reads time out.
constexpr int kGreetingLimitSeconds = 30;

// SO_RCVTIMEO makes blocking reads fail after the given time; 0 seconds removes the limit.
void SetReceiveLimit(int fd, int seconds) {
    timeval tv{seconds, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
}

// Builds a reply that carries only a result and a message, used for refusals sent before or
// instead of serving.
std::string ReplyHeader(HRESULT hr, const std::string& message) {
    wire::Writer w;
    w.U8(static_cast<uint8_t>(Msg::kReply));
    w.I32(hr);
    w.Str(message);
    return w.data();
}

}  // namespace

struct ObjectServer::Impl {
    // The serving thread sets done itself when Serve returns, which marks the connection ready for
    // join. Stop shuts rawFd down to wake a thread blocked in a read.
    struct Connection {
        std::unique_ptr<wire::Stream> stream;
        std::thread thread;
        std::atomic<bool> done{false};
        int rawFd = -1;
        bool tcp = false;
    };

    mutable std::mutex m;
    std::vector<int> listeners;
    std::vector<std::thread> acceptThreads;
    // Each Connection is held by unique_ptr, so its address stays fixed while its thread uses the
    // raw pointer it captured.
    std::list<std::unique_ptr<Connection>> connections;
    std::atomic<bool> stopping{false};
    std::atomic<uint64_t> calls{0};
    fs::path unixPath;
    int unixLock = -1;
    // ListenTcp fills both on first use, and every TCP connection needs both.
    std::optional<std::string> secret;
    std::optional<tls::Credentials> creds;

    // Runs on accept threads. The thread is started while m is still held and only after the
    // Connection is in the list, so Stop always finds it with its thread set.
    void StartConnection(int fd, bool tcp) {
        std::lock_guard lock(m);
        // Finished connections are joined here so that their threads do not pile up.
        for (auto it = connections.begin(); it != connections.end();) {
            if ((*it)->done) {
                (*it)->thread.join();
                it = connections.erase(it);
            } else {
                ++it;
            }
        }
        // Once Stop has begun, new sockets are closed instead of served.
        if (stopping) {
            ::close(fd);
            return;
        }
        auto c = std::make_unique<Connection>();
        c->rawFd = fd;
        c->tcp = tcp;
        Connection* raw = c.get();
        connections.push_back(std::move(c));
        raw->thread = std::thread([this, raw] {
            Serve(*raw);
            raw->done = true;
        });
    }

    void AcceptLoop(int listenFd, bool tcp) {
        while (!stopping) {
            pollfd p{listenFd, POLLIN, 0};
            // The 200 ms timeout bounds how long the loop takes to notice stopping. Timeouts, poll
            // errors and failed accepts just retry.
            int r = ::poll(&p, 1, 200);
            if (r <= 0) continue;
            int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            // Unix peers must run under this process's effective user id. TCP peers are checked
            // instead by the shared secret in Greet.
            if (!tcp) {
                ucred cred{};
                socklen_t len = sizeof cred;
                if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != ::geteuid()) {
                    // Another account: told why, then dropped.
                    auto s = wire::MakeFdStream(fd);
                    wire::WriteFrame(*s, ReplyHeader(E_ACCESSDENIED, "Access denied: the server belongs to another account"));
                    continue;
                }
            }
            StartConnection(fd, tcp);
        }
    }

    // Reads the client's hello; on TCP checks its proof of the secret and gives the server's own.
    bool Greet(Connection& c) {
        std::string frame;
        if (!wire::ReadFrame(*c.stream, &frame)) return false;
        try {
            wire::Reader r(frame);
            // The hello holds the message type, the protocol version and a proof string. A wrong
            // type ends the connection without any reply.
            if (static_cast<Msg>(r.U8()) != Msg::kHello) return false;
            uint32_t version = r.U32();
            std::string proof = r.Str();
            // A version mismatch is answered before closing so the client can report why it was
            // refused.
            if (version != wire::kProtocolVersion) {
                wire::WriteFrame(*c.stream, ReplyHeader(RPC_E_INVALID_DATA, "Unsupported protocol version"));
                return false;
            }
            if (c.tcp) {
                // The client's proof must match the one computed from the secret and this stream
                // with the label "client". The server then sends its own proof, labelled "server",
                // so each side shows the other that it knows the secret.
                if (!secret || !tls::SameBytes(proof, tls::Proof(*secret, *c.stream, "client"))) {
                    wire::WriteFrame(*c.stream,
                                     ReplyHeader(E_ACCESSDENIED, "Access denied: wrong or missing shared secret"));
                    return false;
                }
                wire::Writer w;
                w.U8(static_cast<uint8_t>(Msg::kReply));
                w.I32(S_OK);
                w.Str({});
                w.Str(tls::Proof(*secret, *c.stream, "server"));
                return wire::WriteFrame(*c.stream, w.data());
            }
            // Unix peers were already checked by account, so their reply carries an empty proof in
            // the same layout.
            wire::Writer w;
            w.U8(static_cast<uint8_t>(Msg::kReply));
            w.I32(S_OK);
            w.Str({});
            w.Str({});
            return wire::WriteFrame(*c.stream, w.data());
        } catch (const ComError&) {
            return false;
        }
    }

    void Serve(Connection& c) {
        if (c.tcp) {
            // A peer that does not finish the handshake and its proof in time is dropped; an
            // authenticated client may then be idle as long as it likes.
            SetReceiveLimit(c.rawFd, kGreetingLimitSeconds);
            std::string error;
            // The TLS handshake runs on the connection's own thread, so a slow peer holds up only
            // that thread and never the accept loop.
            c.stream = tls::AcceptTls(c.rawFd, *creds, &error);
            if (!c.stream) return;
        } else {
            c.stream = wire::MakeFdStream(c.rawFd);
        }
        // Stop may have shut the socket down during the handshake, and this check avoids greeting
        // a connection that is closing.
        if (stopping) return;
        // The table lives on this thread's stack, so its objects belong to this connection alone.
        ObjectTable table;
        if (Greet(c)) {
            // After authentication the greeting time limit is lifted.
            if (c.tcp) SetReceiveLimit(c.rawFd, 0);
            std::string frame;
            while (!stopping && wire::ReadFrame(*c.stream, &frame)) {
                std::string reply;
                // A malformed message ends the loop. A release produces an empty reply, which is
                // not written.
                if (!Handle(frame, table, &reply)) break;
                if (!reply.empty() && !wire::WriteFrame(*c.stream, reply)) break;
            }
        }
        // The client is gone (or is sent away): everything it held goes with it, and it sees the end.
        table.Clear();
        if (c.stream) c.stream->Shutdown();
    }

    // Returns false on a malformed message (the connection is dropped).
    bool Handle(const std::string& frame, ObjectTable& table, std::string* reply) {
        try {
            wire::Reader r(frame);
            // calls counts every message whose type byte could be read, including releases and
            // unknown types.
            auto msg = static_cast<Msg>(r.U8());
            ++calls;
            switch (msg) {
                case Msg::kCreate: {
                    // The new object is written as a Dispatch variant through the table, which
                    // exports it under a fresh number. On failure the message names the class and
                    // the text of the result.
                    Guid clsid = r.Id();
                    Ptr<IDispatch> obj;
                    HRESULT hr = classes::CreateLocal(clsid, &obj);
                    wire::Writer w;
                    w.U8(static_cast<uint8_t>(Msg::kReply));
                    w.I32(hr);
                    w.Str(Failed(hr) ? "Cannot create an object of class " + clsid.ToString() + ": " + ResultText(hr)
                                     : std::string());
                    w.Var(Variant::Dispatch(obj), table);
                    *reply = w.data();
                    return true;
                }
                case Msg::kNames: {
                    uint64_t id = r.U64();
                    uint32_t n = r.U32();
                    // The count is checked before anything is allocated: more than 1024 names
                    // here, or more than 256 arguments below, drops the connection.
                    if (n > 1024) return false;
                    std::vector<std::string> names(n);
                    for (auto& s : names) s = r.Str();
                    Ptr<IDispatch> obj = table.Lookup(id);
                    std::vector<DispId> ids;
                    // An unknown object number is answered with RPC_E_DISCONNECTED and keeps the
                    // connection open. The ids go back even on failure, so the client still sees
                    // which names were found.
                    HRESULT hr = obj ? obj->GetIDsOfNames(names, &ids) : RPC_E_DISCONNECTED;
                    wire::Writer w;
                    w.U8(static_cast<uint8_t>(Msg::kReply));
                    w.I32(hr);
                    w.Str({});
                    w.U32(static_cast<uint32_t>(ids.size()));
                    for (DispId d : ids) w.I32(d);
                    *reply = w.data();
                    return true;
                }
                case Msg::kInvoke: {
                    uint64_t id = r.U64();
                    DispId dispid = r.I32();
                    uint16_t kind = r.U16();
                    uint32_t n = r.U32();
                    if (n > 256) return false;
                    std::vector<Variant> args;
                    // Arguments are read through the table, so object arguments resolve to this
                    // client's numbers through Import.
                    for (uint32_t i = 0; i < n; ++i) args.push_back(r.Var(table));
                    Ptr<IDispatch> obj = table.Lookup(id);
                    Variant result;
                    ExcepInfo excep;
                    // Every argument is written back after the call, so by-reference changes made
                    // by the member reach the client. The exception fields are sent whether or not
                    // the call failed.
                    HRESULT hr = obj ? obj->Invoke(dispid, kind, args, &result, &excep) : RPC_E_DISCONNECTED;
                    wire::Writer w;
                    w.U8(static_cast<uint8_t>(Msg::kReply));
                    w.I32(hr);
                    w.Str({});
                    w.I32(excep.code);
                    w.Str(excep.source);
                    w.Str(excep.description);
                    w.Var(result, table);
                    w.U32(static_cast<uint32_t>(args.size()));
                    for (const Variant& a : args) w.Var(a, table);
                    *reply = w.data();
                    return true;
                }
                case Msg::kRelease:
                    // A release gets no reply: reply is left empty, and Serve writes only
                    // non-empty replies.
                    table.Release(r.U64());
                    reply->clear();
                    return true;
                default:
                    return false;
            }
        } catch (const ComError&) {
            return false;
        }
    }

    // On failure Listen closes fd, so callers must not close it again. errno is saved first
    // because close may change it.
    int Listen(int fd, const sockaddr* addr, socklen_t len, const std::string& what) {
        if (::bind(fd, addr, len) != 0 || ::listen(fd, 64) != 0) {
            int e = errno;
            ::close(fd);
            throw ComError(E_FAIL, "Cannot listen on " + what + ": " + std::strerror(e));
        }
        return fd;
    }

    // Each listener gets its own accept thread, and Stop joins these threads before it closes the
    // descriptors.
    void AddListener(int fd, bool tcp) {
        std::lock_guard lock(m);
        listeners.push_back(fd);
        acceptThreads.emplace_back([this, fd, tcp] { AcceptLoop(fd, tcp); });
    }
};

ObjectServer::ObjectServer() : impl_(std::make_unique<Impl>()) {}
ObjectServer::~ObjectServer() { Stop(); }

void ObjectServer::ListenUnix(const fs::path& socketPath) {
    fs::path dir = socketPath.parent_path();
    std::error_code ec;
    // A folder that cannot be created shows up as a chmod or stat failure below.
    fs::create_directories(dir, ec);
    struct stat st {};
    // The folder must end up mode 0700 and owned by this effective user. The owner check also
    // catches a folder of another account whose chmod succeeded.
    if (::chmod(dir.c_str(), 0700) != 0 || ::stat(dir.c_str(), &st) != 0 || st.st_uid != ::geteuid())
        throw ComError(E_ACCESSDENIED, "The socket folder " + dir.string() + " is not private to this account");
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // sun_path must hold the path and its terminating zero, so a path of sizeof sun_path bytes or
    // more is refused before the strcpy.
    if (socketPath.native().size() >= sizeof addr.sun_path)
        throw ComError(E_INVALIDARG, "Socket path too long: " + socketPath.string());
    std::strcpy(addr.sun_path, socketPath.c_str());
    // One server per socket: the lock is held while it serves, so two servers started at once cannot
    // take the socket from each other. A socket left by a server that died is then removed.
    std::string lockPath = socketPath.string() + ".lock";
    int lockFd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lockFd < 0 || ::flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
        if (lockFd >= 0) ::close(lockFd);
        throw ComError(E_FAIL, "Another server answers on " + socketPath.string());
    }
    // The lock descriptor stays open until Stop closes it. The lock file itself stays on disk.
    impl_->unixLock = lockFd;
    ::unlink(socketPath.c_str());
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The folder is private already, so the socket is out of others' reach before its chmod.
    try {
        // If bind or listen fails, Listen has already closed the socket. The lock is released here
        // so a later attempt can take it.
        impl_->Listen(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr, socketPath.string());
    } catch (...) {
        ::close(impl_->unixLock);
        impl_->unixLock = -1;
        throw;
    }
    ::chmod(socketPath.c_str(), 0600);
    // Recorded so that Stop can unlink the socket file.
    impl_->unixPath = socketPath;
    impl_->AddListener(fd, false);
}

uint16_t ObjectServer::ListenTcp(const std::string& host, uint16_t port) {
    std::string error;
    // The secret and the credentials are made once per server and reused by later ListenTcp calls.
    if (!impl_->secret) impl_->secret = tls::EnsureSecret(&error);
    if (!impl_->secret) throw ComError(E_ACCESSDENIED, error);
    if (!impl_->creds) impl_->creds = tls::EnsureServerCredentials(&error);
    if (!impl_->creds) throw ComError(E_FAIL, error);
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* res = nullptr;
    std::string service = std::to_string(port);
    // An empty host binds loopback only. AI_NUMERICSERV passes the port as digits without a
    // service lookup.
    if (::getaddrinfo(host.empty() ? "127.0.0.1" : host.c_str(), service.c_str(), &hints, &res) != 0 || !res)
        throw ComError(E_INVALIDARG, "Unknown listen address " + host);
    // Only the first address that getaddrinfo returns is used.
    int fd = ::socket(res->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    try {
        impl_->Listen(fd, res->ai_addr, res->ai_addrlen, host + ":" + service);
    } catch (...) {
        ::freeaddrinfo(res);
        throw;
    }
    ::freeaddrinfo(res);
    // getsockname reports the port actually bound, which differs from port when port is 0. The
    // address family selects the IPv4 or IPv6 layout to read it from.
    sockaddr_storage bound{};
    socklen_t len = sizeof bound;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &len);
    uint16_t actual = bound.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port)
                                                  : ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
    impl_->AddListener(fd, true);
    return actual;
}

// The order of steps matters. stopping is set first, so accept loops exit within one poll period
// and StartConnection refuses new sockets. Accept threads are joined before the listeners close,
// so no thread polls a closed descriptor. Live connections are then shut down so their reads
// return and Serve releases their objects before the join. A second call, such as the
// destructor's, finds every list empty.
void ObjectServer::Stop() {
    impl_->stopping = true;
    std::vector<std::thread> accepts;
    std::vector<int> listeners;
    {
        std::lock_guard lock(impl_->m);
        accepts.swap(impl_->acceptThreads);
        listeners.swap(impl_->listeners);
    }
    for (auto& t : accepts) t.join();
    for (int fd : listeners) ::close(fd);
    if (!impl_->unixPath.empty()) {
        ::unlink(impl_->unixPath.c_str());
        impl_->unixPath.clear();
    }
    if (impl_->unixLock >= 0) {
        ::close(impl_->unixLock);
        impl_->unixLock = -1;
    }
    std::list<std::unique_ptr<Impl::Connection>> conns;
    {
        std::lock_guard lock(impl_->m);
        conns.swap(impl_->connections);
        for (auto& c : conns)
            if (!c->done) ::shutdown(c->rawFd, SHUT_RDWR);
    }
    for (auto& c : conns) c->thread.join();
}

// Counts only connections whose threads are still running. Finished ones stay in the list until
// the next accepted socket reaps them.
size_t ObjectServer::ConnectionCount() const {
    std::lock_guard lock(impl_->m);
    size_t n = 0;
    for (auto& c : impl_->connections) n += c->done ? 0 : 1;
    return n;
}

uint64_t ObjectServer::CallCount() const { return impl_->calls; }

}  // namespace com
