#pragma once
// Field access over a byte buffer for records stored in files or exchanged as bytes: little-endian
// integers, IEEE doubles, length-prefixed short strings and fixed arrays at named offsets. Every access is
// bounds-checked (std::out_of_range), so a short or damaged record can never be read past its end.
// Texts are UTF-8 on this side and the record's code page (Windows-1250 unless told otherwise) in the bytes.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace common {

enum class CodePage { kCp1250, kCp852, kRaw };

std::string DecodeText(std::string_view bytes, CodePage cp);
std::string EncodeText(std::string_view utf8, CodePage cp);

class RecordView {
public:
    explicit RecordView(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::size_t size() const { return bytes_.size(); }

    std::uint8_t U8(std::size_t off) const;
    std::uint16_t U16(std::size_t off) const;
    std::int16_t I16(std::size_t off) const { return static_cast<std::int16_t>(U16(off)); }
    std::uint32_t U32(std::size_t off) const;
    std::int32_t I32(std::size_t off) const { return static_cast<std::int32_t>(U32(off)); }
    double F64(std::size_t off) const;
    // A 32-bit flag: any non-zero value is on.
    bool Flag32(std::size_t off) const { return U32(off) != 0; }
    // Short string: one length byte, then `maxLen` bytes of room. A length byte above `maxLen` is cut.
    std::string ShortStr(std::size_t off, std::size_t maxLen, CodePage cp = CodePage::kCp1250) const;
    // Zero-terminated text in a fixed field of `width` bytes.
    std::string CStr(std::size_t off, std::size_t width, CodePage cp = CodePage::kCp1250) const;
    std::span<const std::uint8_t> Bytes(std::size_t off, std::size_t len) const;

private:
    void Check(std::size_t off, std::size_t len) const;
    std::span<const std::uint8_t> bytes_;
};

class RecordWriter {
public:
    explicit RecordWriter(std::span<std::uint8_t> bytes) : bytes_(bytes) {}
    std::size_t size() const { return bytes_.size(); }

    void U8(std::size_t off, std::uint8_t v);
    void U16(std::size_t off, std::uint16_t v);
    void I16(std::size_t off, std::int16_t v) { U16(off, static_cast<std::uint16_t>(v)); }
    void U32(std::size_t off, std::uint32_t v);
    void I32(std::size_t off, std::int32_t v) { U32(off, static_cast<std::uint32_t>(v)); }
    void F64(std::size_t off, double v);
    // Writes -1 for on and 0 for off.
    void Flag32(std::size_t off, bool on) { U32(off, on ? 0xFFFFFFFFu : 0u); }
    // Writes the length byte and the text cut to `maxLen` characters; the rest of the room is left as is.
    void ShortStr(std::size_t off, std::size_t maxLen, std::string_view utf8, CodePage cp = CodePage::kCp1250);
    // Writes the text cut to `width - 1` bytes and zero-fills the rest of the field.
    void CStr(std::size_t off, std::size_t width, std::string_view utf8, CodePage cp = CodePage::kCp1250);
    void Bytes(std::size_t off, std::span<const std::uint8_t> data);
    void Fill(std::size_t off, std::size_t len, std::uint8_t value);

private:
    void Check(std::size_t off, std::size_t len) const;
    std::span<std::uint8_t> bytes_;
};

using Bytes = std::vector<std::uint8_t>;

inline std::span<const std::uint8_t> AsBytes(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}
inline std::string_view AsChars(std::span<const std::uint8_t> b) {
    return {reinterpret_cast<const char*>(b.data()), b.size()};
}

}  // namespace common
