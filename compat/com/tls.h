#pragma once
// Protection of calls between computers: TLS over the TCP connection, with a certificate the server
// makes for itself, and a shared secret that both ends read from a file only the administrator can
// read. The secret never travels: each end proves it holds it by a keyed hash over keying material
// of this very TLS session, so a proof cannot be relayed to another session.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "compat/com/wire.h"

namespace com::tls {

// DataRoot()/com: the folder of the secret and the server's certificate.
std::filesystem::path ConfigDir();
std::filesystem::path SecretPath();

// The secret; none (with the reason in *error) when the file is missing, empty, not owned by this
// account, or readable or writable by anybody else.
std::optional<std::string> ReadSecret(std::string* error);
// The server's side: makes a fresh random secret (mode 0600) when there is none.
std::optional<std::string> EnsureSecret(std::string* error);

struct Credentials {
    std::filesystem::path certificate;
    std::filesystem::path key;
};
// A self-signed certificate and its key under ConfigDir()/tls, made once (key 0600).
std::optional<Credentials> EnsureServerCredentials(std::string* error);

// TLS over a connected socket (the stream owns fd, also when the handshake fails).
std::unique_ptr<wire::Stream> AcceptTls(int fd, const Credentials& creds, std::string* error);
std::unique_ptr<wire::Stream> ConnectTls(int fd, std::string* error);

// The proof of the secret for one role ("client" or "server") on this session.
std::string Proof(const std::string& secret, wire::Stream& session, const std::string& role);
bool SameBytes(const std::string& a, const std::string& b);

}  // namespace com::tls
