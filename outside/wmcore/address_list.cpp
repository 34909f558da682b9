#include "outside/wmcore/address_list.h"

#include <cstring>

#include "outside/wmcore/memory.h"

namespace wmcore {
namespace {

// The same code is returned for null arguments and for a failed allocation.
constexpr int kErrNoMemory = 5;

bool OwnsAddressBlock(char kind) { return kind == 'I' || kind == 'M'; }

void* CopyBlock(const void* source, std::size_t size) {
    void* block = nullptr;
    wmGetMem(&block, static_cast<std::uint32_t>(size));
    // A null result means wmGetMem gave no memory; callers treat that as out of memory.
    if (block) std::memcpy(block, source, size);
    return block;
}

// Releases what a node of the chain owns (not the "$" texts).
void FreeOwned(TMailVyxAddress* node) {
    wmFreeMem(node->displayText);
    node->displayText = nullptr;
    // Which union member is valid depends on the kind letter. Inline names and the caller's "$"
    // pointers are not freed here.
    if (OwnsAddressBlock(node->userType)) {
        wmFreeMem(node->u.addressText);
        node->u.addressText = nullptr;
    } else if (node->userType == 'X') {
        wmFreeMem(node->u.x400);
        node->u.x400 = nullptr;
    }
}

}  // namespace

int wmAddAddressToList(const TMailVyxAddress* record, TMailVyxAddress** head) {
    if (record == nullptr || head == nullptr) return kErrNoMemory;
    // The bitwise copy also copies the union's pointers. These are cleared next, so a failure
    // cannot free blocks the caller still owns.
    auto* node = static_cast<TMailVyxAddress*>(CopyBlock(record, sizeof(TMailVyxAddress)));
    if (node == nullptr) return kErrNoMemory;
    // The copy starts owning nothing, so a failure below frees only what was already copied.
    node->next = nullptr;
    node->displayText = nullptr;
    const bool ownsBlock = OwnsAddressBlock(record->userType), ownsX400 = record->userType == 'X';
    if (ownsBlock) node->u.addressText = nullptr;
    if (ownsX400) node->u.x400 = nullptr;
    bool ok = true;
    if (record->displayText) {
        // The first byte is the length, so a text of length 5 is copied as 6 bytes.
        node->displayText = static_cast<unsigned char*>(CopyBlock(record->displayText, record->displayText[0] + 1u));
        ok = node->displayText != nullptr;
    }
    // A null block in the record stays null in the copy.
    if (ok && ownsBlock && record->u.addressText) {
        node->u.addressText = static_cast<unsigned char*>(CopyBlock(record->u.addressText, kAddressBlockSize));
        ok = node->u.addressText != nullptr;
    }
    if (ok && ownsX400 && record->u.x400) {
        node->u.x400 = CopyBlock(record->u.x400, kX400BlockSize);
        ok = node->u.x400 != nullptr;
    }
    // On failure the chain has not been touched yet, because the node is linked only after every
    // copy has succeeded.
    if (!ok) {
        FreeOwned(node);
        wmFreeMem(node);
        return kErrNoMemory;
    }
    // The walk goes to the last next pointer, so nodes stay in insertion order. Each append costs
    // one pass over the chain.
    TMailVyxAddress** tail = head;
    while (*tail) tail = &(*tail)->next;
    *tail = node;
    return 0;
}

int wmCopyAddressToList(const TMailVyxAddress* record, TMailVyxAddress** head) { return wmAddAddressToList(record, head); }

void wmFreeAddressList(TMailVyxAddress** head, bool /*deep*/) {
    if (head == nullptr) return;
    while (*head) {
        // The next pointer is saved before the node is freed. When the loop ends, *head is null.
        TMailVyxAddress* next = (*head)->next;
        FreeOwned(*head);
        wmFreeMem(*head);
        *head = next;
    }
}

}  // namespace wmcore
