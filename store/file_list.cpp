/*
 * Keeps the caller's file list as a singly linked chain on the library heap. Adding allocates one
 * node holding heap copies of both names; disposing walks the chain and frees each node's names,
 * then the node.
 */
#include "store/file_list.h"

#include "store/library_heap.h"

namespace store {
namespace {
constexpr int kErrNoMemory = 5;
}

int DoAddFileToFileList(const unsigned char* fileName, const unsigned char* longName, TFileListNode*& list) {
    auto* node = static_cast<TFileListNode*>(LibraryAlloc(sizeof(TFileListNode)));
    if (node == nullptr) return kErrNoMemory;
    node->fileName = NewHeapString(fileName);
    node->longName = NewHeapString(longName);
    // An empty name legitimately gives nil, so only nil for a non-empty name means memory ran out.
    // In that case every piece already allocated is freed and the list is left untouched.
    if ((fileName && fileName[0] && !node->fileName) || (longName && longName[0] && !node->longName)) {
        DisposeHeapString(node->fileName);
        DisposeHeapString(node->longName);
        LibraryFree(node);
        return kErrNoMemory;
    }
    node->reserved = 0;
    node->next = list;
    list = node;
    return 0;
}

void DoDisposeFileList(TFileListNode*& list) {
    while (list != nullptr) {
        TFileListNode* next = list->next;
        DisposeHeapString(list->fileName);
        DisposeHeapString(list->longName);
        LibraryFree(list);
        list = next;
    }
}

}  // namespace store
