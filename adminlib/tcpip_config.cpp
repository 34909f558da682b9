/*
 * Reads, writes and combines the TCP/IP record and the connection blocks. GetTCPIPConfig starts
 * from DefaultTcpRecord and overlays the file's first 3071 bytes, and SaveTCPIPConfig replaces the
 * file. UpdateTCPIPConfig chains the two so a change is saved only after a successful read.
 * EffectiveBlock takes the blocks for a connection type from the session's configuration record
 * and from the leading block of the TCP/IP record, merging them with CombineBlocks for combined
 * types.
 */
#include "adminlib/tcpip_config.h"

#include <algorithm>
#include <cstring>

#include "adminlib/admin_session.h"
#include "adminlib/core_binding.h"
#include "common/atomic_file.h"
#include "common/record.h"
#include "outside/wmcore/paths.h"

namespace adminlib {
namespace {

std::string TcpPath() {
    return GetLaunchDir() + "MVYX.TCP";
}

// A negative value means no limit and acts as the identity: (-1, -1) gives -1, (-1, 5000) gives
// 5000, and (3000, 5000) gives 3000.
std::int32_t SmallerLimit(std::int32_t a, std::int32_t b) {
    if (a < 0 && b < 0) return -1;
    if (a < 0) return b;
    if (b < 0) return a;
    return std::min(a, b);
}

ConnectionBlock EmiBlock(int kind) {
    ConnectionBlock b{};
    // Without a configuration record the block stays all zeros.
    if (const std::uint8_t* rec = GetEMIRecord())
        std::memcpy(b.data(),
                    rec + kEmiConnectionBlocks + kConnectionBlockSize * static_cast<std::size_t>(kind),
                    kConnectionBlockSize);
    return b;
}

}  // namespace

TcpRecord DefaultTcpRecord() {
    TcpRecord r{};
    common::RecordWriter w(r);
    // Defaults: every time slot allowed, flags 8, no size limits, at least one message, and the
    // first port set to "mailvyx".
    w.Fill(block::kInTimes, kTimeMatrixSize, 1);
    w.Fill(block::kOutTimes, kTimeMatrixSize, 1);
    w.U16(block::kFlags, 8);
    w.I32(block::kMaxOutSize, -1);
    w.I32(block::kMaxInSize, -1);
    w.I16(block::kMinMessages, 1);
    w.ShortStr(tcp::Port(1), 16, tcp::kDefaultPort);
    return r;
}

int GetTCPIPConfig(TcpRecord& record) {
    if (!HasSession()) return kErrMailIsNotInitialized;
    record = DefaultTcpRecord();
    const auto path = wmcore::HostPath(TcpPath());
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return 0;
    const auto bytes = common::ReadFileBytes(path);
    // A longer file is accepted and its extra bytes ignored. A shorter one returns 615 with the
    // default record already in place.
    if (!bytes || bytes->size() < kTcpRecordSize) return kErrReadTCPIPConfigFile;
    std::memcpy(record.data(), bytes->data(), kTcpRecordSize);
    return 0;
}

int SaveTCPIPConfig(const TcpRecord& record) {
    if (!HasSession()) return kErrMailIsNotInitialized;
    return common::WriteFileAtomic(wmcore::HostPath(TcpPath()), std::span<const std::uint8_t>(record))
               ? kErrWritingTCPIPConfigFile
               : 0;
}

int UpdateTCPIPConfig(const std::function<void(TcpRecord&)>& change) {
    TcpRecord record;
    if (const int r = GetTCPIPConfig(record); r != 0) return r;
    change(record);
    return SaveTCPIPConfig(record);
}

ConnectionBlock CombineBlocks(const ConnectionBlock& a, const ConnectionBlock& b) {
    ConnectionBlock c{};
    const common::RecordView va(a), vb(b);
    common::RecordWriter w(c);
    w.U16(block::kFlags, va.U16(block::kFlags) & vb.U16(block::kFlags));
    w.I32(block::kMaxOutSize, SmallerLimit(va.I32(block::kMaxOutSize), vb.I32(block::kMaxOutSize)));
    w.I32(block::kMaxInSize, SmallerLimit(va.I32(block::kMaxInSize), vb.I32(block::kMaxInSize)));
    w.I16(block::kMinMessages, std::min(va.I16(block::kMinMessages), vb.I16(block::kMinMessages)));
    w.I16(block::kWaitStandard, std::max(va.I16(block::kWaitStandard), vb.I16(block::kWaitStandard)));
    w.I16(block::kWaitLow, std::max(va.I16(block::kWaitLow), vb.I16(block::kWaitLow)));
    // The first 672 bytes are the in and out time matrices. A slot stays allowed only when both
    // blocks allow it: a[5] = 1 and b[5] = 0 give 0.
    for (std::size_t i = 0; i < 2 * kTimeMatrixSize; ++i) c[i] = (a[i] != 0 && b[i] != 0) ? 1 : 0;
    return c;
}

bool EffectiveBlock(int connectionType, ConnectionBlock& out, const TcpRecord* tcpRecord) {
    out.fill(0);
    TcpRecord tcpOwn;
    if (!tcpRecord) {
        if (GetTCPIPConfig(tcpOwn) != 0) return false;
        tcpRecord = &tcpOwn;
    }
    ConnectionBlock tcpBlock{};
    // The TCP/IP block is the first 956 bytes of the TCP/IP record.
    std::memcpy(tcpBlock.data(), tcpRecord->data(), kConnectionBlockSize);
    switch (connectionType) {
        case ctDialUp:
            out = EmiBlock(kBlockDialUp);
            break;
        case ctX25:
            out = EmiBlock(kBlockX25);
            break;
        case ctServer1:
        case ctServer2:
            out = EmiBlock(kBlockServer);
            break;
        case ctDialUpX25:
            out = CombineBlocks(EmiBlock(kBlockDialUp), EmiBlock(kBlockX25));
            break;
        case ctTCPIP:
            out = tcpBlock;
            break;
        case ctDialUpTCPIP:
            out = CombineBlocks(EmiBlock(kBlockDialUp), tcpBlock);
            break;
        case ctX25TCPIP:
            out = CombineBlocks(EmiBlock(kBlockX25), tcpBlock);
            break;
        case ctDialUpX25TCPIP:
            // The result does not depend on the order of the pairwise combining, since each field
            // is combined with AND, min or max.
            out = CombineBlocks(CombineBlocks(EmiBlock(kBlockDialUp), EmiBlock(kBlockX25)), tcpBlock);
            break;
        default:
            // The result is still true, with an all-zero block.
            break;  // routing offices and unknown types: no block
    }
    return true;
}

}  // namespace adminlib
