/*
 * Checks a login password along the route the user's association picks. VerifyPassword2 sends NET
 * offices to the bindery under the name of the hex user id. Otherwise it reads the association
 * record through GetUserNDSNTInfo, falls back to the own password file when that read fails, and
 * dispatches on the record's kind. The NT and NDS checks load a system library by name at run time
 * and call one function from it. The helpers turn UTF-8 into UTF-16 or into length-prefixed CP1250
 * bytes.
 */
#include "store/password_check.h"

#include <exception>
#include <string>

#include "common/codepage.h"
#include "common/record.h"
#include "outside/wmcore/network.h"
#include "outside/wmcore/user_password.h"
#include "adminlib/assoc.h"
#include "store/binding.h"
#include "store/charset.h"
#include "store/library_by_name.h"
#include "store/netapi_accounts.h"
#include "store/session_link.h"
#include "store/text_helpers.h"
#include "store/utilities.h"

namespace store {
namespace {

constexpr int kErrCrash = 5;
constexpr int kErrWrongPassword = 4;
constexpr int kErrPasswordFileMissing = 19;
constexpr int kErrPasswordFileRead = 20;
constexpr int kErrNovellClientMissing = 646;
constexpr int kErrAccountLibraryMissing = 651;
constexpr int kErrUnknownAccount = 656;

constexpr std::size_t kWideMax = 256;

// Code points above 0xFFFF become surrogate pairs: U+1F600 gives v = 0xF600, high 0xD800 + 0x3D =
// 0xD83D and low 0xDC00 + 0x200 = 0xDE00. The output stops at 256 units and never splits a pair.
std::u16string ToWide(std::string_view utf8) {
    std::u16string out;
    std::size_t pos = 0;
    while (pos < utf8.size() && out.size() < kWideMax) {
        const char32_t cp = common::NextCodePoint(utf8, pos);
        if (cp > 0xFFFF) {
            const char32_t v = cp - 0x10000;
            if (out.size() + 2 > kWideMax) break;
            out.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

// A length-prefixed string: the first byte is the converted length, followed by the CP1250 bytes;
// the text is first cut to 255 characters.
std::basic_string<unsigned char> ShortBytes(std::string_view utf8) {
    const std::string bytes = common::Utf8ToCp1250(common::CutChars(utf8, 255));
    std::basic_string<unsigned char> out(1, static_cast<unsigned char>(bytes.size()));
    out.append(bytes.begin(), bytes.end());
    return out;
}

// The password as the own password file holds it: upper-cased through the national table, except the
// single byte 0xFE, which stands for itself.
std::string PreparedOwnPassword(std::string_view utf8) {
    // The text is cut to 30 characters before conversion; the one-byte password 0xFE is then
    // passed through without upper-casing.
    const std::string bytes = common::Utf8ToCp1250(common::CutChars(utf8, 30));
    if (bytes == "\xFE") return bytes;
    return UpperCaseNational(bytes);
}

// An identifier starting with S or s selects the mailboxes directory instead of the post office
// directory.
bool IsPostBoxId(std::string_view id) { return !id.empty() && (id[0] == 'S' || id[0] == 's'); }

}  // namespace

int VerifyOwnPassword(std::string_view userId, std::string_view password, bool& accepted) {
    accepted = false;
    const std::string id(common::CutChars(userId, 8));
    WriteTrace("File: " + SubDir(SessionPostOfficeDir(), id));
    // The identifier names the user's directory: nothing else may reach the file system.
    if (!IsValidUserId(id)) return kErrWrongPassword;
    const std::string pw = PreparedOwnPassword(password);
    const std::string userDir = SubDir(IsPostBoxId(id) ? SessionMailboxesDir() : SessionPostOfficeDir(), id);
    switch (wmcore::wmVerifyPassword(pw, userDir, id)) {
        case wmcore::kPasswordCorrect:
            accepted = true;
            return 0;
        case wmcore::kPasswordFileMissing:
            // The error file name is the user directory without its final character, the separator
            // SubDir ends it with.
            SetErrorFileName(userDir.substr(0, userDir.size() - 1));
            return kErrPasswordFileMissing;
        case wmcore::kPasswordFileUnreadable:
            return kErrPasswordFileRead;
        default:
            // Unlike the network checks, a wrong own password is a nonzero result (4), still with
            // accepted false.
            return kErrWrongPassword;
    }
}

int VerifyNTPassword(std::string_view accountName, std::string_view password, bool& accepted) {
    WriteTrace("VerifyNTPassword - START -");
    const std::string configDir = SessionLaunchDir();
    WriteTrace("SpousteciPath: " + configDir);
    const std::string server = ServerNameFromDirectory(configDir);
    WriteTrace("ServerNameFromDirectory: " + server);
    WriteTrace("ObjectName: " + std::string(accountName));
    accepted = false;
    int result = 0;
    // Not NT, no NETAPI32.DLL, and no NetUserChangePassword symbol all give the same result, 651.
    if (!netapi::IsWindowsNT()) {
        result = kErrAccountLibraryMissing;
    } else if (auto lib = LoadLibraryByName("NETAPI32.DLL"); !lib) {
        result = kErrAccountLibraryMissing;
    } else if (auto fn = reinterpret_cast<netapi::NetUserChangePasswordFn>(lib->Symbol("NetUserChangePassword"));
               fn == nullptr) {
        result = kErrAccountLibraryMissing;
    } else {
        const std::u16string wServer = ToWide(server), wUser = ToWide(accountName), wPassword = ToWide(password);
        try {
            // Passing the password as both old and new password means success only when the server
            // takes it as the account's current one; any other status leaves result 0 and accepted
            // false.
            accepted = fn(wServer.c_str(), wUser.c_str(), wPassword.c_str(), wPassword.c_str()) == netapi::kNerrSuccess;
        } catch (...) {
            // An exception from the library call becomes result 5, with accepted still false.
            result = kErrCrash;
        }
    }
    WriteTrace("VerifyNTPassword - END -");
    return result;
}

int VerifyBinderyPassword(std::string_view accountName, std::string_view password, bool& accepted) {
    // The name is cut to 48 characters and the password to 30; the result is always 0, and only
    // `accepted` carries the verdict.
    accepted = wmcore::wmVerifyBinderyPassword(common::CutChars(accountName, 48), common::CutChars(password, 30));
    return 0;
}

int VerifyNDSPassword(std::string_view ndsName, std::string_view password, bool& accepted) {
    accepted = false;
    auto lib = LoadLibraryByName("NDSAPI.DLL");
    if (!lib) return kErrNovellClientMissing;
    using VerifyPasswordH = std::int32_t (*)(const unsigned char*, const unsigned char*, unsigned char*, std::int32_t*);
    auto fn = reinterpret_cast<VerifyPasswordH>(lib->Symbol("VerifyPasswordH"));
    if (fn == nullptr) return kErrNovellClientMissing;
    const auto name = ShortBytes(ndsName), pw = ShortBytes(password);
    unsigned char ok = 0;
    std::int32_t ndsError = 0;
    // The NDS function's own return value is passed back as the result and its ok flag decides
    // `accepted`; ndsError is not used.
    const std::int32_t result = fn(name.c_str(), pw.c_str(), &ok, &ndsError);
    accepted = ok != 0;
    return result;
}

int VerifyPassword2(std::string_view userId, std::string_view password, bool& accepted) {
    const std::string id(common::CutChars(userId, 8));
    WriteTrace("VerifyPassword2 - START -");
    // Cut to 16 characters: the 8 of "UserID: " plus an identifier of at most 8.
    WriteTrace(common::CutChars("UserID: " + id, 16));
    accepted = false;
    if (SessionMailType() == kMailTypeNet) {
        WriteTrace("MailType = MailVyxNET");
        // On NET offices the identifier is parsed as hex and looked up as a bindery object id.
        const std::string name = wmcore::wmGetBinderyObjectName(HexStrToInt(id));
        return VerifyBinderyPassword(name, password, accepted);
    }
    std::vector<std::uint8_t> rec;
    const int info = GetUserNDSNTInfo(id, rec);
    WriteTrace("GetUserNDSNTInfo: " + std::to_string(info));
    // Any nonzero answer, not only "no record", falls back to the own password file.
    if (info != 0) {
        WriteTrace("Zkousime v HESu");
        return VerifyOwnPassword(id, password, accepted);
    }
    // Resizing pads a short record with zeros (or cuts a long one), so the fixed offsets below
    // always stay inside it.
    rec.resize(adminlib::kAssocRecordSize);
    common::RecordView v(rec);
    const std::string accountName = v.ShortStr(adminlib::assoc::kName2, 48);
    int result = 0;
    switch (v.U32(adminlib::assoc::kKind)) {
        case adminlib::kAssocNone: result = VerifyOwnPassword(id, password, accepted); break;
        case adminlib::kAssocNT: result = VerifyNTPassword(accountName, password, accepted); break;
        case adminlib::kAssocNetWare: result = VerifyBinderyPassword(accountName, password, accepted); break;
        case adminlib::kAssocNDS:
            result = VerifyNDSPassword(v.ShortStr(adminlib::assoc::kName3, 48), password, accepted);
            break;
        // An association kind outside the four known ones is result 656 with accepted false.
        default: result = kErrUnknownAccount; break;
    }
    WriteTrace("VerifyPassword2 - END - " + std::to_string(result));
    return result;
}

int CheckLoginPassword(std::string_view userId, std::string_view password, bool& accepted) {
    return VerifyPassword2(userId, password, accepted);
}

}  // namespace store
