#pragma once
// The administration's binding of the store core's lists and bindery scans. Message lists stay the
// core's memory: the caller gets the core's chain itself and gives it back with
// DisposeMessageListCore, never piece by piece. A bindery scan hands out a full-name text for each
// user found, in the library heap: each text is the caller's, also when the search record goes on to
// the next object (the binding never frees one), and is given back with FreeBinderyFullName.
#include <cstdint>
#include <string>
#include <string_view>

#include "outside/wmcore/bindery.h"
#include "outside/wmcore/message_list.h"

namespace adminlib {

using MessageListNode = wmcore::TMessageListNode;
using BinderySearch = wmcore::TBinderySearch;

// The messages of `extension` (".ZAS", ".POT"; cut to 4) in `directory` (cut to 255), `list`
// overwritten. `number` and `messageId` (cut to 8) tell the core whose list it is. 0, or the core's
// result (1 no such directory, 5 no memory) with an empty list.
int GetMessageList(MessageListNode*& list, std::string_view extension, std::string_view directory,
                   std::uint8_t flag1, std::uint8_t flag2, std::uint8_t flag3, std::uint8_t flag4,
                   std::uint32_t number, std::string_view messageId);
// The archived messages of user `userNumber` for a month (`wholeMonth` 1, `day` 0) or a day;
// `direction` 1 the messages the user sent, 0 those received. 0, 58 no archive, 5 no memory.
int GetArchiveMessageList(std::uint16_t year, std::uint16_t month, std::uint16_t day, std::uint8_t direction,
                          std::uint32_t userNumber, std::uint8_t wholeMonth, MessageListNode*& list);
// Gives a message list back to the core; `list` ends nil.
void DisposeMessageListCore(MessageListNode*& list);

// The next object after the record's one whose name matches `pattern` and whose type is `type`: 0
// and the record filled. For a user (type 1) the record's full-name field receives a new heap text of
// the user's full name, nil when the user has none; whatever the field held before is left to its
// owner. On any other result the record's full-name field is untouched.
int ScanBinderyObject(std::string_view pattern, std::uint16_t type, BinderySearch& search);
// Starts a scan: the record's object id becomes -1, then ScanBinderyObject; the result goes to the
// debug log.
int FindFirstObject(std::string_view pattern, std::uint16_t type, BinderySearch& search);
// Gives back the full-name text of a record; the field ends nil.
void FreeBinderyFullName(BinderySearch& search);
// The object's flag and its identification text (the full name, at most 48 characters): 0 found;
// otherwise the core's result and both outputs unchanged.
int GetBinderyObjectInfo(std::string_view objectName, std::uint16_t objectType, std::uint8_t& objectFlag,
                         std::string& text);
// Whether the user passes `text` as the filter of a NetWare user listing.
bool CheckBinderyUser(std::string_view userName, std::string_view text);
// The object name of a found object (UTF-8).
std::string BinderyObjectName(const BinderySearch& search);

// The search record itself carries where a scan stands, so this library keeps no scan state of its
// own: there is never a saved state, saving always succeeds and restoring leaves everything as is.
bool BinderyScanStateSaved();
bool SaveBinderyScanState();
void RestoreBinderyScanState();

}  // namespace adminlib
