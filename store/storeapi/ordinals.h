#pragma once
// The store API's exports by ordinal, as callers that import by number find them.
#include <cstdint>

extern "C" {
// The export with that ordinal, or nil.
void* StoreApiProcByOrdinal(std::uint32_t ordinal) noexcept;
}
