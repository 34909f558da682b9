/*
 * Implements the client end of the object protocol: a ClientConnection carries framed request and
 * reply messages over a stream, and RemoteObject proxies turn IDispatch calls into those messages.
 * Both connect functions open the stream, send a hello and return a connection only when the
 * server accepts it; the TCP path adds TLS and a two-way proof of the shared secret. RemoteCreate
 * asks for a new object and receives it as a proxy through Import, and each proxy holds the
 * connection until its destructor sends a release. Objects pass in messages only as references to
 * the server's own objects.
 */
#include "compat/com/client.h"

#include <netdb.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "compat/com/tls.h"
#include "compat/com/wire.h"

namespace com {
using wire::Msg;
using wire::ObjTag;

class RemoteObject;

class ClientConnection : public std::enable_shared_from_this<ClientConnection>, public wire::ObjectMarshal {
public:
    explicit ClientConnection(std::unique_ptr<wire::Stream> s) : stream_(std::move(s)) {}

    // One request, one reply; calls of several threads take turns.
    HRESULT RoundTrip(const std::string& request, std::string* reply) {
        std::lock_guard lock(m_);
        // Once broken, a connection stays broken: every later call fails at once without touching
        // the stream.
        if (broken_) return RPC_E_DISCONNECTED;
        if (!wire::WriteFrame(*stream_, request) || !wire::ReadFrame(*stream_, reply)) {
            broken_ = true;
            // After a failed write or read, the stream's place in the message sequence is unknown,
            // so it is shut down and never used again.
            stream_->Shutdown();
            return RPC_E_DISCONNECTED;
        }
        return S_OK;
    }

    // A release is one-way: one frame is written and no reply is read. A write failure marks the
    // connection broken, and a broken connection sends nothing.
    void SendRelease(uint64_t id) {
        wire::Writer w;
        w.U8(static_cast<uint8_t>(Msg::kRelease));
        w.U64(id);
        std::lock_guard lock(m_);
        if (!broken_ && !wire::WriteFrame(*stream_, w.data())) broken_ = true;
    }

    void Export(const Ptr<IDispatch>& obj, ObjTag* tag, uint64_t* id) override;
    Ptr<IDispatch> Import(ObjTag tag, uint64_t id) override;

    wire::Stream& stream() { return *stream_; }

private:
    std::mutex m_;
    std::unique_ptr<wire::Stream> stream_;
    bool broken_ = false;
};

namespace {

// Reads the status part of a reply: kind byte, result, message.
HRESULT ReplyStatus(wire::Reader& r, std::string* message) {
    // Every reply starts with the kReply byte; anything else aborts decoding with
    // RPC_E_INVALID_DATA, which the callers' catch blocks return.
    if (static_cast<Msg>(r.U8()) != Msg::kReply) throw ComError(RPC_E_INVALID_DATA, "Not a reply");
    HRESULT hr = r.I32();
    std::string text = r.Str();
    if (message) *message = text;
    return hr;
}

}  // namespace

class RemoteObject : public Object<IDispatch> {
public:
    RemoteObject(std::shared_ptr<ClientConnection> conn, uint64_t id) : conn_(std::move(conn)), id_(id) {}
    // The proxy's own reference keeps the connection alive, so the release can always be sent
    // through conn_.
    ~RemoteObject() override { conn_->SendRelease(id_); }

    HRESULT GetIDsOfNames(std::span<const std::string> names, std::vector<DispId>* ids) override {
        wire::Writer w;
        w.U8(static_cast<uint8_t>(Msg::kNames));
        w.U64(id_);
        w.U32(static_cast<uint32_t>(names.size()));
        for (const std::string& n : names) w.Str(n);
        std::string reply;
        HRESULT hr = conn_->RoundTrip(w.data(), &reply);
        if (Failed(hr)) return hr;
        try {
            wire::Reader r(reply);
            hr = ReplyStatus(r, nullptr);
            uint32_t n = r.U32();
            // A reply may carry no ids at all or exactly one per name; any other count is treated
            // as corrupt data.
            if (n != names.size() && n != 0) return RPC_E_INVALID_DATA;
            ids->clear();
            for (uint32_t i = 0; i < n; ++i) ids->push_back(r.I32());
            // The server's result is returned as it is, so DISP_E_UNKNOWNNAME comes back together
            // with the ids the server filled.
            return hr;
        } catch (const ComError& e) {
            return e.code();
        }
    }

    HRESULT Invoke(DispId id, uint16_t kind, std::vector<Variant>& args, Variant* result,
                   ExcepInfo* excep) override {
        std::string reply;
        try {
            wire::Writer w;
            w.U8(static_cast<uint8_t>(Msg::kInvoke));
            w.U64(id_);
            w.I32(id);
            w.U16(kind);
            w.U32(static_cast<uint32_t>(args.size()));
            // Object arguments are marshalled through Export, which throws for objects of another
            // origin; the catch below returns that as DISP_E_TYPEMISMATCH.
            for (const Variant& a : args) w.Var(a, *conn_);
            HRESULT hr = conn_->RoundTrip(w.data(), &reply);
            if (Failed(hr)) return hr;
            // After the status, the reply holds the exception code, source, description, the
            // return value, then every argument again, so out-parameters reach their places in
            // args.
            wire::Reader r(reply);
            hr = ReplyStatus(r, nullptr);
            ExcepInfo info;
            info.code = r.I32();
            info.source = r.Str();
            info.description = r.Str();
            Variant value = r.Var(*conn_);
            uint32_t n = r.U32();
            // A count different from the number sent is rejected before any argument is
            // overwritten.
            if (n != args.size()) return RPC_E_INVALID_DATA;
            for (uint32_t i = 0; i < n; ++i) args[i] = r.Var(*conn_);
            if (result) *result = std::move(value);
            // The exception details are copied out only for DISP_E_EXCEPTION; other failures leave
            // excep untouched.
            if (excep && hr == DISP_E_EXCEPTION) *excep = info;
            return hr;
        } catch (const ComError& e) {
            return e.code();
        }
    }

    uint64_t id() const { return id_; }
    ClientConnection* connection() const { return conn_.get(); }

protected:
    void* FindInterface(const Guid& iid) override {
        // A proxy is reached late-bound only: typed callers use the generated client wrappers.
        if (iid == IDispatch::kIid || iid == IUnknown::kIid) return static_cast<IDispatch*>(this);
        return nullptr;
    }

private:
    std::shared_ptr<ClientConnection> conn_;
    uint64_t id_;
};

void ClientConnection::Export(const Ptr<IDispatch>& obj, ObjTag* tag, uint64_t* id) {
    // Only the server's own objects can go back to it; this process offers none of its own.
    if (auto* proxy = dynamic_cast<RemoteObject*>(obj.get()); proxy && proxy->connection() == this) {
        *tag = ObjTag::kReceiverObject;
        *id = proxy->id();
        return;
    }
    throw ComError(DISP_E_TYPEMISMATCH, "Only objects of the same server can be passed to it");
}

Ptr<IDispatch> ClientConnection::Import(ObjTag tag, uint64_t id) {
    if (tag != ObjTag::kSenderObject) throw ComError(RPC_E_INVALID_DATA, "Invalid object reference");
    // Each import makes a new proxy, so importing the same id twice gives two proxies, each
    // sending its own release when destroyed.
    return MakeObject<RemoteObject>(shared_from_this(), id);
}

bool IsProxy(IDispatch* d) { return dynamic_cast<RemoteObject*>(d) != nullptr; }

namespace {

// Sends the hello with the proof (may be empty) and reads the answer; returns the server's proof.
HRESULT Hello(ClientConnection& c, const std::string& proof, std::string* serverProof, std::string* error) {
    wire::Writer w;
    w.U8(static_cast<uint8_t>(Msg::kHello));
    // The version and the proof travel in one frame; the status of the server's answer decides
    // whether the connection is kept.
    w.U32(wire::kProtocolVersion);
    w.Str(proof);
    std::string reply;
    HRESULT hr = c.RoundTrip(w.data(), &reply);
    if (Failed(hr)) {
        *error = "The server closed the connection";
        return hr;
    }
    try {
        wire::Reader r(reply);
        hr = ReplyStatus(r, error);
        // The server's proof is read only from a successful reply.
        if (Succeeded(hr)) *serverProof = r.Str();
        return hr;
    } catch (const ComError& e) {
        *error = e.what();
        return e.code();
    }
}

}  // namespace

std::shared_ptr<ClientConnection> ConnectUnix(const std::filesystem::path& socketPath, HRESULT* hr,
                                              std::string* error) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // Using >= leaves room for the terminating NUL that strcpy writes: a 108-byte sun_path takes
    // paths of at most 107 bytes.
    if (socketPath.native().size() >= sizeof addr.sun_path) {
        *hr = E_INVALIDARG;
        *error = "Socket path too long";
        return nullptr;
    }
    std::strcpy(addr.sun_path, socketPath.c_str());
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        *error = std::string("No server answers on ") + socketPath.string() + ": " + std::strerror(errno);
        ::close(fd);
        *hr = RPC_S_SERVER_UNAVAILABLE;
        return nullptr;
    }
    ucred cred{};
    socklen_t len = sizeof cred;
    // SO_PEERCRED gives the uid of the process at the other end; a server of another account is
    // refused before any message is sent.
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != ::geteuid()) {
        ::close(fd);
        *hr = E_ACCESSDENIED;
        *error = "The server on " + socketPath.string() + " runs under another account";
        return nullptr;
    }
    auto c = std::make_shared<ClientConnection>(wire::MakeFdStream(fd));
    std::string serverProof;
    *hr = Hello(*c, {}, &serverProof, error);
    if (Failed(*hr)) return nullptr;
    return c;
}

std::shared_ptr<ClientConnection> ConnectTcp(const std::string& host, uint16_t port, const std::string& secret,
                                             HRESULT* hr, std::string* error) {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    // The service is always a decimal port, so no service-name lookup is needed.
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* res = nullptr;
    std::string service = std::to_string(port);
    if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &res) != 0 || !res) {
        *hr = RPC_S_SERVER_UNAVAILABLE;
        *error = "Unknown computer " + host;
        return nullptr;
    }
    int fd = -1;
    // Addresses are tried in the order getaddrinfo returns them; the first that connects is kept
    // and the rest are not tried.
    for (addrinfo* a = res; a; a = a->ai_next) {
        fd = ::socket(a->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd >= 0 && ::connect(fd, a->ai_addr, a->ai_addrlen) == 0) break;
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    ::freeaddrinfo(res);
    if (fd < 0) {
        *hr = RPC_S_SERVER_UNAVAILABLE;
        *error = "The computer " + host + " does not answer on port " + service;
        return nullptr;
    }
    auto stream = tls::ConnectTls(fd, error);
    if (!stream) {
        *hr = RPC_S_SERVER_UNAVAILABLE;
        return nullptr;
    }
    auto c = std::make_shared<ClientConnection>(std::move(stream));
    std::string serverProof;
    *hr = Hello(*c, tls::Proof(secret, c->stream(), "client"), &serverProof, error);
    if (Failed(*hr)) return nullptr;
    // Checked only after the server accepted the client's proof; a mismatch drops the connection
    // with E_ACCESSDENIED.
    if (!tls::SameBytes(serverProof, tls::Proof(secret, c->stream(), "server"))) {
        *hr = E_ACCESSDENIED;
        *error = "The server on " + host + " could not prove the shared secret";
        return nullptr;
    }
    return c;
}

HRESULT RemoteCreate(const std::shared_ptr<ClientConnection>& conn, const Guid& clsid, Ptr<IDispatch>* out,
                     std::string* error) {
    *out = nullptr;
    wire::Writer w;
    w.U8(static_cast<uint8_t>(Msg::kCreate));
    w.Id(clsid);
    std::string reply;
    HRESULT hr = conn->RoundTrip(w.data(), &reply);
    if (Failed(hr)) {
        *error = "The server closed the connection";
        return hr;
    }
    try {
        wire::Reader r(reply);
        hr = ReplyStatus(r, error);
        // The value is decoded even when the status failed, so a malformed reply is still
        // reported; it is used only on success.
        Variant v = r.Var(*conn);
        if (Succeeded(hr)) *out = v.ToDispatch();
        // A successful reply that holds no object counts as E_NOINTERFACE.
        if (Succeeded(hr) && !*out) hr = E_NOINTERFACE;
        return hr;
    } catch (const ComError& e) {
        *error = e.what();
        return e.code();
    }
}

}  // namespace com
