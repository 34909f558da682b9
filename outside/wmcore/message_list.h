#pragma once
// Message lists as the core builds and keeps them: a chain of TMessageListNode on the core's heap,
// one node per message, given back whole with wmFreeMessageList. The lists of a directory come from
// its message files ("<identifier>.ZAS" messages, "<identifier>.POT" receipts), whose first
// kEnvelopeSize bytes are the envelope; the archive lists come from the archive's day indexes (see
// FORMAT.md).
//
// The node crosses the C boundary in memory, so it is a plain C struct in the record's field order.
// The 32-bit node is 443 bytes with the next pointer at 439; here the next pointer is aligned to 440
// (a node of 448 bytes). Identifier and envelope keep their offsets 0 and 9.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "outside/wmcore/envelope.h"

namespace wmcore {

struct TMessageListNode {
    unsigned char messageId[9];             // string[8]: 8 upper-case hexadecimal digits
    std::uint8_t envelope[kEnvelopeSize];   // the message's envelope, as stored
    TMessageListNode* next;                 // nil at the end
};

inline constexpr std::size_t kMessageNodeIdOffset = 0;
inline constexpr std::size_t kMessageNodeEnvelopeOffset = 9;

// Archive day index "<day>.IND" in <archive>\<year>\<month, two digits>\: entries of
// kArchiveIndexEntrySize bytes, in the order the messages were archived.
inline constexpr std::size_t kArchiveIndexUser = 0;       // 32-bit: the user whose copy it is
inline constexpr std::size_t kArchiveIndexDirection = 4;  // kArchiveReceived or kArchiveSent
inline constexpr std::size_t kArchiveIndexEnvelope = 5;   // the envelope
inline constexpr std::size_t kArchiveIndexEntrySize = kArchiveIndexEnvelope + kEnvelopeSize;
inline constexpr std::uint8_t kArchiveReceived = 0;
inline constexpr std::uint8_t kArchiveSent = 1;

// Builds `*head` from the files "<identifier><extension>" of `directory` whose identifier is 8
// hexadecimal digits, in ascending order of the identifier's number (the order the office numbered
// them). The flags, the selector and the identifier only say where the list is shown; they do not
// narrow it. A file too short to hold an envelope is not listed. 0; 1 when the directory does not
// exist; 5 when memory ran out (the list is then freed and `*head` nil) or no head was given.
// `*head` is overwritten, not freed.
int wmGetMessageList(TMessageListNode** head, std::string_view extension, std::string_view directory,
                     std::uint8_t unsortedMail, std::uint8_t sharedFolder, std::uint8_t flag3,
                     std::uint8_t flag4, std::uint32_t selector, std::string_view messageId);
// Frees every node; the head ends nil.
void wmFreeMessageList(TMessageListNode** head);

// The archived messages of user `userId` in direction `direction` (kArchiveReceived or kArchiveSent)
// of one month (`wholeMonth` non-zero or `day` 0: days 1 to 31 in turn) or one day, each day in its
// index's order. 0 (an empty list for a period without an index); 58 when the session has no archive
// directory or it does not exist; 5 when memory ran out (`*head` nil) or no head was given.
int wmGetArchiveMessageList(std::uint16_t year, std::uint16_t month, std::uint8_t direction,
                            std::uint32_t userId, std::uint16_t day, TMessageListNode** head,
                            std::uint8_t wholeMonth);

// One entry of a day index (what the core's archiving appends).
void EncodeArchiveIndexEntry(std::uint8_t* entry, std::uint32_t userId, std::uint8_t direction,
                             const std::uint8_t* envelope);

}  // namespace wmcore
