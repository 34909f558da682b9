#pragma once
// Address chains (TMailVyxAddress, kept on the core's heap) as the store uses them: counting,
// appending through the core, and the deep release that also gives back the three texts of every
// "$" entry, which callers take from the core's heap.
#include "outside/wmcore/address_list.h"

namespace store {

using TMailVyxAddress = wmcore::TMailVyxAddress;

int CountAddressList(const TMailVyxAddress* list);
// Appends a copy of the record (0, or 5 when memory ran out).
int AddAddressToList(const TMailVyxAddress* record, TMailVyxAddress*& list);
// Frees the chain; with `deep`, the "$" texts first. The head ends nil.
void FreeAddressList(TMailVyxAddress*& list, bool deep);
inline void DisposeAddressListDeep(TMailVyxAddress*& list) { FreeAddressList(list, true); }

}  // namespace store
