/*
 * Hands out zero-filled heap blocks with calloc and releases them with free.
 */
#include "outside/wmcore/memory.h"

#include <cstdlib>

namespace wmcore {

void wmGetMem(void** block, std::uint32_t size) {
    if (!block) return;
    *block = size == 0 ? nullptr : std::calloc(1, size);
}

void wmFreeMem(void* block) { std::free(block); }

}  // namespace wmcore
