// The exports of a user's local configuration and fax signature.
#include <cstdint>

#include "store/debug_log.h"
#include "store/local_config.h"
#include "store/storeapi/export_guard.h"
#include "store/storeapi/short_strings.h"

using store::Guarded;
using store::WriteDebugLog;

extern "C" {

// The record is a 306-byte block of the library heap, given back with FreeUserLocalConfiguration.
MVYX_EXPORT std::uint8_t GetUserLocalConfiguration(std::uint8_t** record) noexcept {
    // Stays false, so the export returns 0, unless the guarded body reaches the store call and it
    // succeeds; the store's bool is folded to 1 or 0 for the interface.
    bool r = false;
    Guarded([&] {
        WriteDebugLog("*GetUserLocalConfiguration start");
        // A nil record pointer skips the store call and the export returns 0.
        if (record) r = store::DoGetUserLocalConfiguration(record);
    });
    return r ? 1 : 0;
}

MVYX_EXPORT std::uint8_t SetUserLocalConfiguration(std::uint8_t** record) noexcept {
    bool r = false;
    Guarded([&] {
        WriteDebugLog("*SetUserLocalConfiguration start");
        // Both the pointer and the record it points to must be non-nil; otherwise nothing is
        // written and the result is 0.
        if (record && *record) r = store::DoSetUserLocalConfiguration(*record);
    });
    return r ? 1 : 0;
}

MVYX_EXPORT void FreeUserLocalConfiguration(std::uint8_t** record) noexcept {
    Guarded([&] {
        WriteDebugLog("*FreeUserLocalConfiguration start");
        store::FreeUserLocalConfig(record);
    });
}

MVYX_EXPORT std::int32_t InstallFaxSignature(const unsigned char* signatureFile, const unsigned char* password) noexcept {
    // Returned as is if the guarded body never assigns the store's result.
    std::int32_t r = 5;
    Guarded([&] {
        WriteDebugLog("*InstallFaxSignature start");
        // Both arguments are length-prefixed Windows-1250 strings cut to 255 characters; nil reads
        // as an empty string.
        r = store::InstallFaxSignature(store::FromShort(signatureFile), store::FromShort(password));
    });
    return r;
}

}  // extern "C"
