#pragma once
// The server end of calls from other processes and computers. It offers the classes registered in
// this process (classes::Register) on a Unix socket private to the account that runs it, and
// optionally on a TCP address with TLS and the shared secret. Every client connection has its own
// table of the objects handed out to it; a client's release releases the object, and a dropped
// connection releases all of that client's objects.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace com {

class ObjectServer {
public:
    ObjectServer();
    ~ObjectServer();
    ObjectServer(const ObjectServer&) = delete;
    ObjectServer& operator=(const ObjectServer&) = delete;

    // Listens on the socket (its folder made 0700, the socket 0600); only peers of this account are
    // served. Throws ComError when the socket cannot be made or another server answers on it.
    void ListenUnix(const std::filesystem::path& socketPath);
    // Listens with TLS and the shared secret (made when missing); returns the port bound (port 0
    // picks a free one). Throws ComError on failure.
    uint16_t ListenTcp(const std::string& host, uint16_t port);
    // Closes the listeners and every connection (their objects are released) and waits for the
    // connection threads.
    void Stop();

    size_t ConnectionCount() const;
    // Calls served so far (all connections); for diagnostics and tests.
    uint64_t CallCount() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace com
