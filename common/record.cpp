/*
 * Implements the text codecs and the bounds-checked little-endian field reader and writer over a
 * span the caller owns. Each accessor calls Check before touching the bytes, so an offset or
 * length past the end throws std::out_of_range before anything is written. Texts pass through
 * EncodeText and DecodeText, which choose the code-page converter; kRaw bytes are copied as they
 * are.
 */
#include "common/record.h"

#include <cstring>
#include <stdexcept>

#include "common/codepage.h"
#include "common/dos_codepage.h"

namespace common {

// kRaw breaks out of the switch to the plain copy below, as does any value outside the enum.
std::string DecodeText(std::string_view bytes, CodePage cp) {
    switch (cp) {
        case CodePage::kCp1250: return Cp1250ToUtf8(bytes);
        case CodePage::kCp852: return Cp852ToUtf8(bytes);
        case CodePage::kRaw: break;
    }
    return std::string(bytes);
}

std::string EncodeText(std::string_view utf8, CodePage cp) {
    switch (cp) {
        case CodePage::kCp1250: return Utf8ToCp1250(utf8);
        case CodePage::kCp852: return Utf8ToCp852(utf8);
        case CodePage::kRaw: break;
    }
    return std::string(utf8);
}

void RecordView::Check(std::size_t off, std::size_t len) const {
    // The offset is tested first and the length by subtraction, so off + len can never overflow
    // size_t. With a 32-byte buffer, off 30 and len 4 give 4 > 2, so the call throws.
    if (off > bytes_.size() || len > bytes_.size() - off) throw std::out_of_range("record field out of range");
}

std::uint8_t RecordView::U8(std::size_t off) const {
    Check(off, 1);
    return bytes_[off];
}

std::uint16_t RecordView::U16(std::size_t off) const {
    Check(off, 2);
    return static_cast<std::uint16_t>(bytes_[off] | (bytes_[off + 1] << 8));
}

std::uint32_t RecordView::U32(std::size_t off) const {
    Check(off, 4);
    return static_cast<std::uint32_t>(bytes_[off]) | (static_cast<std::uint32_t>(bytes_[off + 1]) << 8) |
           (static_cast<std::uint32_t>(bytes_[off + 2]) << 16) | (static_cast<std::uint32_t>(bytes_[off + 3]) << 24);
}

double RecordView::F64(std::size_t off) const {
    Check(off, 8);
    std::uint64_t bits = 0;
    // The loop walks from the last byte down, so bytes_[off] ends up as the low byte. memcpy then
    // reinterprets the 64 bits as a double.
    for (int i = 7; i >= 0; --i) bits = (bits << 8) | bytes_[off + i];
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

std::string RecordView::ShortStr(std::size_t off, std::size_t maxLen, CodePage cp) const {
    Check(off, 1);
    std::size_t len = bytes_[off];
    // A damaged length byte is clamped to the room. The second Check still rejects a buffer
    // shorter than 1 + len.
    if (len > maxLen) len = maxLen;
    Check(off + 1, len);
    return DecodeText(AsChars(bytes_.subspan(off + 1, len)), cp);
}

std::string RecordView::CStr(std::size_t off, std::size_t width, CodePage cp) const {
    Check(off, width);
    std::size_t len = 0;
    while (len < width && bytes_[off + len] != 0) ++len;
    return DecodeText(AsChars(bytes_.subspan(off, len)), cp);
}

std::span<const std::uint8_t> RecordView::Bytes(std::size_t off, std::size_t len) const {
    Check(off, len);
    return bytes_.subspan(off, len);
}

void RecordWriter::Check(std::size_t off, std::size_t len) const {
    if (off > bytes_.size() || len > bytes_.size() - off) throw std::out_of_range("record field out of range");
}

void RecordWriter::U8(std::size_t off, std::uint8_t v) {
    Check(off, 1);
    bytes_[off] = v;
}

void RecordWriter::U16(std::size_t off, std::uint16_t v) {
    Check(off, 2);
    bytes_[off] = static_cast<std::uint8_t>(v);
    bytes_[off + 1] = static_cast<std::uint8_t>(v >> 8);
}

void RecordWriter::U32(std::size_t off, std::uint32_t v) {
    Check(off, 4);
    for (int i = 0; i < 4; ++i) bytes_[off + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void RecordWriter::F64(std::size_t off, double v) {
    Check(off, 8);
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    for (int i = 0; i < 8; ++i) bytes_[off + i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

void RecordWriter::ShortStr(std::size_t off, std::size_t maxLen, std::string_view utf8, CodePage cp) {
    std::string enc = EncodeText(utf8, cp);
    // The cut counts encoded bytes, and the length byte records the size after the cut. For
    // example, maxLen 8 keeps 8 bytes.
    if (enc.size() > maxLen) enc.resize(maxLen);
    Check(off, 1 + enc.size());
    bytes_[off] = static_cast<std::uint8_t>(enc.size());
    std::memcpy(bytes_.data() + off + 1, enc.data(), enc.size());
}

void RecordWriter::CStr(std::size_t off, std::size_t width, std::string_view utf8, CodePage cp) {
    Check(off, width);
    // A zero-width field has no room even for the terminator, so nothing is written.
    if (width == 0) return;
    std::string enc = EncodeText(utf8, cp);
    // One byte is kept for the terminating NUL, so width 10 holds at most 9 text bytes.
    if (enc.size() > width - 1) enc.resize(width - 1);
    // Zeroing the whole field first both terminates the text and clears any older, longer
    // contents.
    std::memset(bytes_.data() + off, 0, width);
    std::memcpy(bytes_.data() + off, enc.data(), enc.size());
}

void RecordWriter::Bytes(std::size_t off, std::span<const std::uint8_t> data) {
    Check(off, data.size());
    // The empty check keeps memcpy away from a data pointer that may be null.
    if (!data.empty()) std::memcpy(bytes_.data() + off, data.data(), data.size());
}

void RecordWriter::Fill(std::size_t off, std::size_t len, std::uint8_t value) {
    Check(off, len);
    if (len) std::memset(bytes_.data() + off, value, len);
}

}  // namespace common
