#pragma once
// The (Internet address, user key) pairs of all users of the office: the aliases the store core keeps
// and the address texts of MVYX.XII/MVYX.XIA, for the users of the account list (and the post-box
// users).
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "outside/wmcore/user_lists.h"

namespace adminlib {

// A user of the account list MVYX.ACC or the post-box list MVYX.SES (72-byte records).
using AccountEntry = wmcore::Account;
// The list `fileName` of the configuration directory: 0 and the entries (none when the file is
// missing); 18 when the file cannot be read or is damaged.
int ReadUserList(std::string_view fileName, std::vector<AccountEntry>& entries);
// The same for a list file at a store path.
int ReadUserListFile(std::string_view storePath, std::vector<AccountEntry>& entries);

// Pairs in list order (the head first): first the address, second the user key.
using StringPairList = std::vector<std::pair<std::string, std::string>>;

enum class KeyKind { kUserId = 0, kName = 1, kUserIdAndName = 2 };

// 0; 1 no Internet configuration, 2 no memory; 608 the address index could not be read; or a code of
// the user lists.
int GetAllUserInternetAddress2(KeyKind keyKind, bool withPostBoxes, bool firstOnly, bool markPrimary,
                               bool addDomain, StringPairList& list);
void DisposeStringPairList(StringPairList& list);

}  // namespace adminlib
