/*
 * Binds the administration's message-list and bindery calls to the store core. Each text argument
 * is cut to the width of the core's field before it is passed, and the core's result code is
 * returned as it is. Message lists pass straight through as chains owned by the core. A bindery
 * scan steps on a copy of the caller's search record, so a failed step leaves the caller's record
 * as it was. A user's full name is copied into the library heap.
 */
#include "adminlib/core_lists.h"

#include <algorithm>

#include "adminlib/admin_log.h"
#include "common/codepage.h"
#include "outside/wmcore/bindery_info.h"
#include "store/heap_strings.h"
#include "store/library_heap.h"

namespace adminlib {
namespace {

// Character widths the arguments are cut to, one for each kind of core field.
constexpr std::size_t kIdWidth = 8;
constexpr std::size_t kExtensionWidth = 4;
constexpr std::size_t kPathWidth = 255;
constexpr std::size_t kObjectNameWidth = 48;
constexpr std::size_t kTextWidth = 255;

std::string Cut(std::string_view text, std::size_t width) { return common::CutChars(text, width); }

}  // namespace

int GetMessageList(MessageListNode*& list, std::string_view extension, std::string_view directory,
                   std::uint8_t flag1, std::uint8_t flag2, std::uint8_t flag3, std::uint8_t flag4,
                   std::uint32_t number, std::string_view messageId) {
    return wmcore::wmGetMessageList(&list, Cut(extension, kExtensionWidth), Cut(directory, kPathWidth), flag1,
                                    flag2, flag3, flag4, number, Cut(messageId, kIdWidth));
}

int GetArchiveMessageList(std::uint16_t year, std::uint16_t month, std::uint16_t day, std::uint8_t direction,
                          std::uint32_t userNumber, std::uint8_t wholeMonth, MessageListNode*& list) {
    // The core takes the arguments in another order: day comes after userNumber, and the list
    // comes before wholeMonth.
    return wmcore::wmGetArchiveMessageList(year, month, direction, userNumber, day, &list, wholeMonth);
}

void DisposeMessageListCore(MessageListNode*& list) { wmcore::wmFreeMessageList(&list); }

int ScanBinderyObject(std::string_view pattern, std::uint16_t type, BinderySearch& search) {
    // The core scans into a copy, so on a nonzero result the caller's record, fullName included,
    // keeps its old contents.
    BinderySearch copy = search;
    const int result = wmcore::wmScanBinderyObject(Cut(pattern, kObjectNameWidth), type, copy);
    if (result != 0) return result;
    // The caller's fullName pointer replaces the copy's, so whatever the core left in that field
    // is discarded. For a type other than a user, the old pointer stays in the record.
    unsigned char* fullName = search.fullName;
    search = copy;
    search.fullName = fullName;
    if (type == wmcore::kBinderyUser)
        search.fullName = store::NewHeapStringOf(wmcore::wmLookupUserFullName(BinderyObjectName(search)));
    return result;
}

int FindFirstObject(std::string_view pattern, std::uint16_t type, BinderySearch& search) {
    search.objectId = wmcore::kScanStart;
    const int result = ScanBinderyObject(pattern, type, search);
    Trace("FindFirstObject: Result: " + std::to_string(result));
    return result;
}

void FreeBinderyFullName(BinderySearch& search) { store::DisposeHeapString(search.fullName); }

int GetBinderyObjectInfo(std::string_view objectName, std::uint16_t objectType, std::uint8_t& objectFlag,
                         std::string& text) {
    std::uint8_t flag = 0;
    std::string value;
    const int result = wmcore::wmReadBinderyProperty(Cut(objectName, kObjectNameWidth), objectType, flag, value);
    if (result != 0) return result;
    objectFlag = flag;
    text = Cut(value, kTextWidth);
    return 0;
}

bool CheckBinderyUser(std::string_view userName, std::string_view text) {
    return wmcore::wmCheckBinderyUser(Cut(userName, kObjectNameWidth), Cut(text, kTextWidth));
}

std::string BinderyObjectName(const BinderySearch& search) {
    // The name is length-prefixed: byte 0 holds the length, clamped to the array's capacity minus
    // the length byte. For example, a length of 5 reads bytes 1 to 5 before converting them from
    // CP1250 to UTF-8.
    const std::size_t len = std::min<std::size_t>(search.objectName[0], sizeof search.objectName - 1);
    return common::Cp1250ToUtf8(std::string_view(reinterpret_cast<const char*>(search.objectName + 1), len));
}

bool BinderyScanStateSaved() { return false; }
bool SaveBinderyScanState() { return true; }
void RestoreBinderyScanState() {}

}  // namespace adminlib
