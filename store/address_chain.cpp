/*
 * Store-side helpers for core-heap address chains: counting by following the next links, appending
 * through the core, and freeing. A null head counts as 0.
 */
#include "store/address_chain.h"

#include "outside/wmcore/memory.h"

namespace store {

int CountAddressList(const TMailVyxAddress* list) {
    int n = 0;
    for (; list != nullptr; list = list->next) ++n;
    return n;
}

int AddAddressToList(const TMailVyxAddress* record, TMailVyxAddress*& list) {
    return wmcore::wmAddAddressToList(record, &list);
}

void FreeAddressList(TMailVyxAddress*& list, bool deep) {
    if (deep) {
        for (TMailVyxAddress* n = list; n != nullptr; n = n->next) {
            if (n->userType != '$') continue;
            // Each "$" entry's three texts are freed and nulled before the core releases the chain
            // itself.
            for (unsigned char*& text : n->u.dollarTexts) {
                if (text) wmcore::wmFreeMem(text);
                text = nullptr;
            }
        }
    }
    wmcore::wmFreeAddressList(&list, deep);
    list = nullptr;
}

}  // namespace store
