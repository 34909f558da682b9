/*
 * Reads one HTTP/1.x request from a socket and builds plain responses. ReadRequest gathers bytes
 * until the blank line that ends the head, then splits the request line into method, target, path
 * and query. It stores headers under lowercased names, refuses transfer codings, and reads exactly
 * Content-Length body bytes. Every failure comes back as a status code instead of a request.
 * Response always ends with "Connection: close", one request per connection.
 */
#include "outside/webgate/http.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <charconv>

namespace webgate {
namespace {

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// Reads more bytes into `buf`; false at the end of the stream or on an error (time-out included).
bool ReadMore(int fd, std::string& buf) {
    char chunk[4096];
    for (;;) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        // A read interrupted by a signal is retried. End of stream, an error, or the receive
        // time-out set on the socket ends the read.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        buf.append(chunk, static_cast<std::size_t>(n));
        return true;
    }
}

}  // namespace

std::string HttpRequest::Header(std::string_view name) const {
    auto it = headers.find(Lower(name));
    return it == headers.end() ? std::string() : it->second;
}

ReadResult ReadRequest(int fd) {
    std::string buf;
    std::size_t end;
    // The limit is checked before each read, so the head may exceed kMaxHeaderBytes by up to one
    // 4096-byte chunk before the 413.
    while ((end = buf.find("\r\n\r\n")) == std::string::npos) {
        if (buf.size() > kMaxHeaderBytes) return {std::nullopt, 413};
        // A connection closed before any byte arrived gives 0, which the caller answers with
        // nothing. A partial head gives 400.
        if (!ReadMore(fd, buf)) return {std::nullopt, buf.empty() ? 0 : 400};
    }
    HttpRequest r;
    std::string_view head(buf.data(), end);
    std::size_t lineEnd = head.find("\r\n");
    std::string_view requestLine = head.substr(0, lineEnd);
    std::size_t s1 = requestLine.find(' ');
    // The method ends at the first space and the version starts after the last one, so "GET /a b
    // HTTP/1.1" keeps the target "/a b". A line with a single space (s1 == s2) is refused.
    std::size_t s2 = requestLine.rfind(' ');
    if (s1 == std::string_view::npos || s2 == s1 || requestLine.substr(s2 + 1).rfind("HTTP/1.", 0) != 0)
        return {std::nullopt, 400};
    r.method = std::string(requestLine.substr(0, s1));
    r.target = std::string(requestLine.substr(s1 + 1, s2 - s1 - 1));
    if (r.target.empty() || r.target.front() != '/') return {std::nullopt, 400};
    std::size_t q = r.target.find('?');
    r.path = r.target.substr(0, q);
    if (q != std::string::npos) r.query = r.target.substr(q + 1);
    std::string_view rest = lineEnd == std::string_view::npos ? std::string_view() : head.substr(lineEnd + 2);
    while (!rest.empty()) {
        std::size_t nl = rest.find("\r\n");
        std::string_view line = rest.substr(0, nl);
        rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 2);
        std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) return {std::nullopt, 400};
        // A repeated header keeps only its last value.
        r.headers[Lower(Trim(line.substr(0, colon)))] = std::string(Trim(line.substr(colon + 1)));
    }
    // Any transfer coding, chunked included, is refused rather than decoded.
    if (!r.Header("transfer-encoding").empty()) return {std::nullopt, 411};
    std::size_t length = 0;
    if (std::string cl = r.Header("content-length"); !cl.empty()) {
        // The whole trimmed value must be decimal digits: "5x" or "-1" give 400.
        auto [p, ec] = std::from_chars(cl.data(), cl.data() + cl.size(), length);
        if (ec != std::errc() || p != cl.data() + cl.size()) return {std::nullopt, 400};
        if (length > kMaxBodyBytes) return {std::nullopt, 413};
    }
    // Bytes read past the head already belong to the body. The resize below drops anything beyond
    // Content-Length.
    r.body = buf.substr(end + 4);
    while (r.body.size() < length)
        if (!ReadMore(fd, r.body)) return {std::nullopt, 400};
    r.body.resize(length);
    return {std::move(r), 0};
}

std::string StatusText(int status) {
    switch (status) {
        case 200: return "OK";
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 411: return "Length Required";
        case 413: return "Payload Too Large";
        case 500: return "Internal Server Error";
        case 503: return "Service Unavailable";
        default: return "Error";
    }
}

std::string Response(int status, std::string_view contentType, std::string_view body, std::string_view extraHeaders) {
    std::string out = "HTTP/1.1 " + std::to_string(status) + " " + StatusText(status) + "\r\n";
    out += "Server: MailVyx\r\n";
    if (!contentType.empty()) out += "Content-Type: " + std::string(contentType) + "\r\n";
    out += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    // extraHeaders must bring its own CR LF endings, as the challenge line does.
    out += extraHeaders;
    out += "Connection: close\r\n\r\n";
    out += body;
    return out;
}

}  // namespace webgate
