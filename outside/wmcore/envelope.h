#pragma once
// The envelope (TEnvelope) that heads every stored message: the first 430 bytes of its ".ZAS" file,
// also the body of a receipt (".POT") and the envelope of every message-list node. It is a byte
// record: callers read and write it field by field at the offsets below (common/record.h). Texts of
// the envelope are length-prefixed strings in the store's code page, CP852, unless the second flag
// word carries kFlags2WindowsTexts.
//
// Two participant records (Ucastnik, 71 bytes each) lie in it: the sender at offset 0 and the
// addressee at 142; a third at 71 keeps the delivered addressee of a forwarded message.
#include <cstddef>
#include <cstdint>

namespace wmcore {

inline constexpr std::size_t kEnvelopeSize = 430;

namespace participant {
inline constexpr std::size_t kSize = 71;
inline constexpr std::size_t kName = 0;         // JmenoUcastnika, string[30]
inline constexpr std::size_t kNameLen = 30;
inline constexpr std::size_t kOffice = 31;      // JmenoPosty, string[8]: post office or gateway
inline constexpr std::size_t kOfficeLen = 8;
inline constexpr std::size_t kKind = 40;        // DruhUcastnika, the kind letter
inline constexpr std::size_t kId = 41;          // IDUcastnika, string[8]
inline constexpr std::size_t kIdLen = 8;
inline constexpr std::size_t kNumber = 50;      // number or address text, string[20]
inline constexpr std::size_t kNumberLen = 20;
}  // namespace participant

namespace envelope {
inline constexpr std::size_t kSender = 0;              // Odesilatel
inline constexpr std::size_t kSenderKind = kSender + participant::kKind;  // 40
inline constexpr std::size_t kSenderId = kSender + participant::kId;      // 41
inline constexpr std::size_t kSecond = 71;             // delivered addressee of a forwarded message
inline constexpr std::size_t kAddressee = 142;         // Adresat
inline constexpr std::size_t kAddresseeKind = kAddressee + participant::kKind;  // 182
inline constexpr std::size_t kDate = 213;              // DOS date-time of the message
inline constexpr std::size_t kDate2 = 217;             // copy of the date kept by forwarding
inline constexpr std::size_t kFileCount = 221;         // 32-bit: number of ".SOU" records
inline constexpr std::size_t kFlags = 225;             // 16-bit flag word
inline constexpr std::size_t kForwardByte = 227;       // cleared by forwarding
inline constexpr std::size_t kConfirmDate = 228;       // DOS date-time of the delivery confirmation, 0 none
inline constexpr std::size_t kArchiveMark = 232;       // 255 when only marked as archived
inline constexpr std::size_t kWindowStart = 233;       // send window, DOS date-times
inline constexpr std::size_t kWindowEnd = 237;
inline constexpr std::size_t kSubject = 241;           // string[60]
inline constexpr std::size_t kSubjectLen = 60;
inline constexpr std::size_t kClassCode = 336;         // message class code
inline constexpr std::size_t kInternetRecipients = 337;  // 16-bit
inline constexpr std::size_t kInfoFlags = 339;
inline constexpr std::size_t kTimeStamp = 341;         // DOS date-time; low half of the MIME message id
inline constexpr std::size_t kMessageNumber = 345;     // 32-bit; the identifier is its 8 hex digits
inline constexpr std::size_t kMimeIdHigh = 349;        // high half of the MIME message id
inline constexpr std::size_t kArchiveMarkCopy = 353;
inline constexpr std::size_t kFixedSenderId = 395;     // string[8]
inline constexpr std::size_t kFlags2 = 427;            // 16-bit second flag word
inline constexpr std::size_t kCodingMode = 429;        // file-coding mode of the consignment's files
}  // namespace envelope

// Flag word (offset 225).
inline constexpr std::uint16_t kFlagLetter = 0x0001;
inline constexpr std::uint16_t kFlagRegistered = 0x0002;
inline constexpr std::uint16_t kFlagNotify = 0x0004;
inline constexpr std::uint16_t kFlagRead = 0x0008;
inline constexpr std::uint16_t kFlagFax = 0x0010;
inline constexpr std::uint16_t kFlagOutgoing = 0x0080;
inline constexpr std::uint16_t kFlagExport = 0x0400;
inline constexpr std::uint16_t kFlagHeld = 0x4000;
// Second flag word (offset 427). The two caller marks of the envelope preparation are kept in bits
// 0x0001 and 0x0004; the core gives them no meaning of its own.
inline constexpr std::uint16_t kFlags2Mark1 = 0x0001;
inline constexpr std::uint16_t kFlags2Mark2 = 0x0004;
inline constexpr std::uint16_t kFlags2LetterParts = 0x0008;
inline constexpr std::uint16_t kFlags2ExportAtOnce = 0x0400;
inline constexpr std::uint16_t kFlags2WindowsTexts = 0x1000;
inline constexpr std::uint16_t kFlags2LowPriority = 0x4000;
inline constexpr std::uint16_t kFlags2HighPriority = 0x8000;
// Information flags (offset 339).
inline constexpr std::uint8_t kInfoArchivedOnly = 0x01;
inline constexpr std::uint8_t kInfoHtmlLetter = 0x02;
inline constexpr std::uint8_t kInfoNonFileAttachments = 0x04;
inline constexpr std::uint8_t kInfoTnef = 0x08;
inline constexpr std::uint8_t kInfoMime = 0x80;

// The fixed sender's identifier written at kFixedSenderId.
inline constexpr const char* kFixedSenderMark = "00000001";

// Prepares a new envelope (kEnvelopeSize bytes) for sending by the session user: every byte cleared;
// the sender participant from the session (login name, the office's name, kind "L", the user
// identifier as 8 upper-case hexadecimal digits); the post office's time at kDate,
// kDate2 and kTimeStamp; a new message number of the office (message_numbers.h) at kMessageNumber and
// kMimeIdHigh; mark 1 and mark 2 set in the second flag word when `mark1`/`mark2` are non-zero.
// 0, 21 for no envelope, or 25 when no message number could be drawn (the envelope then stays clear).
int wmPripravPruvodku(std::uint8_t* envelope, std::uint8_t mark1, std::uint8_t mark2);

}  // namespace wmcore
