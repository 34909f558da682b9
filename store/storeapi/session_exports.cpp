// The session exports of the store API: openings, closing and the questions about the session, and
// the caller's file list that needs no session.
#include <cstdint>
#include <string>

#include "store/binding.h"
#include "store/debug_log.h"
#include "store/file_list.h"
#include "store/office_config.h"
#include "store/primary_aliases.h"
#include "store/session.h"
#include "store/text_helpers.h"
#include "outside/wmcore/session.h"
#include "store/storeapi/export_guard.h"
#include "store/storeapi/short_strings.h"

using store::FromShort;
using store::Guarded;
using store::ToShort;
using store::WriteDebugLog;

extern "C" {

MVYX_EXPORT std::int32_t InitMailVyx(const unsigned char* directory, const unsigned char* loginName,
                                     const unsigned char* password) noexcept {
    // Returned when the guarded body does not assign the store's result. The directory keeps up to
    // 255 characters, while the login name and password are cut to 30 before the store sees them,
    // so a 40-character name arrives as its first 30.
    std::int32_t r = 5;
    Guarded([&] { r = store::InitMailVyx(FromShort(directory), FromShort(loginName, 30), FromShort(password, 30)); });
    return r;
}

MVYX_EXPORT std::int32_t InitMailVyxLoggedUser(const unsigned char* directory) noexcept {
    std::int32_t r = 5;
    Guarded([&] { r = store::InitMailVyxLoggedUser(FromShort(directory)); });
    return r;
}

MVYX_EXPORT std::int32_t InitMailVyxLoggedUserX(const unsigned char* directory) noexcept {
    std::int32_t r = 5;
    Guarded([&] { r = store::InitMailVyxLoggedUserX(FromShort(directory)); });
    return r;
}

MVYX_EXPORT void DoneMailVyx() noexcept {
    Guarded([] { store::DoneMailVyx(); });
}

MVYX_EXPORT std::int32_t GetMyUserInfo(unsigned char* loginName, unsigned char* fullName, std::uint32_t* userId,
                                       unsigned char* officeName, unsigned char* officeFullName) noexcept {
    // 255 comes back if the body never reaches GetMyUserInfo; a nonzero store result returns
    // before any output is written, so the caller's buffers keep their contents.
    std::int32_t r = 255;
    Guarded([&] {
        store::MyUserInfo info;
        r = store::GetMyUserInfo(info);
        if (r != 0) return;
        // Each output is a length-prefixed Windows-1250 string cut to its bound (30, 127, 8 and 60
        // bytes), so the caller's buffers need bound + 1 bytes; a nil buffer is skipped.
        ToShort(loginName, info.loginName, 30);
        ToShort(fullName, info.fullName, 127);
        if (userId) *userId = info.userId;
        ToShort(officeName, info.officeName, 8);
        ToShort(officeFullName, info.officeFullName, 60);
    });
    return r;
}

MVYX_EXPORT std::uint32_t GetMailRights() noexcept {
    std::uint32_t r = 0;
    Guarded([&] { r = store::GetMailRights(); });
    return r;
}

MVYX_EXPORT void GetUserInternetAddress(unsigned char* address, const unsigned char* userId) noexcept {
    Guarded([&] {
        // The user id is read to at most 8 characters and the address written back to at most 255.
        const std::string a = store::GetUserInternetAddress(FromShort(userId, 8));
        ToShort(address, a, 255);
    });
}

MVYX_EXPORT std::int32_t RefreshPrimaryAliases() noexcept {
    std::int32_t r = 5;
    Guarded([&] {
        // Marker lines bracket the refresh in the trace, showing whether the store call returned.
        WriteDebugLog("-11B-");
        r = store::RefreshPrimaryAliases();
        WriteDebugLog("-22B-");
    });
    return r;
}

MVYX_EXPORT void MAPIGetPrimaryInternetAddressFromID(unsigned char* address, const unsigned char* userId) noexcept {
    Guarded([&] { ToShort(address, store::PrimaryInternetAddressFromId(FromShort(userId, 8)), 255); });
}

MVYX_EXPORT void MAPIGetMyPrimaryInternetAddress(unsigned char* address) noexcept {
    Guarded([&] {
        // The current user is the core's numeric id, turned into text by IntToHex8 before the same
        // lookup that MAPIGetPrimaryInternetAddressFromID performs.
        ToShort(address, store::PrimaryInternetAddressFromId(store::IntToHex8(wmcore::wmGetUserId())), 255);
    });
}

MVYX_EXPORT std::uint8_t EMIIsPOP3EMI() noexcept {
    bool r = false;
    Guarded([&] { r = store::EMIIsPOP3EMI(); });
    return r ? 1 : 0;
}

MVYX_EXPORT std::uint8_t MAPIOfficeIsAssoc(const unsigned char* directory) noexcept {
    bool r = false;
    Guarded([&] { r = store::OfficeIsAssoc(FromShort(directory)); });
    return r ? 1 : 0;
}

MVYX_EXPORT std::int32_t JeEMI100(const unsigned char* directory) noexcept {
    // 1 is the result when the guarded body does not assign the EMI kind.
    std::int32_t r = 1;
    Guarded([&] {
        WriteDebugLog("*JeEMI100 start");
        r = store::ReadEMIKind(FromShort(directory));
        WriteDebugLog("*JeEMI100 end " + std::to_string(r));
    });
    return r;
}

MVYX_EXPORT std::int32_t AddFileToFileList(const unsigned char* fileName, const unsigned char* longName,
                                           store::TFileListNode** list) noexcept {
    std::int32_t r = 5;
    Guarded([&] {
        WriteDebugLog("*AddFileToFileList start");
        // Nil names are replaced by a one-byte string of length 0, so the trace and
        // DoAddFileToFileList always read a valid prefixed string.
        const unsigned char empty[1] = {0};
        const unsigned char* name = fileName ? fileName : empty;
        const unsigned char* longN = longName ? longName : empty;
        store::WriteDebugLogBytes("FileName=" + std::string(reinterpret_cast<const char*>(name + 1), name[0]));
        store::WriteDebugLogBytes("LongName=" + std::string(reinterpret_cast<const char*>(longN + 1), longN[0]));
        // Without a list variable the export returns 5 after tracing the names.
        if (list == nullptr) return;
        // The head is traced before and after the call so any change DoAddFileToFileList makes to
        // it shows in the trace, next to the variable's own address.
        WriteDebugLog("FileList=" + std::to_string(reinterpret_cast<std::uintptr_t>(*list)));
        WriteDebugLog("@FileList=" + std::to_string(reinterpret_cast<std::uintptr_t>(list)));
        r = store::DoAddFileToFileList(name, longN, *list);
        WriteDebugLog("FileList=" + std::to_string(reinterpret_cast<std::uintptr_t>(*list)));
    });
    return r;
}

MVYX_EXPORT void DisposeFileList(store::TFileListNode** list) noexcept {
    Guarded([&] {
        WriteDebugLog("*DisposeFileList start");
        // A nil list variable is skipped; otherwise the head it holds goes to DoDisposeFileList.
        if (list) store::DoDisposeFileList(*list);
    });
}

}  // extern "C"
