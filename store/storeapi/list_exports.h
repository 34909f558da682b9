#pragma once
// Exports of storeapi that take back the chains the library hands out (and the one that builds an
// address chain for the caller). Each takes the address of the caller's variable, frees the chain
// with everything its nodes own and leaves the variable nil.
#include <cstdint>

#include "store/address_chain.h"
#include "store/list_nodes.h"

extern "C" {

// Ordinal 1001: appends a copy of the record to the caller's chain (0, or 5 when memory ran out).
std::int32_t AddAddressToAddressList(const store::TMailVyxAddress* record, store::TMailVyxAddress** list) noexcept;
// Ordinal 6: with the three core texts of every "$" entry.
void DisposeAddressList(store::TMailVyxAddress** list) noexcept;
// Ordinals 801 and 802.
void DisposeBulletinBoardThemeList(store::TBBThemeNode** list) noexcept;
void DisposeBBMessageList(store::TBBMessageNode** list) noexcept;
// Ordinals 4102 and 4104.
void DisposeOznaceniList(store::TOznaceniNode** list) noexcept;
void DisposeM3List(store::TM3EntryNode** list) noexcept;

}

namespace store {
// The export above with that ordinal, or nil.
void* ListExportProc(std::uint32_t ordinal) noexcept;
}
