/*
 * Keeps the shared secret and the server's self-signed certificate in private files under the data
 * root, wraps connected sockets in TLS 1.3 streams, and computes proofs of the secret tied to one
 * session. EnsureSecret and EnsureServerCredentials create their files once and reuse them
 * afterwards, while ReadSecret refuses a file with the wrong type, owner or mode. AcceptTls and
 * ConnectTls hand the socket and an SSL_CTX to a TlsStream, which owns both from then on. Proof
 * keys an HMAC-SHA256 with the secret over the session's exported keying material, and SameBytes
 * compares two proofs.
 */
#include "compat/com/tls.h"

#include <fcntl.h>
#include <signal.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>

#include "common/data_root.h"

namespace com::tls {
namespace fs = std::filesystem;
namespace {

// Both ends must use the same label, or their channel bindings differ.
constexpr char kExporterLabel[] = "EXPORTER-mailvyx-object-call";
// 32 random bytes, stored as 64 hex digits.
constexpr size_t kSecretBytes = 32;

std::string LastSslError() {
    // Takes the oldest queued error for the text and discards the rest.
    unsigned long e = ERR_get_error();
    if (!e) return "TLS error";
    char buf[256];
    ERR_error_string_n(e, buf, sizeof buf);
    ERR_clear_error();
    return buf;
}

// The folder is private to this account: made 0700 when new.
fs::path PrivateDir(const fs::path& p) {
    std::error_code ec;
    // Errors of create_directories are ignored, and the chmod runs on every call, also on a folder
    // that already existed.
    fs::create_directories(p, ec);
    ::chmod(p.c_str(), 0700);
    return p;
}

std::string ToHex(const unsigned char* p, size_t n) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        // High nibble, then low nibble, in lowercase: byte 0xA5 gives a5.
        s.push_back(digits[p[i] >> 4]);
        s.push_back(digits[p[i] & 15]);
    }
    return s;
}

// Writes bytes to a new file of mode 0600 in place of path (temporary name, then rename).
bool WritePrivateFile(const fs::path& path, const std::string& bytes) {
    fs::path tmp = path;
    tmp += ".tmp";
    // The umask narrows the mode given to open, and that mode does not apply to a file that
    // already existed, so fchmod sets 0600 either way.
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::fchmod(fd, 0600);
    // A single write must take all the bytes, and fsync makes them durable before the rename makes
    // them visible under path.
    bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) && ::fsync(fd) == 0;
    ::close(fd);
    // rename replaces path in one step, so a reader sees either the old file or the complete new
    // one.
    if (ok) ok = ::rename(tmp.c_str(), path.c_str()) == 0;
    // Removes the temporary file after any failure.
    if (!ok) ::unlink(tmp.c_str());
    return ok;
}

std::string PemOf(int (*write)(BIO*, void*), void* obj) {
    BIO* bio = BIO_new(BIO_s_mem());
    std::string out;
    // When the writer fails, the result stays empty, and callers treat that as failure.
    if (write(bio, obj) == 1) {
        char* data = nullptr;
        long n = BIO_get_mem_data(bio, &data);
        out.assign(data, static_cast<size_t>(n));
    }
    BIO_free(bio);
    return out;
}

// TLS writes to the socket without MSG_NOSIGNAL: a peer that went away must give a failed write,
// not end the process.
void IgnoreBrokenPipes() {
    static std::once_flag once;
    // Done once for the whole process, however many streams are made.
    std::call_once(once, [] { ::signal(SIGPIPE, SIG_IGN); });
}

class TlsStream : public wire::Stream {
public:
    // Takes ownership of fd and ctx; the destructor frees ssl, then ctx, then closes fd.
    TlsStream(int fd, SSL_CTX* ctx) : fd_(fd), ctx_(ctx), ssl_(SSL_new(ctx)) {
        IgnoreBrokenPipes();
        SSL_set_fd(ssl_, fd_);
    }
    ~TlsStream() override {
        SSL_free(ssl_);
        SSL_CTX_free(ctx_);
        ::close(fd_);
    }
    bool Handshake(bool server, std::string* error) {
        int r = server ? SSL_accept(ssl_) : SSL_connect(ssl_);
        if (r != 1) {
            *error = "TLS handshake failed: " + LastSslError();
            return false;
        }
        return true;
    }
    bool Read(void* buf, size_t n) override {
        auto* p = static_cast<char*>(buf);
        while (n > 0) {
            size_t got = 0;
            // SSL_read_ex may return fewer bytes than asked, so the loop goes on; an error or a
            // closed connection returns false with the buffer partly filled.
            if (SSL_read_ex(ssl_, p, n, &got) != 1) return false;
            p += got;
            n -= got;
        }
        return true;
    }
    bool Write(const void* buf, size_t n) override {
        // Writes are serialised so that the messages of two threads do not interleave; Read takes
        // no lock.
        std::lock_guard lock(writeMutex_);
        size_t done = 0;
        // All n bytes must be accepted in one call.
        return SSL_write_ex(ssl_, buf, n, &done) == 1 && done == n;
    }
    // Shuts the socket down without closing it, so a blocked Read returns while fd stays valid
    // until the destructor.
    void Shutdown() override { ::shutdown(fd_, SHUT_RDWR); }
    int fd() const override { return fd_; }
    std::string ChannelBinding() override {
        unsigned char out[32];
        // 32 bytes derived from this session's keys and the label, with no context: both ends of
        // one session get the same bytes, and other sessions get different ones. The result is
        // empty on failure.
        if (SSL_export_keying_material(ssl_, out, sizeof out, kExporterLabel, sizeof kExporterLabel - 1,
                                       nullptr, 0, 0) != 1)
            return {};
        return std::string(reinterpret_cast<char*>(out), sizeof out);
    }

private:
    int fd_;
    SSL_CTX* ctx_;
    SSL* ssl_;
    std::mutex writeMutex_;
};

}  // namespace

fs::path ConfigDir() { return PrivateDir(common::DataRoot() / "com"); }
fs::path SecretPath() { return ConfigDir() / "secret"; }

std::optional<std::string> ReadSecret(std::string* error) {
    fs::path p = SecretPath();
    // O_NOFOLLOW refuses a symbolic link at the path itself.
    int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        *error = "The shared secret file " + p.string() + " is missing";
        return std::nullopt;
    }
    struct stat st {};
    std::string secret;
    // Checks the opened file rather than the path: it must be a regular file, owned by the
    // effective user, with no group or other permission bits.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
        ::close(fd);
        *error = "The shared secret file " + p.string() + " must belong to this account and have mode 0600";
        return std::nullopt;
    }
    char buf[512];
    // The loop stops once 4096 or more bytes are gathered, and a final read may add up to 511
    // more.
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0 && secret.size() < 4096) secret.append(buf, static_cast<size_t>(n));
    ::close(fd);
    // A trailing newline, carriage return or space is dropped, so the newline that EnsureSecret
    // writes is not part of the secret.
    while (!secret.empty() && (secret.back() == '\n' || secret.back() == '\r' || secret.back() == ' '))
        secret.pop_back();
    if (secret.empty()) {
        *error = "The shared secret file " + p.string() + " is empty";
        return std::nullopt;
    }
    return secret;
}

std::optional<std::string> EnsureSecret(std::string* error) {
    static std::mutex m;
    // Serialises creation within this process so that two threads do not write two different
    // secrets.
    std::lock_guard lock(m);
    if (!fs::exists(SecretPath())) {
        unsigned char raw[kSecretBytes];
        // Creates the file only when none exists; an existing file, even with a wrong mode, is
        // kept and then refused by ReadSecret.
        if (RAND_bytes(raw, sizeof raw) != 1 || !WritePrivateFile(SecretPath(), ToHex(raw, sizeof raw) + "\n")) {
            *error = "Cannot write the shared secret file " + SecretPath().string();
            return std::nullopt;
        }
    }
    // A new file is read back through the same checks as an existing one.
    return ReadSecret(error);
}

std::optional<Credentials> EnsureServerCredentials(std::string* error) {
    static std::mutex m;
    std::lock_guard lock(m);
    fs::path dir = PrivateDir(ConfigDir() / "tls");
    Credentials c{dir / "server.crt", dir / "server.key"};
    // Both files must exist to be reused; if either is missing, both are made anew.
    if (fs::exists(c.certificate) && fs::exists(c.key)) return c;

    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    bool ok = key && cert;
    if (ok) {
        // The value 2 means an X.509 version 3 certificate.
        X509_set_version(cert, 2);
        unsigned char serial[8];
        RAND_bytes(serial, sizeof serial);
        // Clearing the top bit keeps the 8-byte serial number positive.
        serial[0] &= 0x7F;
        BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
        BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert));
        BN_free(bn);
        // Valid from an hour ago, which tolerates a clock a little behind, until ten years from
        // now.
        X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
        X509_gmtime_adj(X509_getm_notAfter(cert), 10L * 365 * 24 * 3600);
        X509_set_pubkey(cert, key);
        X509_NAME* name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("mailvyx"),
                                   -1, -1, 0);
        // Issuer equals subject: the certificate is signed with its own key.
        X509_set_issuer_name(cert, name);
        ok = X509_sign(cert, key, EVP_sha256()) > 0;
    }
    if (ok) {
        std::string keyPem = PemOf(
            [](BIO* b, void* k) {
                return PEM_write_bio_PrivateKey(b, static_cast<EVP_PKEY*>(k), nullptr, nullptr, 0, nullptr,
                                                nullptr);
            },
            key);
        std::string certPem = PemOf([](BIO* b, void* x) { return PEM_write_bio_X509(b, static_cast<X509*>(x)); }, cert);
        // The key is written before the certificate; if the certificate write fails, the key alone
        // does not count as present on the next call.
        ok = !keyPem.empty() && !certPem.empty() && WritePrivateFile(c.key, keyPem) &&
             WritePrivateFile(c.certificate, certPem);
    }
    if (!ok) *error = "Cannot make the server certificate: " + LastSslError();
    // Both objects are freed on every path, since the files now hold what is needed.
    X509_free(cert);
    EVP_PKEY_free(key);
    if (!ok) return std::nullopt;
    return c;
}

std::unique_ptr<wire::Stream> AcceptTls(int fd, const Credentials& creds, std::string* error) {
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    if (!ctx) {
        ::close(fd);
        *error = LastSslError();
        return nullptr;
    }
    // At least TLS 1.3.
    SSL_CTX_set_min_proto_version(ctx, TLS1_3_VERSION);
    // Until the stream exists, fd and ctx are released here on failure.
    if (SSL_CTX_use_certificate_file(ctx, creds.certificate.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_use_PrivateKey_file(ctx, creds.key.c_str(), SSL_FILETYPE_PEM) != 1) {
        *error = "Cannot load the server certificate: " + LastSslError();
        SSL_CTX_free(ctx);
        ::close(fd);
        return nullptr;
    }
    // From here the stream owns fd and ctx; a failed handshake destroys it, which closes fd.
    auto s = std::make_unique<TlsStream>(fd, ctx);
    if (!s->Handshake(true, error)) return nullptr;
    return s;
}

std::unique_ptr<wire::Stream> ConnectTls(int fd, std::string* error) {
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    if (!ctx) {
        ::close(fd);
        *error = LastSslError();
        return nullptr;
    }
    SSL_CTX_set_min_proto_version(ctx, TLS1_3_VERSION);
    // The certificate is self-made, so it proves nothing by itself: the server proves itself by the
    // secret bound to this session (Proof), which the client checks before it trusts an answer.
    SSL_CTX_set_verify(ctx, SSL_VERIFY_NONE, nullptr);
    auto s = std::make_unique<TlsStream>(fd, ctx);
    if (!s->Handshake(false, error)) return nullptr;
    return s;
}

std::string Proof(const std::string& secret, wire::Stream& session, const std::string& role) {
    std::string binding = session.ChannelBinding();
    // Without a binding the proof is empty, and SameBytes never accepts an empty value.
    if (binding.empty()) return {};
    // The role comes first, followed by a NUL, so the client's and the server's proofs on one
    // session differ and cannot be swapped.
    std::string message = role + '\0' + binding;
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    // HMAC-SHA256 keyed with the secret, so len comes out as 32.
    HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()),
         reinterpret_cast<const unsigned char*>(message.data()), message.size(), out, &len);
    return std::string(reinterpret_cast<char*>(out), len);
}

bool SameBytes(const std::string& a, const std::string& b) {
    // Different sizes or empty input never match.
    if (a.size() != b.size() || a.empty()) return false;
    unsigned char diff = 0;
    // Every byte is compared, with no early exit at the first difference.
    for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

}  // namespace com::tls
