/*
 * Wraps the core's bindery scan for the store. A found user gets a heap copy of its full name in
 * the search record. The display text joins that full name with the object name. Both names are
 * length-prefixed, with the length in the first byte.
 */
#include "store/bindery_users.h"

#include "common/codepage.h"
#include "store/debug_log.h"
#include "store/heap_strings.h"
#include "store/library_heap.h"

namespace store {
namespace {

constexpr std::size_t kFullNameShown = 80;

std::string ObjectName(const wmcore::TBinderySearch& search) {
    // A length byte larger than the array is cut to the array's room minus the length byte.
    const std::size_t len = search.objectName[0] < sizeof search.objectName ? search.objectName[0] : sizeof search.objectName - 1;
    return common::Cp1250ToUtf8(std::string_view(reinterpret_cast<const char*>(search.objectName + 1), len));
}

}  // namespace

int FindFirstObject(std::string_view mask, std::uint16_t type, wmcore::TBinderySearch& search) {
    // The core scans a copy, which is then stored back into the caller's record.
    wmcore::TBinderySearch copy = search;
    const int result = wmcore::wmScanBinderyObject(mask, type, copy);
    search = copy;
    if (result == 0 && type == wmcore::kBinderyUser) {
        // The previous full name is given back before the new one is stored, so repeated scans do
        // not accumulate copies.
        ReleaseBinderySearch(search);
        search.fullName = NewHeapStringOf(wmcore::wmLookupUserFullName(ObjectName(search)));
    }
    WriteDebugLog("FindFirstObject: Result: " + std::to_string(result));
    return result;
}

std::string BinderyUserDisplayText(const wmcore::TBinderySearch& search) {
    const std::string name = ObjectName(search);
    if (search.fullName == nullptr || search.fullName[0] == 0) return name;
    // The bound counts characters of the stored code page.
    const std::size_t len = search.fullName[0] < kFullNameShown ? search.fullName[0] : kFullNameShown;
    const std::string fullName = common::Cp1250ToUtf8(std::string_view(reinterpret_cast<const char*>(search.fullName + 1), len));
    return fullName + " (" + name + ")";
}

void ReleaseBinderySearch(wmcore::TBinderySearch& search) { DisposeHeapString(search.fullName); }

}  // namespace store
