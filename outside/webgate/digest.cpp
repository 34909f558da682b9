/*
 * Issues and checks HTTP Digest challenges for the administration pages. DigestChallenge draws a
 * random nonce, remembers it in a bounded list shared by all threads, and returns the header line.
 * CheckDigest parses the answer and requires a remembered nonce, the realm, a uri equal to the
 * request target and the administrator's name. It then recomputes the MD5 response from the stored
 * HA1. ForgetNonces empties the list.
 */
#include "outside/webgate/digest.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>

#include "common/clock.h"
#include "outside/mailxfer/admin.h"

namespace webgate {
namespace {

// Guards nonces, which challenges and checks touch from many request threads.
std::mutex nonceMu;
std::deque<std::string> nonces;

// The key="value" pairs of a Digest header (values may be quoted).
std::map<std::string, std::string> Parse(std::string_view s) {
    std::map<std::string, std::string> out;
    std::size_t i = 0;
    // Each pass skips separators and takes a key up to '=', lowercased. It then reads either a
    // quoted value, where a backslash takes the next character literally, or an unquoted value up
    // to the next comma. For example `username="a\"b", qop=auth` gives username a"b and qop auth.
    // A later duplicate key replaces the earlier one.
    while (i < s.size()) {
        while (i < s.size() && (s[i] == ' ' || s[i] == ',' || s[i] == '\t')) ++i;
        std::size_t eq = s.find('=', i);
        if (eq == std::string_view::npos) break;
        std::string key(s.substr(i, eq - i));
        while (!key.empty() && key.back() == ' ') key.pop_back();
        for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        i = eq + 1;
        std::string value;
        if (i < s.size() && s[i] == '"') {
            ++i;
            while (i < s.size() && s[i] != '"') {
                if (s[i] == '\\' && i + 1 < s.size()) ++i;
                value.push_back(s[i++]);
            }
            ++i;
        } else {
            std::size_t end = s.find(',', i);
            value = std::string(s.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i));
            while (!value.empty() && value.back() == ' ') value.pop_back();
            i = end == std::string_view::npos ? s.size() : end;
        }
        out[key] = value;
    }
    return out;
}

}  // namespace

std::string DigestChallenge() {
    char nonce[33];
    auto& random = common::GetRandom();
    std::snprintf(nonce, sizeof nonce, "%08x%08x%08x%08x", random.Next32(), random.Next32(), random.Next32(),
                  random.Next32());
    {
        std::lock_guard lock(nonceMu);
        nonces.emplace_back(nonce);
        // Only the kNoncesKept most recent nonces stay; answers to older challenges are refused as
        // unknown.
        if (nonces.size() > kNoncesKept) nonces.pop_front();
    }
    return std::string("WWW-Authenticate: Digest realm=\"") + kRealm + "\", qop=\"auth\", algorithm=MD5, nonce=\"" +
           nonce + "\"\r\n";
}

std::optional<std::string> CheckDigest(std::string_view authorization, std::string_view method,
                                       std::string_view target) {
    if (authorization.size() < 7 || authorization.substr(0, 7) != "Digest ") return std::nullopt;
    auto f = Parse(authorization.substr(7));
    // operator[] inserts an empty entry for a missing key, so an absent field compares as an empty
    // string.
    const std::string user = f["username"];
    if (f["realm"] != kRealm || f["uri"] != target || user.empty()) return std::nullopt;
    {
        std::lock_guard lock(nonceMu);
        if (std::find(nonces.begin(), nonces.end(), f["nonce"]) == nonces.end()) return std::nullopt;
    }
    if (user != mailxfer::AdminUser()) return std::nullopt;
    std::string ha1 = mailxfer::AdminDigest();
    if (ha1.empty()) return std::nullopt;
    // HA2 is built from the uri field, which was already required to equal the request target.
    std::string ha2 = mailxfer::MD5Digest(std::string(method) + ":" + f["uri"]);
    std::string expected;
    // With qop the response covers nonce, nc, cnonce and "auth" besides HA1 and HA2. Without qop
    // it covers only HA1, nonce and HA2.
    if (f.count("qop")) {
        if (f["qop"] != "auth") return std::nullopt;
        expected = mailxfer::MD5Digest(ha1 + ":" + f["nonce"] + ":" + f["nc"] + ":" + f["cnonce"] + ":auth:" + ha2);
    } else {
        expected = mailxfer::MD5Digest(ha1 + ":" + f["nonce"] + ":" + ha2);
    }
    if (f["response"] != expected) return std::nullopt;
    return user;
}

void ForgetNonces() {
    std::lock_guard lock(nonceMu);
    nonces.clear();
}

}  // namespace webgate
