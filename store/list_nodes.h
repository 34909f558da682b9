#pragma once
// Chains of the library heap that the store hands to its callers or passes between its parts: list
// information, bulletin-board themes and announcements, forwarding paths, entry marks and catalogue
// nodes. Each node is allocated zero-filled, the record copied in, and put in front of the chain, so
// a chain holds its nodes in the reverse order of their addition. Each disposal frees every node
// with what it owns and leaves the chain nil.
//
// The nodes cross the C boundary in memory, so they are plain C structs in the records' field order
// with the platform's natural alignment. Their 64-bit layout differs from the 32-bit records, whose
// pointers are 4 bytes and which have no padding: list information is 136 bytes here (126 there),
// themes 96 (87), announcements 72 (61), forwarding entries 24 (13), marks 32 (17), catalogue nodes
// 64 (42).
#include <cstdint>
#include <string_view>

namespace store {

inline constexpr std::size_t kListInfoHeaderSize = 120;
inline constexpr std::size_t kBBThemeRecordSize = 83;
inline constexpr std::size_t kBBMessageHeaderSize = 53;

struct TListInfoEntry {
    std::uint8_t header[kListInfoHeaderSize];  // the list file header without its count
    std::uint16_t count;
    TListInfoEntry* next;
};

struct TBBThemeNode {
    std::uint8_t record[kBBThemeRecordSize];  // theme number (32-bit), name, data of the theme file
    TBBThemeNode* next;
};

struct TBBMessageNode {
    std::uint8_t header[kBBMessageHeaderSize];  // the announcement's ".ZAV" header
    std::uint32_t number;
    TBBMessageNode* next;
};

struct TForwardEntry {
    unsigned char userId[9];  // string[8]
    TForwardEntry* next;
};

struct TOznaceniNode {
    unsigned char* oznaceni;  // heap string, or nil
    std::uint16_t typyAdres;
    std::int32_t ukazatel;  // file offset of the entry's head block; -1 not yet in the list
    std::uint8_t znaceni;
    std::uint16_t flag;
    TOznaceniNode* next;
};

struct TM3EntryNode {
    unsigned char fileName[9];  // string[8], without extension
    unsigned char* title;       // heap string
    std::uint8_t attribute;
    unsigned char officeText[9];
    unsigned char secondText[9];
    std::uint8_t reserved;
    std::uint32_t lastChange;  // DOS date-time
    std::uint8_t location;
    TM3EntryNode* next;
};

// Each answers 0, or 5 when memory ran out (the chain unchanged).
int AddListInfoEntry(TListInfoEntry*& chain, const std::uint8_t* header, std::uint16_t count);
int AddBBThemeNode(TBBThemeNode*& chain, const std::uint8_t* record);
int AddBBMessageNode(TBBMessageNode*& chain, const std::uint8_t* header, std::uint32_t number);
// The id cut to 8 characters.
int AddForwardEntry(TForwardEntry*& chain, std::string_view userId);
// Every field of the mark but its next pointer; the designation passes to the chain as it is.
int AddOznaceniNode(TOznaceniNode*& chain, const TOznaceniNode& mark);
// Every field of the entry but its next pointer; the title (a length-prefixed string, nil for none)
// is copied onto the heap.
int AddM3EntryNode(TM3EntryNode*& chain, const TM3EntryNode& entry);

void DisposeListInfoChain(TListInfoEntry*& chain);
void DisposeBBThemeList(TBBThemeNode*& chain);
void DisposeBBMessageList(TBBMessageNode*& chain);
void DisposeForwardChain(TForwardEntry*& chain);
// Designation first, then the node.
void DoDisposeOznaceniList(TOznaceniNode*& chain);
// Title first, then the node; traced with the chain's address.
void DoDisposeM3List(TM3EntryNode*& chain);

}  // namespace store
