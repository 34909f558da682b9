#pragma once
// Users of the attached NetWare server's bindery as the store lists them: the scan with each user's
// full name kept in the search record, and the text that shows a found user.
#include <cstdint>
#include <string>
#include <string_view>

#include "outside/wmcore/bindery.h"

namespace store {

// Scans for the next object after the record's one. For a user found, the record's full-name
// pointer receives a heap copy of the user's full name (nil when it has none); a full name left from
// an earlier call is given back first. The result is the core's (0 found).
int FindFirstObject(std::string_view mask, std::uint16_t type, wmcore::TBinderySearch& search);
// Full name (at most 80 characters) + " (" + object name + ")"; the object name alone without a full
// name. UTF-8.
std::string BinderyUserDisplayText(const wmcore::TBinderySearch& search);
// Gives back the full name held by the record.
void ReleaseBinderySearch(wmcore::TBinderySearch& search);

}  // namespace store
