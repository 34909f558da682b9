/*
 * Builds the addressee list of a delivery receipt in the core's heap. The receipt file is found
 * from the envelope's message number, and its recipient lines become nodes in file order. Without
 * lines, the envelope's own addressee becomes the single node. Append links each node through a
 * tail pointer, and wmFreeAddresseeList releases names and nodes alike.
 */
#include "outside/wmcore/receipts.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "common/atomic_file.h"
#include "common/record.h"
#include "outside/wmcore/envelope.h"
#include "outside/wmcore/memory.h"
#include "outside/wmcore/paths.h"
#include "outside/wmcore/session.h"

namespace wmcore {
namespace {

constexpr int kErrNoMemory = 5;
constexpr int kErrEnvelopeRead = 21;
constexpr int kErrNotFound = 35;
// Recipient lines are written for the recipients of an Internet consignment.
constexpr std::uint8_t kInternetKind = 'I';

// Any other letter, "R" included, counts as waiting.
ReceiptState StateOfLetter(char letter) {
    switch (letter) {
        case 'D': return kReceiptDelivered;
        case 'P': return kReceiptRead;
        case 'N': return kReceiptRefused;
        default: return kReceiptWaiting;
    }
}

// Appends a node at `tail`; false when memory ran out.
bool Append(TAddresseeNode**& tail, std::string_view name, ReceiptState state, std::uint8_t kind) {
    void* node = nullptr;
    void* text = nullptr;
    wmGetMem(&node, sizeof(TAddresseeNode));
    wmGetMem(&text, static_cast<std::uint32_t>(name.size() + 1));
    // Either allocation may fail; the other block is then released so nothing leaks, and the list
    // stays as it was.
    if (node == nullptr || text == nullptr) {
        if (node) wmFreeMem(node);
        if (text) wmFreeMem(text);
        return false;
    }
    std::memcpy(text, name.data(), name.size());
    auto* n = static_cast<TAddresseeNode*>(node);
    n->name = static_cast<char*>(text);
    n->state = state;
    n->kind = kind;
    *tail = n;
    // tail now points at the new node's next field, so the next Append links after it and the list
    // keeps the file's order.
    tail = &n->next;
    return true;
}

}  // namespace

int wmGetNotificationInfo(TAddresseeNode** list, const std::uint8_t* envelope) {
    if (list == nullptr || envelope == nullptr) return kErrEnvelopeRead;
    *list = nullptr;
    const common::RecordView env(std::span<const std::uint8_t>(envelope, kEnvelopeSize));
    std::uint32_t number = env.U32(envelope::kMessageNumber);
    // Without a message number, the date serves as the identifier; either is written as eight
    // upper-case hex digits, e.g. 0x1A2B gives "00001A2B.POT".
    if (number == 0) number = env.U32(envelope::kDate);
    char id[16];
    std::snprintf(id, sizeof id, "%08X", number);
    const std::string userDir = wmGetUserDir();
    if (userDir.empty()) return kErrNotFound;
    const auto bytes = common::ReadFileBytes(HostPath(userDir + id + ".POT"));
    if (!bytes) return kErrNotFound;
    if (bytes->size() < kEnvelopeSize) return kErrEnvelopeRead;

    const common::RecordView pot(*bytes);
    const std::uint8_t kind = pot.U8(envelope::kAddresseeKind);
    TAddresseeNode** tail = list;
    const std::string_view lines = common::AsChars(std::span(*bytes).subspan(kEnvelopeSize));
    std::size_t at = 0;
    bool any = false;
    while (at < lines.size()) {
        std::size_t end = lines.find('\0', at);
        if (end == std::string_view::npos) end = lines.size();  // a last line cut short still counts
        std::string_view line = lines.substr(at, end - at);
        at = end + 1;
        if (line.empty()) continue;
        const ReceiptState state = StateOfLetter(line[0]);
        // For "P Name" both the letter and the blank go; for "PName" only the letter goes. The
        // text is then cut to 255 characters.
        line.remove_prefix(line.size() > 1 && line[1] == ' ' ? 2 : 1);
        if (!Append(tail, line.substr(0, kReceiptLineTextMax), state, kInternetKind)) {
            // A failed node frees every node built so far, so the caller gets an empty list with
            // error 5.
            wmFreeAddresseeList(*list);
            *list = nullptr;
            return kErrNoMemory;
        }
        any = true;
    }
    // The envelope's single addressee stands in only when no non-empty line was found; its kind is
    // the envelope's own rather than "I".
    if (!any) {
        // An Internet party's address stands in the name field, cut to its width like any name.
        const std::size_t len = std::min<std::size_t>(pot.U8(envelope::kAddressee), participant::kNameLen);
        const std::string_view name = common::AsChars(pot.Bytes(envelope::kAddressee + 1, len));
        const ReceiptState state = pot.U32(envelope::kConfirmDate) != 0 ? kReceiptDelivered : kReceiptWaiting;
        if (!Append(tail, name, state, kind)) return kErrNoMemory;
    }
    return 0;
}

void wmFreeAddresseeList(TAddresseeNode* list) {
    while (list) {
        // The successor is taken before the node is released; a null list frees nothing.
        TAddresseeNode* next = list->next;
        if (list->name) wmFreeMem(list->name);
        wmFreeMem(list);
        list = next;
    }
}

}  // namespace wmcore
