/*
 * Exports that hand out and take back memory blocks and length-prefixed heap strings, each run
 * inside store::Guarded and traced through WriteDebugLogBytes. GetMemX and FreeMemX work on the
 * library heap and GetMemC and FreeMemC on the core's wmGetMem and wmFreeMem, so a block must go
 * back through the export matching the one that gave it. NewStrX and DisposeStrX form the same
 * pair for heap strings. The helpers in the anonymous namespace only format pointers and prefixed
 * strings for the trace.
 */
#include "store/storeapi/memory_exports.h"

#include <cstdio>
#include <string>

#include "outside/wmcore/memory.h"
#include "store/debug_log.h"
#include "store/library_heap.h"
#include "store/storeapi/export_guard.h"

namespace {

// Formats an address as upper-case hexadecimal padded to at least 8 digits; 0x1A2B becomes
// 00001A2B, and longer addresses keep all their digits.
std::string Hex(const void* p) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%08llX", static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(p)));
    return buf;
}

// Decimal form of an address, used in the string exports' trace lines.
std::string Dec(const void* p) { return std::to_string(reinterpret_cast<std::uintptr_t>(p)); }

// Reads s[0] as the length and takes that many bytes after it; nil gives an empty text.
std::string ShortText(const unsigned char* s) {
    return s ? std::string(reinterpret_cast<const char*>(s + 1), s[0]) : std::string();
}

using store::WriteDebugLogBytes;

}  // namespace

extern "C" {

MVYX_EXPORT void GetMemX(void** block, std::uint32_t size) noexcept {
    store::Guarded([&] {
        WriteDebugLogBytes("*GetMemX start, size=" + std::to_string(size));
        // With nowhere to store the result nothing is allocated and no end line is traced.
        if (block == nullptr) return;
        // A size beyond the interface gets no block rather than a block of its low 16 bits.
        *block = size <= kMaxGetMemX ? store::LibraryAlloc(size) : nullptr;
        WriteDebugLogBytes("*GetMemX end - P=" + Hex(*block));
    });
}

MVYX_EXPORT void FreeMemX(void** block, std::uint32_t size) noexcept {
    store::Guarded([&] {
        WriteDebugLogBytes("*FreeMemX start");
        void* p = block ? *block : nullptr;
        // Only the low 16 bits of size reach the trace (70000 shows as 4464); the size is not
        // otherwise used.
        WriteDebugLogBytes("FreeMem " + Hex(p) + ", size=" + std::to_string(size & 0xFFFF));
        store::LibraryFree(p);
        WriteDebugLogBytes("*FreeMemX end");
    });
}

MVYX_EXPORT void GetMemC(void** block, std::uint32_t size) noexcept {
    store::Guarded([&] {
        WriteDebugLogBytes("*GetMemC start");
        if (block) wmcore::wmGetMem(block, size);
        WriteDebugLogBytes("*GetMemC end");
    });
}

MVYX_EXPORT void FreeMemC(void** block, std::uint32_t /*unused*/) noexcept {
    store::Guarded([&] {
        WriteDebugLogBytes("*FreeMemC start");
        void* p = block ? *block : nullptr;
        WriteDebugLogBytes("wmFreeMem " + Hex(p));
        // A nil block is not passed to the core.
        if (p) wmcore::wmFreeMem(p);
        WriteDebugLogBytes("*FreeMemC end");
    });
}

MVYX_EXPORT unsigned char* NewStrX(const unsigned char* text) noexcept {
    unsigned char* out = nullptr;
    store::Guarded([&] {
        WriteDebugLogBytes("*NewStrX start for " + ShortText(text));
        out = store::NewHeapString(text);
        WriteDebugLogBytes("*NewStrX end " + Dec(out));
    });
    return out;
}

MVYX_EXPORT void DisposeStrX(unsigned char** text) noexcept {
    store::Guarded([&] {
        // The nil case is traced on its own so ShortText never reads through a nil string.
        if (text == nullptr || *text == nullptr) {
            WriteDebugLogBytes("*DisposeStrX start for P=nil");
        } else {
            WriteDebugLogBytes("*DisposeStrX start " + Dec(*text) + "/" + ShortText(*text));
        }
        // Only a nil variable is skipped; a nil string inside it is still handed to
        // DisposeHeapString.
        if (text) store::DisposeHeapString(*text);
        WriteDebugLogBytes("*DisposeStrX end");
    });
}

}  // extern "C"
