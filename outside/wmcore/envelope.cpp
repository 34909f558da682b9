/*
 * Fills a new outgoing envelope for the session user. It clears the record, draws a message
 * number, writes the sender participant from the session and the configuration record, stamps the
 * office's time in DOS date-time form, and stores the caller's two marks. The time comes from the
 * attached file server for NET offices and from the local clock otherwise.
 */
#include "outside/wmcore/envelope.h"

#include <cstdio>
#include <span>
#include <string>

#include "common/codepage.h"
#include "common/record.h"
#include "outside/wmcore/bindery.h"
#include "outside/wmcore/config.h"
#include "outside/wmcore/core_time.h"
#include "outside/wmcore/message_numbers.h"
#include "outside/wmcore/session.h"

namespace wmcore {
namespace {

constexpr int kErrEnvelopeRead = 21;
constexpr int kErrEnvelopeWrite = 25;
constexpr std::size_t kOfficeNameOffset = 1024;  // of the configuration record, string[8]
constexpr char kLocalUserKind = 'L';

std::uint32_t ToDos(const WmDateTime& t) {
    // Two-digit years 80 to 99 map to 19xx and the rest to 20xx. For example, 24 gives 2024,
    // stored as a year field of 44. Seconds are stored halved, so 59 becomes 29.
    const unsigned year = t.year > 79 ? 1900u + t.year : 2000u + t.year;
    // A year outside the DOS range gives a fixed value; in this layout it reads as day 1, month 1,
    // year offset 0.
    if (year < 1980 || year > 2107) return 0x00210000u;
    return (static_cast<std::uint32_t>(year - 1980) << 25) | (static_cast<std::uint32_t>(t.month) << 21) |
           (static_cast<std::uint32_t>(t.day) << 16) | (static_cast<std::uint32_t>(t.hour) << 11) |
           (static_cast<std::uint32_t>(t.minute) << 5) | (t.second / 2u);
}

// The post office's clock: a NET office's attached server, else this computer.
std::uint32_t PostOfficeTime() {
    WmDateTime t;
    // If the server's time cannot be read, the local clock is used instead.
    if (wmGetMailType() == kMailNet && wmGetFileServerDateTime(t)) return ToDos(t);
    wmGetDateTime(t);
    return ToDos(t);
}

}  // namespace

int wmPripravPruvodku(std::uint8_t* envelope, std::uint8_t mark1, std::uint8_t mark2) {
    if (envelope == nullptr) return kErrEnvelopeRead;
    std::span<std::uint8_t> bytes(envelope, kEnvelopeSize);
    common::RecordWriter w(bytes);
    w.Fill(0, kEnvelopeSize, 0);
    std::uint32_t number = 0;
    // A failure here returns 25 with the envelope already cleared.
    if (!wmNewMessageNumber(number)) return kErrEnvelopeWrite;

    using namespace envelope;
    const auto cp852 = common::CodePage::kCp852;
    w.ShortStr(kSender + participant::kName, participant::kNameLen, wmGetUserName(), cp852);
    // Without a loaded configuration record, the sender's office field stays empty.
    if (const std::uint8_t* record = wmGetEMIPointer()) {
        const common::RecordView v(std::span<const std::uint8_t>(record, kEmiRecordSize));
        w.ShortStr(kSender + participant::kOffice, participant::kOfficeLen, v.ShortStr(kOfficeNameOffset, 8), cp852);
    }
    w.U8(kSender + participant::kKind, kLocalUserKind);
    char id[16];
    std::snprintf(id, sizeof id, "%08X", wmGetUserId());
    w.ShortStr(kSender + participant::kId, participant::kIdLen, id, common::CodePage::kRaw);

    // A single reading feeds all three time fields, so they always agree.
    const std::uint32_t now = PostOfficeTime();
    w.U32(kDate, now);
    w.U32(kDate2, now);
    w.U32(kTimeStamp, now);
    w.U32(kMessageNumber, number);
    w.U32(kMimeIdHigh, number);
    std::uint16_t flags2 = 0;
    if (mark1) flags2 |= kFlags2Mark1;
    if (mark2) flags2 |= kFlags2Mark2;
    w.U16(kFlags2, flags2);
    return 0;
}

}  // namespace wmcore
