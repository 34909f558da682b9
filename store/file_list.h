#pragma once
// The file list a caller builds before sending (file name and long name per node) on the library
// heap. Nodes are prepended, so the list holds the files in the reverse order of their addition.
// In memory the node is the 64-bit form of the 14-byte record (two heap-string pointers, a 16-bit
// word, the next pointer).
#include <cstdint>
#include <string_view>

namespace store {

struct TFileListNode {
    unsigned char* fileName;  // heap string
    unsigned char* longName;  // heap string, nil when empty
    std::uint16_t reserved;
    TFileListNode* next;
};

// 0, or 5 when memory ran out (the list is unchanged then). Names are length-prefixed bytes.
int DoAddFileToFileList(const unsigned char* fileName, const unsigned char* longName, TFileListNode*& list);
// Frees every node with both names; the head ends nil.
void DoDisposeFileList(TFileListNode*& list);

}  // namespace store
