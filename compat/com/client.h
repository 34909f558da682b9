#pragma once
// The client end: a connection to an object server and the proxies that stand for the server's
// objects in this process. A proxy is an IDispatch; calling it is a round trip on its connection,
// releasing its last reference releases the object on the server. When the connection drops, every
// call of its proxies fails with RPC_E_DISCONNECTED.
#include <filesystem>
#include <memory>
#include <string>

#include "compat/com/dispatch.h"

namespace com {

class ClientConnection;

// Connects to a local server's socket; checks that the server runs under this account.
std::shared_ptr<ClientConnection> ConnectUnix(const std::filesystem::path& socketPath, HRESULT* hr,
                                              std::string* error);
// Connects over TCP with TLS and proves the shared secret (and checks the server's proof).
std::shared_ptr<ClientConnection> ConnectTcp(const std::string& host, uint16_t port, const std::string& secret,
                                             HRESULT* hr, std::string* error);

// Creates an object of the class on the connection's server; the proxy keeps the connection.
HRESULT RemoteCreate(const std::shared_ptr<ClientConnection>& conn, const Guid& clsid, Ptr<IDispatch>* out,
                     std::string* error);

// True for a proxy (an object of another process).
bool IsProxy(IDispatch* d);

}  // namespace com
