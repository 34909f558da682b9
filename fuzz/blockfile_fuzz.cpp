// The configuration block file reader on arbitrary bytes: it must never read outside the image, loop or
// allocate beyond it, and a file rebuilt from it must read back the same blocks.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "engine/blockfile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> image(data, size);
    const engine::BlockScan scan = engine::ScanBlockFile(image);
    common::Bytes block;
    std::uint32_t blockSize = 0;
    for (std::uint32_t id = 0; id <= 10; ++id) {
        const int result = engine::ReadBlockFromImage(image, id, block, blockSize, 5259);
        if (result == engine::kBlockOk && block.size() > size) std::abort();
    }
    const std::uint8_t fresh[] = {1, 2, 3};
    const common::Bytes rebuilt = engine::BuildBlockFileImage(image, 11, fresh);
    const engine::BlockScan again = engine::ScanBlockFile(rebuilt);
    if (again.damaged || again.blocks.empty()) std::abort();
    std::size_t kept = 0;
    for (const auto& b : scan.blocks) kept += b.id != 11;
    if (again.blocks.size() != kept + 1) std::abort();
    return 0;
}
