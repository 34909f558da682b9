/*
 * Maps numeric ordinals to the store API's entry points for callers that import by number. A const
 * table pairs each ordinal with the address of an extern "C" export, its type erased to void*.
 * StoreApiProcByOrdinal scans that table first and, when no row matches, hands the ordinal on to
 * store::ListExportProc, so the list exports answer every ordinal this table lacks.
 */
#include "store/storeapi/ordinals.h"

#include <array>

#include "outside/wmcore/receipts.h"
#include "store/file_list.h"
#include "store/storeapi/export_guard.h"
#include "store/storeapi/exports.h"
#include "store/storeapi/list_exports.h"
#include "store/storeapi/memory_exports.h"

// The exports of the other files of this library, by their C names.
extern "C" {
// These redeclare exports defined in the library's other files with C linkage so their addresses
// can enter the table; each signature must match its definition.
std::int32_t InitMailVyx(const unsigned char*, const unsigned char*, const unsigned char*) noexcept;
std::int32_t InitMailVyxLoggedUser(const unsigned char*) noexcept;
std::int32_t InitMailVyxLoggedUserX(const unsigned char*) noexcept;
void DoneMailVyx() noexcept;
std::int32_t GetMyUserInfo(unsigned char*, unsigned char*, std::uint32_t*, unsigned char*, unsigned char*) noexcept;
std::uint32_t GetMailRights() noexcept;
std::uint8_t EMIIsPOP3EMI() noexcept;
void GetUserInternetAddress(unsigned char*, const unsigned char*) noexcept;
std::int32_t RefreshPrimaryAliases() noexcept;
void MAPIGetPrimaryInternetAddressFromID(unsigned char*, const unsigned char*) noexcept;
void MAPIGetMyPrimaryInternetAddress(unsigned char*) noexcept;
std::uint8_t MAPIOfficeIsAssoc(const unsigned char*) noexcept;
std::int32_t JeEMI100(const unsigned char*) noexcept;
std::int32_t AddFileToFileList(const unsigned char*, const unsigned char*, store::TFileListNode**) noexcept;
void DisposeFileList(store::TFileListNode**) noexcept;
std::uint8_t GetUserLocalConfiguration(std::uint8_t**) noexcept;
std::uint8_t SetUserLocalConfiguration(std::uint8_t**) noexcept;
void FreeUserLocalConfiguration(std::uint8_t**) noexcept;
std::int32_t InstallFaxSignature(const unsigned char*, const unsigned char*) noexcept;
std::int32_t GetNotificationInfo(wmcore::TAddresseeNode**, const std::uint8_t*) noexcept;
void FreeAddresseeList1(wmcore::TAddresseeNode*) noexcept;
}

namespace {

// One table row: the number a caller asks for and the export's address.
struct Entry {
    std::uint32_t ordinal;
    void* proc;
};

// Erases a function pointer's type so rows of differing signatures fit one array; a caller must
// cast the result back to the export's exact signature before calling it.
template <typename Fn>
void* Proc(Fn* fn) {
    return reinterpret_cast<void*>(fn);
}

// The rows are listed in ascending order, but the lookup is a linear scan, so the order does not
// affect the result; with a repeated ordinal the first row would win.
const std::array kOrdinals = {
    Entry{1, Proc(&InitMailVyx)},
    Entry{2, Proc(&InitMailVyxLoggedUser)},
    Entry{3, Proc(&DoneMailVyx)},
    Entry{7, Proc(&DisposeFileList)},
    Entry{41, Proc(&GetMyUserInfo)},
    Entry{44, Proc(&GetMailRights)},
    Entry{95, Proc(&GetUserLocalConfiguration)},
    Entry{96, Proc(&SetUserLocalConfiguration)},
    Entry{103, Proc(&FreeUserLocalConfiguration)},
    Entry{114, Proc(&InstallFaxSignature)},
    Entry{121, Proc(&FreeMemX)},
    Entry{130, Proc(&GetUserInternetAddress)},
    Entry{194, Proc(&Err2String)},
    Entry{301, Proc(&GetNotificationInfo)},
    Entry{302, Proc(&FreeAddresseeList1)},
    Entry{303, Proc(&InitMailVyxLoggedUserX)},
    Entry{304, Proc(&MAPIOfficeIsAssoc)},
    Entry{1006, Proc(&AddFileToFileList)},
    Entry{4503, Proc(&DisposeStrX)},
    Entry{4504, Proc(&NewStrX)},
    Entry{7007, Proc(&GetMemX)},
    Entry{7011, Proc(&GetMemC)},
    Entry{7012, Proc(&FreeMemC)},
    Entry{8025, Proc(&EMIIsPOP3EMI)},
    Entry{8028, Proc(&RefreshPrimaryAliases)},
    Entry{8029, Proc(&MAPIGetPrimaryInternetAddressFromID)},
    Entry{8037, Proc(&MAPIGetMyPrimaryInternetAddress)},
    Entry{9991, Proc(&JeEMI100)},
};

}  // namespace

extern "C" {

MVYX_EXPORT void* StoreApiProcByOrdinal(std::uint32_t ordinal) noexcept {
    for (const auto& e : kOrdinals)
        if (e.ordinal == ordinal) return e.proc;
    // Any nil returned for an ordinal comes from ListExportProc, since every table row holds an
    // export's address.
    return store::ListExportProc(ordinal);
}

}  // extern "C"
