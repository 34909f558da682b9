#pragma once
// The core's heap. Blocks handed out here are released with wmFreeMem, by whichever library of the
// process holds them. Blocks come zero-filled.
#include <cstdint>

namespace wmcore {

// `*block` receives `size` bytes, or nil when memory runs out (or size is 0).
void wmGetMem(void** block, std::uint32_t size);
void wmFreeMem(void* block);

}  // namespace wmcore
