// The session user's local files, and any user's local configuration by identifier.
#include <algorithm>

#include "outside/wmcore/session.h"
#include "store/library_heap.h"
#include "store/local_config.h"
#include "store/session_link.h"
#include "store/utilities.h"

namespace store {

bool DoGetUserLocalConfiguration(std::uint8_t** record) {
    if (record == nullptr) return false;
    // On a failed allocation *record becomes nil and the answer is false. Otherwise the block
    // always gets a full record, the defaults when MVYX.LEK is unreadable.
    auto* block = static_cast<std::uint8_t*>(LibraryAlloc(kLocalConfigSize));
    *record = block;
    if (block == nullptr) return false;
    const LocalConfiguration rec = ReadLocalConfigurationIn(wmcore::wmGetUserDir());
    std::copy(rec.begin(), rec.end(), block);
    return true;
}

bool ReadUserLocalConfigurationById(LocalConfiguration& record, std::string_view userId) {
    // Only an identifier can become a directory name here: anything else touches no file.
    if (!IsValidUserId(userId)) {
        record = DefaultLocalConfiguration();
        return false;
    }
    // An identifier beginning with S in either case is looked up under the mailboxes directory,
    // and every other under the post office directory.
    const bool postBox = userId[0] == 'S' || userId[0] == 's';
    const std::string dir = SubDir(postBox ? wmcore::wmGetMailboxesDir() : wmcore::wmGetPostOfficeDir(), userId);
    record = ReadLocalConfigurationIn(dir);
    // true means only that the identifier was valid. The record may still be the defaults of a
    // missing file.
    return true;
}

bool DoSetUserLocalConfiguration(const std::uint8_t* record) {
    if (record == nullptr) return false;
    LocalConfiguration rec{};
    // The caller must supply at least 306 readable bytes, since no size travels with the pointer.
    std::copy(record, record + kLocalConfigSize, rec.begin());
    return WriteLocalConfigurationIn(wmcore::wmGetUserDir(), rec);
}

void FreeUserLocalConfig(std::uint8_t** record) {
    if (record == nullptr) return;
    LibraryFree(*record);
    *record = nullptr;
}

SendDefaults ReadUserSendDefaults() { return ReadSendDefaultsIn(wmcore::wmGetUserDir()); }

int InstallFaxSignature(std::string_view signatureFile, std::string_view password) {
    return InstallFaxSignatureIn(wmcore::wmGetUserDir(), signatureFile, password);
}

}  // namespace store
