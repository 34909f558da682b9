/*
 * Builds list-file headers by writing fields at fixed offsets with RecordWriter. It also reads a
 * header from disk, recognising the database-system form by its leading length-prefixed marker and
 * converting it into an equivalent kind-3 header.
 */
#include "store/list_header.h"

#include <cstring>

#include "common/record.h"
#include "store/io_state.h"
#include "store/record_file.h"

namespace store {

ListHeaderBytes MakeListHeader(std::uint8_t kind, std::string_view title, std::uint16_t count) {
    ListHeaderBytes h{};
    common::RecordWriter w(h);
    w.U8(listhdr::kKind, kind);
    w.ShortStr(listhdr::kVersion, 4, kListVersion, common::CodePage::kRaw);
    w.ShortStr(listhdr::kMaker, listhdr::kMakerLen, kListMaker, common::CodePage::kRaw);
    w.ShortStr(listhdr::kTitle, 60, title, common::CodePage::kCp852);
    w.U16(listhdr::kCount, count);
    return h;
}

bool ReadListFileHeader(std::string_view path, bool& dbForm, ListHeaderBytes& header) {
    dbForm = false;
    header.fill(0);
    RecordFile f{std::string(path)};
    SetDefaultOpenMode(kOpenReadShareAll);
    WinReset(f, 1);
    if (TakeIOResult() != 0) return false;
    std::uint8_t buf[kListHeaderSize] = {};
    std::uint32_t done = 0;
    WinBlockRead(f, buf, kListHeaderSize, &done);
    TakeIOResult();
    WinCloseFile(f);
    TakeIOResult();
    const std::size_t markerLen = sizeof kDbSystemMarker - 1;
    // The marker form needs at least the length byte, the marker text and a 32-bit count after it.
    if (done >= markerLen + 1 + 4 && buf[0] == markerLen && std::memcmp(buf + 1, kDbSystemMarker, markerLen) == 0) {
        // The 32-bit count is cut to 16 bits for the header; for example, 70000 becomes 4464.
        const std::uint32_t count = common::RecordView(std::span<const std::uint8_t>(buf, done)).U32(markerLen + 1);
        header = MakeListHeader(3, "", static_cast<std::uint16_t>(count));
        // MakeListHeader always writes "2.00", so the version is overwritten afterwards.
        common::RecordWriter(header).ShortStr(listhdr::kVersion, 4, "1.00", common::CodePage::kRaw);
        dbForm = true;
        return true;
    }
    // Read and close errors were cleared above, so only the byte count decides here. A short file,
    // including an empty one, yields no header.
    if (done != kListHeaderSize) return false;
    std::memcpy(header.data(), buf, kListHeaderSize);
    return true;
}

}  // namespace store
