#pragma once
// The addressees of a delivery receipt and how far each has confirmed the message. A receipt is the
// file "<identifier>.POT" in the sender's mailbox directory: the message's 430-byte envelope, then, for
// a message to several Internet recipients, one zero-terminated line per recipient: a state letter, a
// blank and the recipient's display text (see FORMAT.md). The core builds the list in its heap; the
// caller gives it back with wmFreeAddresseeList.
//
// The node crosses the C boundary in memory as a plain struct in the record's field order. The 32-bit
// record has the name pointer at 0, the state at 4 and the next pointer at 24; here, with 8-byte
// pointers, the next pointer lies at 32 (40 bytes in all).
#include <cstdint>

namespace wmcore {

struct TAddresseeNode {
    char* name;           // zero-terminated display text in the store's code page (CP852)
    std::int32_t state;   // ReceiptState
    std::uint8_t kind;    // kind letter of the addressee: the envelope's, or "I" for a recipient line
    std::uint8_t reserved[15];
    TAddresseeNode* next;
};

enum ReceiptState : std::int32_t {
    kReceiptWaiting = 0,    // no confirmation yet ("R")
    kReceiptDelivered = 1,  // delivery confirmed ("D"; a single addressee: confirmation date set)
    kReceiptRead = 2,       // read confirmed ("P")
    kReceiptRefused = 3,    // could not be delivered ("N")
};

inline constexpr std::size_t kReceiptLineTextMax = 255;

// `*list` receives the addressees of the receipt whose envelope is given (in the order of the file),
// looked up as the session user's mailbox directory + its identifier + ".POT". Without recipient lines
// the single addressee is the envelope's own, delivered when the confirmation date is set. 0; 21 no
// envelope or list, or a receipt shorter than its envelope; 35 no such receipt; 5 no memory.
int wmGetNotificationInfo(TAddresseeNode** list, const std::uint8_t* envelope);
void wmFreeAddresseeList(TAddresseeNode* list);

}  // namespace wmcore
