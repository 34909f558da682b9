#pragma once
// Address chains as the core builds and keeps them: TMailVyxAddress nodes on the core's heap.
//
// The node crosses the C boundary in memory, so it is a plain C struct in the record's field order
// with natural alignment. Because the record holds pointers (display text at 8; address text, X.400
// record or the three "$" texts at 12), its 64-bit layout differs from the 32-bit record: there the
// record is 133 bytes with the next pointer at 133; here the kind letter is at 8, the display text at
// 16, the pointer-or-name union at 24, the fields from the user id on at 56 (43 there) keeping their
// order and widths, and the next pointer at 152 (a node of 160 bytes).
#include <cstddef>
#include <cstdint>

namespace wmcore {

struct TMailVyxAddress {
    std::uint8_t mark;       // list filters: 1 keeps the entry
    std::uint16_t reservedW;  // role flags
    std::uint8_t unused[4];
    char userType;               // kind letter
    unsigned char* displayText;  // length-prefixed text, nil when none
    union {
        unsigned char localUserName[31];  // A F L Q S V Z: string[30]
        unsigned char* addressText;       // I M: 256-byte block, string[255]
        void* x400;                       // X: 2821-byte TX400Address
        unsigned char* dollarTexts[3];    // "$": three texts of the core's heap
    } u;
    union {
        struct {
            unsigned char localUserID[9];  // string[8]
            unsigned char loginName[49];   // string[48]
            std::uint8_t sessionUser;      // on NET offices the bindery flag
            unsigned char fullName[31];    // string[30]
        } local;  // L
        struct {
            unsigned char localUserID[9];
            unsigned char secondText[31];
            unsigned char unused[50];
        } box;  // S
        struct {
            unsigned char localUserID[9];
            unsigned char officeName[9];
            unsigned char fullName[31];
            unsigned char unused[41];
        } other;  // V
        struct {
            unsigned char number[21];      // string[20]
            unsigned char secondText[31];  // shown in parentheses
            unsigned char unused[38];
        } phone;  // A F Q Z
        unsigned char raw[90];
    } v;
    TMailVyxAddress* next;
};

inline constexpr std::size_t kAddressBlockSize = 256;
inline constexpr std::size_t kX400BlockSize = 2821;

// Appends a copy of the record to the chain. The copy owns copies of the record's display text, its
// Internet or MHS address block and its X.400 record, so the caller keeps (and later releases) what
// it passed; the three texts of a "$" entry pass to the chain as they are. 0, or 5 when memory ran out
// (the chain is unchanged then).
int wmAddAddressToList(const TMailVyxAddress* record, TMailVyxAddress** head);
int wmCopyAddressToList(const TMailVyxAddress* record, TMailVyxAddress** head);
// Frees every node with the blocks it owns; the head ends nil. The "$" texts are the caller's to
// release first (the deep release of the store does that).
void wmFreeAddressList(TMailVyxAddress** head, bool deep);

}  // namespace wmcore
