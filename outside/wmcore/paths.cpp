#include "outside/wmcore/paths.h"

#include <cctype>
#include <string>
#include <vector>

#include "common/data_root.h"

namespace wmcore {
namespace {

bool SameNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Joins `rest` (slash-separated) below `root`, dropping "." and refusing to climb above `root`.
std::filesystem::path JoinBelow(const std::filesystem::path& root, std::string_view rest) {
    std::vector<std::string> parts;
    std::size_t pos = 0;
    while (pos <= rest.size()) {
        std::size_t next = rest.find('/', pos);
        if (next == std::string_view::npos) next = rest.size();
        std::string part(rest.substr(pos, next - pos));
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        pos = next + 1;
    }
    std::filesystem::path out = root;
    for (const auto& p : parts) out /= p;
    if (!rest.empty() && rest.back() == '/' && !parts.empty()) out /= "";
    return out;
}

}  // namespace

std::filesystem::path DriveRoot(char letter) {
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
    return common::DataRoot() / "drives" / std::string(1, lower);
}

std::filesystem::path ResolveCase(const std::filesystem::path& path) {
    std::error_code ec;
    if (path.empty() || std::filesystem::exists(path, ec)) return path;
    std::filesystem::path out;
    bool searching = true;
    for (const auto& part : path) {
        if (out.empty()) {
            out = part;
            continue;
        }
        if (searching && !part.empty()) {
            const auto candidate = out / part;
            if (!std::filesystem::exists(candidate, ec)) {
                bool found = false;
                for (auto it = std::filesystem::directory_iterator(out, ec);
                     !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
                    if (SameNoCase(it->path().filename().string(), part.string())) {
                        out /= it->path().filename();
                        found = true;
                        break;
                    }
                }
                ec.clear();
                if (found) continue;
                searching = false;
            }
        }
        out /= part;
    }
    return out;
}

std::filesystem::path HostPath(std::string_view storePath) {
    std::string p(storePath);
    for (char& c : p)
        if (c == '\\') c = '/';
    std::filesystem::path base;
    if (p.size() >= 2 && p[1] == ':' && std::isalpha(static_cast<unsigned char>(p[0]))) {
        base = JoinBelow(DriveRoot(p[0]), std::string_view(p).substr(2));
    } else if (p.size() >= 2 && p[0] == '/' && p[1] == '/') {
        base = JoinBelow(common::DataRoot() / "unc", std::string_view(p).substr(2));
    } else {
        base = p;
    }
    return ResolveCase(base);
}

}  // namespace wmcore
