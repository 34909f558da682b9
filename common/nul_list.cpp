/*
 * Builds and parses NUL-separated lists. JoinNulList drops empty items, and SplitNulList stops at
 * the first empty text, so splitting a joined list gives back exactly the non-empty items in their
 * order.
 */
#include "common/nul_list.h"

namespace common {

std::string JoinNulList(const std::vector<std::string>& items) {
    std::string out;
    for (const auto& item : items) {
        if (item.empty()) continue;  // an empty text would close the list early
        out += item;
        out += '\0';
    }
    out += '\0';
    return out;
}

std::vector<std::string> SplitNulList(std::string_view bytes) {
    std::vector<std::string> items;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        const std::size_t end = bytes.find('\0', pos);
        const std::size_t stop = end == std::string_view::npos ? bytes.size() : end;
        // Two NULs in a row end the list, and any bytes after them are ignored.
        if (stop == pos) break;
        items.emplace_back(bytes.substr(pos, stop - pos));
        pos = stop + 1;
    }
    return items;
}

}  // namespace common
