/*
 * Builds and opens test post offices through the same writers the system uses. NewRecord lays out
 * a fresh configuration record, and Create saves it after making the four directories, so Create
 * must come before SetRights or Open can read anything. Open points the wmcore core at the office,
 * loads the record and rights table, and sets the session user. These are process-wide core
 * settings, which Reset returns to a freshly loaded state between tests. The remaining writers add
 * office-connection, Internet, E3I and account files for the tests that read them.
 */
#include "store/testsupport/office_fixture.h"

#include <cstring>

#include "adminlib/internet_config.h"
#include "adminlib/office_files.h"
#include "common/atomic_file.h"
#include "common/record.h"
#include "outside/wmcore/config.h"
#include "outside/wmcore/network.h"
#include "outside/wmcore/notify.h"
#include "outside/wmcore/session.h"
#include "outside/wmcore/user_password.h"
#include "store/binding.h"
#include "store/emi_record.h"
#include "store/office_config.h"

namespace storetest {
namespace fs = std::filesystem;

std::vector<std::uint8_t> OfficeFixture::NewRecord(const fs::path& base, const OfficeOptions& o) {
    // Fields not written below stay zero from this fill.
    std::vector<std::uint8_t> rec(store::kEmiRecordSize, 0);
    common::RecordWriter w(rec);
    w.ShortStr(store::emi::kPostOfficeDir, 255, (base / "POSTA").string());
    w.ShortStr(store::emi::kMailboxDir, 255, (base / "SCHRANKY").string());
    w.ShortStr(store::emi::kArchiveDir, 255, (base / "ARCHIV").string());
    w.ShortStr(store::emi::kGateDir, 255, (base / "GATE").string());
    w.ShortStr(store::emi::kOfficeName, 8, o.name);
    w.ShortStr(store::emi::kCodingString, 8, o.codingString);
    w.U16(store::emi::kOfficeFlags, o.officeFlags);
    // All four archiving switches are set to 1.
    for (auto off : {store::emi::kArchiveLocal, store::emi::kArchiveSent, store::emi::kArchiveFax, store::emi::kArchiveReceived})
        w.U16(off, 1);
    w.ShortStr(store::emi::kOfficeFullName, 60, o.fullName);
    w.U16(store::emi::kMessageCodingType, o.messageCodingType);
    w.ShortStr(store::emi::kCodedFileKeyText, 104, o.keyText);
    w.U8(store::emi::kFaxCodingType, 255);
    w.U16(store::emi::kDefaultRights, o.defaultRights);
    w.U16(store::emi::kVersionMarker, store::emi::kVersion4Marker);
    return rec;
}

int OfficeFixture::Create(const fs::path& base, const OfficeOptions& options) {
    for (const char* sub : {"POSTA", "SCHRANKY", "ARCHIV", "GATE"}) fs::create_directories(base / sub);
    // The mail type is a core setting and is not stored in the record built below.
    wmcore::SetMailType(options.mailType);
    auto rec = NewRecord(base, options);
    // A new office: nothing stored to read first.
    return store::DoSaveEMIConfiguration(rec, true, false, base.string());
}

bool OfficeFixture::SetRights(const fs::path& base, const std::vector<std::pair<std::uint32_t, std::uint16_t>>& rights) {
    std::vector<std::uint8_t> rec(store::kEmiRecordSize), old;
    // Returns false when the saved configuration cannot be read; reusing the record read keeps
    // every other field at its saved value.
    if (wmcore::ReadEMIConfigurationCore(base.string(), rec.data(), old) != 0) return false;
    // The coding string is toggled in place and the message coding type is stepped down by one;
    // both writes below receive these same bytes.
    wmcore::ToggleCodingString(rec.data());
    common::RecordWriter w(rec);
    w.U16(store::emi::kMessageCodingType,
          static_cast<std::uint16_t>(common::RecordView(rec).U16(store::emi::kMessageCodingType) - 1));
    // Each entry is a 32-bit user id at i*6 followed by its 16-bit rights at i*6+4; with two
    // entries, the second one's rights land at offset 10.
    std::vector<std::uint8_t> table(rights.size() * wmcore::kRightsEntrySize);
    common::RecordWriter t(table);
    for (std::size_t i = 0; i < rights.size(); ++i) {
        t.U32(i * 6, rights[i].first);
        t.U16(i * 6 + 4, rights[i].second);
    }
    // The core writer works on the core's office directory, so it points at base for the writes
    // and is restored afterwards whether they succeeded or not. Because of the &&, the write with
    // last argument 1 runs only if the one with 0 succeeded.
    const std::string previous = wmcore::wmGetLaunchDir();
    wmcore::wmSetOfficeDir(base.string());
    const auto count = static_cast<std::uint16_t>(rights.size());
    const bool ok = wmcore::WriteEMIConfigurationCore(rec.data(), table.data(), count, 0) &&
                    wmcore::WriteEMIConfigurationCore(rec.data(), table.data(), count, 1);
    wmcore::wmSetOfficeDir(previous);
    return ok;
}

int OfficeFixture::Open(const fs::path& base, std::uint32_t userId, const std::string& userName) {
    wmcore::wmSetEMIPointer(nullptr);
    wmcore::wmSetOfficeDir(base.string());
    std::vector<std::uint8_t> table;
    const int r = store::LoadConfigurationCore(table);
    // On a failed load the code is returned before the user and entry table are set, with the
    // office directory already switched to base.
    if (r != 0) return r;
    wmcore::wmSetUserId(userId);
    wmcore::wmSetUserName(userName);
    // The entry count is the table's byte size divided by the entry size.
    wmcore::wmSetEntryTable(table.data(), static_cast<std::uint16_t>(table.size() / wmcore::kRightsEntrySize));
    return 0;
}

int OfficeFixture::WriteOfficeRecord(const std::string& name, std::uint16_t connectionType, const std::string& fullName) {
    auto rec = adminlib::EmptyOfficeConnRecord();
    common::RecordWriter w(rec);
    w.U16(adminlib::conn::kConnectionType, connectionType);
    // The full name is written in CP852, up to 60 characters, into an otherwise empty connection
    // record.
    w.ShortStr(adminlib::conn::kFullName, 60, fullName, common::CodePage::kCp852);
    return adminlib::WriteOfficeConnRecord(name, rec);
}

int OfficeFixture::WriteInternetDomain(const std::string& domain) {
    // Value-initialized, so every field except the domain is zero.
    adminlib::InternetConfig rec{};
    common::RecordWriter(rec).ShortStr(adminlib::inet::kDomain, 255, domain);
    return adminlib::WriteInternetConfig(rec);
}

void OfficeFixture::WriteE3I(const fs::path& base, const std::string& text, const std::string& fileName) {
    // 276 bytes in all: the text at offset 0, up to 19 characters with no code-page conversion,
    // then the values 0 to 255 in order from offset 20.
    std::vector<std::uint8_t> bytes(276, 0);
    common::RecordWriter(bytes).ShortStr(0, 19, text, common::CodePage::kRaw);
    for (std::size_t i = 0; i < 256; ++i) bytes[20 + i] = static_cast<std::uint8_t>(i);
    (void)common::WriteFileAtomic(base / fileName, bytes);
}

void OfficeFixture::Reset() {
    wmcore::wmResetLibraryState(0);
    wmcore::ResetNetwork();
    wmcore::ResetNotify();
    wmcore::SetConfigWriteHook(nullptr);
}

bool OfficeFixture::AddUsers(const std::filesystem::path& base, const std::vector<wmcore::Account>& users,
                             const std::vector<std::string>& passwords) {
    // The account list is written first; if that fails, no directory is made.
    if (!wmcore::WriteAccountList(base.string(), users)) return false;
    for (std::size_t i = 0; i < users.size(); ++i) {
        const std::filesystem::path dir = base / "POSTA" / users[i].userId;
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        if (ec) return false;
        // Passwords match users by index, so a user past the end of the list or with an empty
        // entry gets no password file. The first failure returns false and leaves already written
        // files in place.
        if (i < passwords.size() && !passwords[i].empty() &&
            !wmcore::WriteUserPassword(passwords[i], dir.string(), users[i].userId))
            return false;
    }
    return true;
}

}  // namespace storetest
