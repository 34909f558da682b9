/*
 * Adds and frees nodes of several singly linked chains on the library heap. Each add allocates one
 * node, fills it from the caller's data and puts it at the head of the chain. When allocation
 * fails it returns 5 and leaves the chain as it was. Disposal shares one template walk, with a
 * per-type callback freeing the heap strings a node owns; chains of plain records free only their
 * nodes.
 */
#include "store/list_nodes.h"

#include <cstring>
#include <string>

#include "store/debug_log.h"
#include "store/library_heap.h"

namespace store {
namespace {

constexpr int kErrNoMemory = 5;

template <typename Node>
Node* NewNode() {
    return static_cast<Node*>(LibraryAlloc(sizeof(Node)));
}

template <typename Node>
void Prepend(Node*& chain, Node* node) {
    node->next = chain;
    chain = node;
}

// Frees the chain node by node, first what `owned` releases of each node.
template <typename Node, typename Owned>
void DisposeChain(Node*& chain, Owned owned) {
    // The next pointer is saved before the node is freed, and the head ends nil.
    while (chain != nullptr) {
        Node* next = chain->next;
        owned(*chain);
        LibraryFree(chain);
        chain = next;
    }
}

template <typename Node>
void DisposeChain(Node*& chain) {
    DisposeChain(chain, [](Node&) {});
}

}  // namespace

int AddListInfoEntry(TListInfoEntry*& chain, const std::uint8_t* header, std::uint16_t count) {
    auto* node = NewNode<TListInfoEntry>();
    if (node == nullptr) return kErrNoMemory;
    // A null source skips the copy, so this code leaves those bytes unset.
    if (header) std::memcpy(node->header, header, sizeof node->header);
    node->count = count;
    Prepend(chain, node);
    return 0;
}

int AddBBThemeNode(TBBThemeNode*& chain, const std::uint8_t* record) {
    auto* node = NewNode<TBBThemeNode>();
    if (node == nullptr) return kErrNoMemory;
    if (record) std::memcpy(node->record, record, sizeof node->record);
    Prepend(chain, node);
    return 0;
}

int AddBBMessageNode(TBBMessageNode*& chain, const std::uint8_t* header, std::uint32_t number) {
    auto* node = NewNode<TBBMessageNode>();
    if (node == nullptr) return kErrNoMemory;
    if (header) std::memcpy(node->header, header, sizeof node->header);
    node->number = number;
    Prepend(chain, node);
    return 0;
}

int AddForwardEntry(TForwardEntry*& chain, std::string_view userId) {
    auto* node = NewNode<TForwardEntry>();
    if (node == nullptr) return kErrNoMemory;
    // The id is cut so that the length byte plus the text fit the field.
    const auto id = userId.substr(0, sizeof node->userId - 1);
    node->userId[0] = static_cast<unsigned char>(id.size());
    std::memcpy(node->userId + 1, id.data(), id.size());
    Prepend(chain, node);
    return 0;
}

int AddOznaceniNode(TOznaceniNode*& chain, const TOznaceniNode& mark) {
    auto* node = NewNode<TOznaceniNode>();
    if (node == nullptr) return kErrNoMemory;
    // The node takes the caller's oznaceni pointer itself, not a copy. DoDisposeOznaceniList later
    // frees that pointer, so the chain takes over its ownership.
    node->oznaceni = mark.oznaceni;
    node->typyAdres = mark.typyAdres;
    node->ukazatel = mark.ukazatel;
    node->znaceni = mark.znaceni;
    node->flag = mark.flag;
    Prepend(chain, node);
    return 0;
}

int AddM3EntryNode(TM3EntryNode*& chain, const TM3EntryNode& entry) {
    auto* node = NewNode<TM3EntryNode>();
    if (node == nullptr) return kErrNoMemory;
    *node = entry;
    node->title = NewHeapString(entry.title);
    // Nil for a non-empty title means memory ran out; the node is freed and the chain is left
    // untouched.
    if (node->title == nullptr && entry.title != nullptr && entry.title[0] != 0) {
        LibraryFree(node);
        return kErrNoMemory;
    }
    Prepend(chain, node);
    return 0;
}

void DisposeListInfoChain(TListInfoEntry*& chain) { DisposeChain(chain); }
void DisposeBBThemeList(TBBThemeNode*& chain) { DisposeChain(chain); }
void DisposeBBMessageList(TBBMessageNode*& chain) { DisposeChain(chain); }
void DisposeForwardChain(TForwardEntry*& chain) { DisposeChain(chain); }

void DoDisposeOznaceniList(TOznaceniNode*& chain) {
    DisposeChain(chain, [](TOznaceniNode& n) { DisposeHeapString(n.oznaceni); });
}

void DoDisposeM3List(TM3EntryNode*& chain) {
    // The chain's address is logged as a decimal number.
    WriteDebugLog("*DisposeM3List in start M3List=" + std::to_string(reinterpret_cast<std::uintptr_t>(chain)));
    DisposeChain(chain, [](TM3EntryNode& n) { DisposeHeapString(n.title); });
    WriteDebugLog("*DisposeM3List in end");
}

}  // namespace store
