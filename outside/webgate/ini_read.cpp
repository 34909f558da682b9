/*
 * Finds one key's value in an INI-style file. Lines are trimmed, and a bracketed line sets the
 * current section by a case-insensitive name match. The first key=value line in a matching section
 * whose key matches case-insensitively gives its trimmed value, converted from code page 1250 to
 * UTF-8. A missing file, section or key gives nullopt.
 */
#include "outside/webgate/ini_read.h"

#include <cctype>

#include "common/atomic_file.h"
#include "common/codepage.h"

namespace webgate {
namespace {

std::string_view Trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

}  // namespace

std::optional<std::string> ReadIniValue(const std::filesystem::path& file, std::string_view section,
                                        std::string_view key) {
    if (file.empty()) return std::nullopt;
    auto text = common::ReadFileText(file);
    if (!text) return std::nullopt;
    std::string_view rest = *text;
    bool inSection = false;
    while (!rest.empty()) {
        auto nl = rest.find('\n');
        std::string_view line = Trim(rest.substr(0, nl));
        // CR LF endings are handled because Trim's isspace removes the CR.
        rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            // A section name that appears again later switches matching back on, so the key is
            // searched in every occurrence and the first hit wins.
            inSection = EqualNoCase(Trim(line.substr(1, line.size() - 2)), section);
        } else if (inSection) {
            auto eq = line.find('=');
            if (eq != std::string_view::npos && EqualNoCase(Trim(line.substr(0, eq)), key))
                return common::Cp1250ToUtf8(Trim(line.substr(eq + 1)));
        }
    }
    return std::nullopt;
}

}  // namespace webgate
