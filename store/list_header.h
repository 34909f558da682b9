#pragma once
// The 122-byte header (TListFileHeader) of the store's fixed-record list files: kind byte, version
// "2.00", the maker's notice, a title and the record count; texts in CP852.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace store {

inline constexpr std::size_t kListHeaderSize = 122;
namespace listhdr {
inline constexpr std::size_t kKind = 0;
inline constexpr std::size_t kVersion = 1;  // string[4]
inline constexpr std::size_t kMaker = 6;    // short string
inline constexpr std::size_t kMakerLen = 20;
inline constexpr std::size_t kTitle = 27;   // string[60]
inline constexpr std::size_t kCount = 120;  // 16-bit
}  // namespace listhdr
inline constexpr char kListVersion[] = "2.00";
inline constexpr char kListMaker[] = "(c) Korvane";
// A database-system own list starts with this length-prefixed text instead of a header.
inline constexpr char kDbSystemMarker[] = "1.00Korvane DB-System";

using ListHeaderBytes = std::array<std::uint8_t, kListHeaderSize>;

// A header of `kind` with version, maker text, title (UTF-8, stored CP852) and count.
ListHeaderBytes MakeListHeader(std::uint8_t kind, std::string_view title, std::uint16_t count);
// Reads the header of a list file (read-only, shared): a database-system list yields a made-up header
// of kind 3 (version "1.00", empty title, the count after the marker) and sets `dbForm`. False when no
// header could be produced.
bool ReadListFileHeader(std::string_view path, bool& dbForm, ListHeaderBytes& header);

}  // namespace store
