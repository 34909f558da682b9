#pragma once
// A plain HTTP/1.1 request reader and response writer for one request per connection.
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace webgate {

struct HttpRequest {
    std::string method;
    std::string target;  // as sent: path and query
    std::string path;
    std::string query;
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
    std::string Header(std::string_view name) const;
};

inline constexpr std::size_t kMaxHeaderBytes = 16384;
inline constexpr std::size_t kMaxBodyBytes = 1 << 20;

// Reads one request from the socket. Returns the request, or the status code to refuse it with
// (400 malformed, 411 no length for a body, 413 too large, 0 when the client sent nothing).
struct ReadResult {
    std::optional<HttpRequest> request;
    int refuse = 0;
};
ReadResult ReadRequest(int fd);

std::string StatusText(int status);
// A complete response with Content-Length and "Connection: close".
std::string Response(int status, std::string_view contentType, std::string_view body,
                     std::string_view extraHeaders = {});

}  // namespace webgate
