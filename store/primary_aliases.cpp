/*
 * Keeps one process-wide list of address and user-id pairs built by adminlib. A lookup builds it
 * on first use, RefreshPrimaryAliases rebuilds it, and DisposePrimaryAliases frees it and marks it
 * unloaded so the next lookup rebuilds.
 */
#include "store/primary_aliases.h"

#include <mutex>

#include "adminlib/internet_addresses.h"
#include "common/codepage.h"
#include "store/session_link.h"

namespace store {
namespace {

struct Cache {
    adminlib::StringPairList list;
    bool loaded = false;
};

Cache& TheCache() {
    static Cache cache;
    return cache;
}

}  // namespace

int RefreshPrimaryAliases() {
    Cache& c = TheCache();
    WriteTrace("-33B-");
    adminlib::DisposeStringPairList(c.list);
    c.loaded = false;
    WriteTrace("-44B-");
    const int r = adminlib::GetAllUserInternetAddress2(adminlib::KeyKind::kUserId, true, true, false, true, c.list);
    // Marked loaded even when the build returned an error, so lookups do not retry; only a refresh
    // or dispose does.
    c.loaded = true;
    WriteTrace("-55B-");
    return r;
}

std::string PrimaryInternetAddressFromId(std::string_view userId) {
    Cache& c = TheCache();
    if (!c.loaded) RefreshPrimaryAliases();
    for (const auto& [address, key] : c.list)
        if (key == userId) return common::CutChars(address, 255);
    return {};
}

void DisposePrimaryAliases() {
    Cache& c = TheCache();
    adminlib::DisposeStringPairList(c.list);
    c.loaded = false;
}

}  // namespace store
